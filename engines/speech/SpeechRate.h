// The speech rate the user chooses, as a percentage of the voice's normal
// rate, and its translation into what each synthesiser takes. Shared by the
// voice and by everything else that synthesises text with the user's rate.
#pragma once

namespace speech {

inline constexpr int kNormalRatePercent = 100;
inline constexpr int kSlowestRatePercent = 80;
inline constexpr int kFastestRatePercent = 300;

// The ten steps the faster and slower commands move through.
inline constexpr int kRateSteps[] = {80, 100, 125, 150, 175, 200, 225, 250, 275, 300};

// A stored or requested rate within 80..300; anything else is the normal rate.
int validRatePercent(int percent);

// The next step above (below) the rate; the rate itself at the fastest
// (slowest) step.
int fasterRatePercent(int percent);
int slowerRatePercent(int percent);

// espeak-ng's rate in words per minute for a percentage of its normal rate
// (espeakRATE_NORMAL, 175 words per minute).
int espeakWordsPerMinute(int percent);

// speech-dispatcher's rate (-100..100, 0 the server's default) for a
// percentage: the normal rate is the server's default and the fastest step its
// fastest rate; slower than normal goes down on the same scale.
int speechServerRate(int percent);

}  // namespace speech
