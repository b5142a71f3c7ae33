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

// The first sample of the first 20 ms window louder (RMS) than the threshold; SIZE_MAX if none.
std::size_t firstLoud(const std::vector<std::int16_t>& samples, int rate, double threshold = 500.0);

// The median pitch in Hz of the loud 40 ms windows (by autocorrelation, 70 to 400 Hz); 0 if none.
double medianPitch(const std::vector<std::int16_t>& samples, int rate);

// How well the clip recurs anywhere in the samples: the highest normalised correlation of the
// clip with a stretch of the samples (1 where the very samples recur; low for other speech).
double bestMatch(const std::vector<std::int16_t>& samples, const std::vector<std::int16_t>& clip);

}  // namespace testenv
