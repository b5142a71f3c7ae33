// The RTF reader from hostile bytes (see fuzz_flow.h).
#include "fuzz_flow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzflow::fuzzBytes(data, size, [](std::string_view bytes, nsocr::worker::FlowBuilder& out) {
        return nsocr::worker::ReadRtf(bytes, out);
    });
    return 0;
}
