#include "mp3_writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

namespace audiobook {
namespace {

// At most this much audio waits for the encoder (two seconds at espeak-ng's rate).
constexpr std::size_t kQueuedSamples = 44100;

}  // namespace

struct Mp3Writer::Lame {
    lame_global_flags* flags = lame_init();
    ~Lame()
    {
        if (flags)
            lame_close(flags);
    }
};

Mp3Writer::Mp3Writer() : queue_(kQueuedSamples) {}

Mp3Writer::~Mp3Writer()
{
    if (encoder_.joinable()) {
        queue_.stop();
        encoder_.join();
    }
    if (fd_ >= 0)
        ::close(fd_);
}

Mp3Error Mp3Writer::open(const std::string& path, const Mp3Settings& settings)
{
    settings_ = settings;
    lame_ = std::make_unique<Lame>();
    lame_global_flags* gf = lame_->flags;
    if (!gf)
        return {0, "LAME could not be initialised"};
    lame_set_in_samplerate(gf, settings.sampleRate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, kBitRateKbps);
    lame_set_quality(gf, 5);  // LAME's "good and fast" setting; plenty for speech
    lame_set_write_id3tag_automatic(gf, 0);
    // No info frame: at this bit rate it would not fit into a frame, so LAME leaves it out
    // anyway; for constant bit rate players take the length from the file size.
    lame_set_bWriteVbrTag(gf, 0);
    if (lame_init_params(gf) < 0)
        return {0, "LAME rejected the settings"};

    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0)
        return {errno, {}};
    for (const std::string& title : settings.chapterTitles)
        chapters_.push_back({title, 0, 0});
    const std::vector<std::uint8_t> tag = Id3v2Tag(settings.title, chapters_);
    if (Mp3Error e = writeBytes(tag.data(), tag.size()))
        return e;
    try {
        encoder_ = std::thread(&Mp3Writer::encodeQueued, this);
    } catch (const std::system_error& e) {
        return {0, std::string("no thread for the encoder: ") + e.what()};
    }
    return {};
}

void Mp3Writer::beginChapter(std::size_t index)
{
    while (chapterStarts_.size() <= index && chapterStarts_.size() < chapters_.size())
        chapterStarts_.push_back(samples_);
}

Mp3Error Mp3Writer::write(std::span<const std::int16_t> samples)
{
    if (!encoder_.joinable())
        return encoderError_ ? encoderError_ : Mp3Error{0, "the MP3 file is not open"};
    if (!queue_.push(samples))
        return stopEncoder();  // the encoder failed
    samples_ += samples.size();
    return {};
}

// The encoder thread: encodes what is queued until the queue is finished, or stops it at
// the first error.
void Mp3Writer::encodeQueued()
{
    std::vector<std::int16_t> block;
    while (queue_.pop(block))
        if ((encoderError_ = encode(block))) {
            queue_.stop();
            return;
        }
}

Mp3Error Mp3Writer::encode(std::span<const std::int16_t> samples)
{
    constexpr std::size_t kPiece = 8192;
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), kPiece);
        buffer_.resize(n * 5 / 4 + 7200);
        const int bytes = lame_encode_buffer(lame_->flags, samples.data(), nullptr, int(n), buffer_.data(),
                                             int(buffer_.size()));
        if (bytes < 0)
            return {0, "LAME failed to encode (" + std::to_string(bytes) + ")"};
        if (Mp3Error e = writeBytes(buffer_.data(), std::size_t(bytes)))
            return e;
        samples = samples.subspan(n);
    }
    return {};
}

// Lets the encoder take what is queued and end; its error, if it had one.
Mp3Error Mp3Writer::stopEncoder()
{
    if (encoder_.joinable()) {
        queue_.finish();
        encoder_.join();
    }
    return encoderError_;
}

Mp3Error Mp3Writer::finish()
{
    if (Mp3Error e = stopEncoder())
        return e;
    if (!lame_ || fd_ < 0)
        return {0, "the MP3 file is not open"};
    buffer_.resize(7200);
    const int bytes = lame_encode_flush(lame_->flags, buffer_.data(), int(buffer_.size()));
    if (bytes < 0)
        return {0, "LAME failed to flush (" + std::to_string(bytes) + ")"};
    if (Mp3Error e = writeBytes(buffer_.data(), std::size_t(bytes)))
        return e;

    if (!chapters_.empty()) {
        // Times as a player hears them: the encoder's delay comes before the first sample,
        // its padding after the last.
        const std::uint64_t delay = std::uint64_t(std::max(0, lame_get_encoder_delay(lame_->flags)));
        const std::uint64_t padding = std::uint64_t(std::max(0, lame_get_encoder_padding(lame_->flags)));
        const auto ms = [this](std::uint64_t sample) {
            return std::uint32_t(sample * 1000 / std::uint64_t(settings_.sampleRate));
        };
        beginChapter(chapters_.size() - 1);
        for (std::size_t i = 0; i < chapters_.size(); ++i) {
            chapters_[i].startMs = i == 0 ? 0 : ms(chapterStarts_[i] + delay);
            chapters_[i].endMs = ms(i + 1 < chapters_.size() ? chapterStarts_[i + 1] + delay : samples_ + delay + padding);
        }
        if (Mp3Error e = writeAt(0, Id3v2Tag(settings_.title, chapters_)))
            return e;
    }
    if (::fsync(fd_) != 0)
        return {errno, {}};
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return {errno, {}};
    return {};
}

std::uint64_t Mp3Writer::encoderDelay() const
{
    return lame_ ? std::uint64_t(std::max(0, lame_get_encoder_delay(lame_->flags))) : 0;
}

std::uint64_t Mp3Writer::encoderPadding() const
{
    return lame_ ? std::uint64_t(std::max(0, lame_get_encoder_padding(lame_->flags))) : 0;
}

Mp3Error Mp3Writer::writeBytes(const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {errno, {}};
        }
        data += n;
        size -= std::size_t(n);
    }
    return {};
}

Mp3Error Mp3Writer::writeAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {errno, {}};
        }
        done += std::size_t(n);
    }
    return {};
}

}  // namespace audiobook
