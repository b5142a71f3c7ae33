#include "test_audio.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace testenv {

namespace {
std::uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (std::uint32_t(u[3]) << 24);
}
std::uint16_t le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | (u[1] << 8));
}
}  // namespace

std::optional<Wav> decodeMp3(const QString& path)
{
    const QString wav = path + QStringLiteral(".decoded.wav");
    QProcess mpg123;
    mpg123.start(QStringLiteral("mpg123"), {QStringLiteral("-q"), QStringLiteral("-w"), wav, path});
    if (!mpg123.waitForFinished(120000) || mpg123.exitStatus() != QProcess::NormalExit || mpg123.exitCode() != 0)
        return std::nullopt;
    std::optional<Wav> decoded = readWav(wav);
    QFile::remove(wav);
    return decoded;
}

std::optional<Wav> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || std::memcmp(bytes.constData(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.constData() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes.constData() + 36, "data", 4) != 0)
        return std::nullopt;
    const char* h = bytes.constData();
    Wav wav;
    if (le16(h + 20) != 1)
        return std::nullopt;
    wav.channels = le16(h + 22);
    wav.rate = int(le32(h + 24));
    wav.bits = le16(h + 34);
    wav.declaredDataBytes = le32(h + 40);
    const qsizetype count = (bytes.size() - 44) / 2;
    wav.samples.resize(std::size_t(count));
    if (count > 0)  // an empty recording has no buffer to copy into
        std::memcpy(wav.samples.data(), h + 44, std::size_t(count) * 2);
    return wav;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

std::size_t firstLoud(const std::vector<std::int16_t>& samples, int rate, double threshold)
{
    const std::size_t window = static_cast<std::size_t>(rate / 50);
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
        if (rms(samples, at, at + window) > threshold)
            return at;
    return SIZE_MAX;
}

double medianPitch(const std::vector<std::int16_t>& samples, int rate)
{
    const std::size_t window = std::size_t(rate) / 25, shortest = std::size_t(rate) / 400, longest = std::size_t(rate) / 70;
    std::vector<double> pitches;
    for (std::size_t at = 0; at + window + longest <= samples.size(); at += window) {
        if (rms(samples, at, at + window) < 500)
            continue;
        double best = 0;
        std::size_t bestLag = 0;
        for (std::size_t lag = shortest; lag <= longest; ++lag) {
            double dot = 0;
            for (std::size_t i = at; i < at + window; ++i)
                dot += double(samples[i]) * samples[i + lag];
            if (dot > best) {
                best = dot;
                bestLag = lag;
            }
        }
        if (bestLag)
            pitches.push_back(double(rate) / double(bestLag));
    }
    if (pitches.empty())
        return 0;
    std::nth_element(pitches.begin(), pitches.begin() + std::ptrdiff_t(pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
}

double bestMatch(const std::vector<std::int16_t>& samples, const std::vector<std::int16_t>& clip)
{
    if (clip.empty() || samples.size() < clip.size())
        return 0;
    double clipEnergy = 0;
    for (std::int16_t c : clip)
        clipEnergy += double(c) * c;
    // The energy of the stretch under the clip, kept running as the clip slides.
    double energy = 0;
    for (std::size_t i = 0; i < clip.size(); ++i)
        energy += double(samples[i]) * samples[i];
    double best = 0;
    for (std::size_t at = 0; at + clip.size() <= samples.size(); ++at) {
        if (at > 0) {
            const double out = samples[at - 1], in = samples[at + clip.size() - 1];
            energy += in * in - out * out;
        }
        if (energy <= 0 || clipEnergy <= 0)
            continue;
        double dot = 0;
        for (std::size_t i = 0; i < clip.size(); ++i)
            dot += double(samples[at + i]) * clip[i];
        best = std::max(best, dot / std::sqrt(energy * clipEnergy));
    }
    return best;
}

}  // namespace testenv
