// The ODT reader from hostile parts (see fuzz_flow.h).
#include "fuzz_flow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzflow::fuzzParts(data, size, [](nsocr::worker::Parts& parts, nsocr::worker::FlowBuilder& out) {
        return nsocr::worker::ReadOdt(parts, out);
    });
    return 0;
}
