// Encodes 16-bit mono speech into an MP3 file: LAME at 48 kbit/s constant bit rate, an
// ID3v2.3 tag with the title and, when chapter titles are given, one chapter per title.
// The encoding runs on a thread of its own, so that the voice synthesises the next text
// while LAME encodes the last. Plain C++ (no Qt): it runs in the export helper process.
#pragma once

#include "id3_tag.h"
#include "sample_queue.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace audiobook {

constexpr int kBitRateKbps = 48;

struct Mp3Settings {
    int sampleRate = 22050;
    std::string title;                       // UTF-8
    std::vector<std::string> chapterTitles;  // empty: no chapters
};

// A failure: the errno of the file operation, or 0 with a description for the encoder.
struct Mp3Error {
    int errnoValue = 0;
    std::string what;
    explicit operator bool() const { return errnoValue != 0 || !what.empty(); }
};

class Mp3Writer {
public:
    Mp3Writer();
    ~Mp3Writer();
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;

    // Opens (truncating) the file and writes the tag with room for the chapter times.
    Mp3Error open(const std::string& path, const Mp3Settings& settings);
    // The audio from here on belongs to chapter `index` (0-based, in order).
    void beginChapter(std::size_t index);
    // Queues the samples for the encoder. An error is the encoder's, reported by the first
    // write after it happened, or by finish().
    Mp3Error write(std::span<const std::int16_t> samples);
    // Waits for the encoder, flushes it, fills in the chapter times, syncs the file and closes it.
    Mp3Error finish();

    // Samples given to write(), encoded or still queued.
    std::uint64_t samplesWritten() const { return samples_; }
    // The encoder's silence before the first sample and, once finished, after the last:
    // a decoder plays delay + samples + padding samples.
    std::uint64_t encoderDelay() const;
    std::uint64_t encoderPadding() const;

private:
    struct Lame;
    void encodeQueued();
    Mp3Error encode(std::span<const std::int16_t> samples);
    Mp3Error stopEncoder();
    Mp3Error writeBytes(const unsigned char* data, std::size_t size);
    Mp3Error writeAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

    std::unique_ptr<Lame> lame_;
    int fd_ = -1;
    Mp3Settings settings_;
    std::vector<Chapter> chapters_;
    std::vector<std::uint64_t> chapterStarts_;
    std::uint64_t samples_ = 0;
    std::vector<unsigned char> buffer_;  // the encoder thread's
    SampleQueue queue_;
    std::thread encoder_;
    Mp3Error encoderError_;  // set by the encoder thread before it stops the queue
};

}  // namespace audiobook
