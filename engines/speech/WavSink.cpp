#include "WavSink.h"

#include "TSpVoice.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace speech {
namespace {

void put16(unsigned char* p, std::uint16_t v)
{
    p[0] = v & 0xff;
    p[1] = v >> 8;
}

void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

}  // namespace

WavSink::WavSink(int sampleRate, double pace, const std::string& path)
    : PacedSink(sampleRate, pace), rate_(sampleRate), path_(path), file_(std::fopen(path.c_str(), "wb"))
{
    if (!file_)
        throw SpeechError("WAV sink: cannot write " + path + ": " + std::strerror(errno));
    writeHeader();
}

void WavSink::writeHeader()
{
    std::array<unsigned char, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], 36 + dataBytes_);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);                 // fmt chunk size
    put16(&h[20], 1);                  // PCM
    put16(&h[22], 1);                  // mono
    put32(&h[24], std::uint32_t(rate_));
    put32(&h[28], std::uint32_t(rate_) * 2);
    put16(&h[32], 2);                  // block align
    put16(&h[34], 16);                 // bits per sample
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes_);
    std::fseek(file_.get(), 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), file_.get());
    std::fseek(file_.get(), 0, SEEK_END);
}

void WavSink::record(std::span<const std::int16_t> samples)
{
    // Little-endian host assumed (x86-64, arm64).
    std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file_.get());
    dataBytes_ += std::uint32_t(samples.size() * sizeof(std::int16_t));
    writeHeader();
    std::fflush(file_.get());
}

}  // namespace speech
