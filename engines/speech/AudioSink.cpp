#include "AudioSink.h"

#include "NullSink.h"
#include "PulseSink.h"
#include "TSpVoice.h"
#include "WavSink.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace speech {
namespace {

std::atomic<SinkProbe> g_probe{nullptr};
std::atomic<SampleProbe> g_sampleProbe{nullptr};

std::string_view env(const char* name, std::string_view fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string_view(value) : fallback;
}

double paceFromEnvironment()
{
    const std::string text(env("PAGEVOX_AUDIO_PACE", "1"));
    char* end = nullptr;
    const double pace = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || pace < 0)
        throw SpeechError("PAGEVOX_AUDIO_PACE is not a non-negative number: " + text);
    return pace;
}

}  // namespace

std::unique_ptr<AudioSink> openAudioSink(int sampleRate)
{
    const std::string_view kind = env("PAGEVOX_AUDIO_SINK", "pulse");
    if (kind == "pulse")
        return std::make_unique<PulseSink>(sampleRate);
    if (kind == "null")
        return std::make_unique<NullSink>(sampleRate, paceFromEnvironment());
    if (kind == "wav") {
        const std::string path(env("PAGEVOX_AUDIO_WAV", ""));
        if (path.empty())
            throw SpeechError("PAGEVOX_AUDIO_WAV names no file for the wav sink");
        return std::make_unique<WavSink>(sampleRate, paceFromEnvironment(), path);
    }
    throw SpeechError("Unknown audio sink PAGEVOX_AUDIO_SINK=" + std::string(kind));
}

std::string unreachableMessage(const std::string& reason)
{
    return "Die Tonausgabe ist nicht erreichbar (" + reason + "). Die Sprachausgabe versucht es weiter.";
}

void setSinkProbe(SinkProbe probe) { g_probe.store(probe); }

void notifySinkProbe(SinkEvent event, std::size_t samples)
{
    if (SinkProbe probe = g_probe.load(std::memory_order_relaxed))
        probe(event, samples);
}

void setSampleProbe(SampleProbe probe) { g_sampleProbe.store(probe); }

void notifySampleProbe(std::span<const std::int16_t> samples, std::uint64_t epoch)
{
    if (SampleProbe probe = g_sampleProbe.load(std::memory_order_relaxed))
        probe(samples, epoch);
}

}  // namespace speech
