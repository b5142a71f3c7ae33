// Audio checks of the tests: WAV files written by the test sink, loudness of samples.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

struct Wav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::uint32_t declaredDataBytes = 0;
    std::vector<std::int16_t> samples;
};

// Reads a 16-bit PCM WAV file; nullopt if it is not one.
std::optional<Wav> readWav(const QString& path);

// Decodes an MP3 file with the mpg123 program into 16-bit PCM; nullopt if it cannot.
std::optional<Wav> decodeMp3(const QString& path);

// Root mean square of samples[from, to).
double rms(const std::vector<std::int16_t>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX);

}  // namespace testenv
