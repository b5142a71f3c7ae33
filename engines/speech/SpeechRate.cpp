#include "SpeechRate.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <iterator>

namespace speech {

int validRatePercent(int percent)
{
    return percent >= kSlowestRatePercent && percent <= kFastestRatePercent ? percent : kNormalRatePercent;
}

int fasterRatePercent(int percent)
{
    const int rate = validRatePercent(percent);
    const auto next = std::upper_bound(std::begin(kRateSteps), std::end(kRateSteps), rate);
    return next == std::end(kRateSteps) ? rate : *next;
}

int slowerRatePercent(int percent)
{
    const int rate = validRatePercent(percent);
    const auto next = std::lower_bound(std::begin(kRateSteps), std::end(kRateSteps), rate);
    return next == std::begin(kRateSteps) ? rate : *std::prev(next);
}

int espeakWordsPerMinute(int percent)
{
    return (espeakRATE_NORMAL * validRatePercent(percent) + 50) / 100;
}

int speechServerRate(int percent)
{
    const int span = kFastestRatePercent - kNormalRatePercent;
    return std::clamp((validRatePercent(percent) - kNormalRatePercent) * 100 / span, -100, 100);
}

}  // namespace speech
