// Records the samples to a WAV file (16-bit mono PCM), at the given pace.
// The header is kept valid as the file grows.
#pragma once

#include "PacedSink.h"

#include <cstdio>
#include <memory>
#include <string>

namespace speech {

class WavSink final : public PacedSink {
public:
    WavSink(int sampleRate, double pace, const std::string& path);

protected:
    void record(std::span<const std::int16_t> samples) override;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    void writeHeader();

    const int rate_;
    const std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint32_t dataBytes_ = 0;
};

}  // namespace speech
