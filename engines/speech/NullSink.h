// Discards the samples, at the given pace.
#pragma once

#include "PacedSink.h"

namespace speech {

class NullSink final : public PacedSink {
public:
    using PacedSink::PacedSink;

protected:
    void record(std::span<const std::int16_t>) override {}
};

}  // namespace speech
