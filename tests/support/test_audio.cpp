#include "test_audio.h"

#include <QFile>
#include <QProcess>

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

}  // namespace testenv
