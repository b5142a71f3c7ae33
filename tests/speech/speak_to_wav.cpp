// Speaks a text into a WAV file as the first thing a fresh process says, pausing and
// resuming a few times on the way if asked: speak_to_wav <file.wav> <text> [pauses]
#include "TSpVoice.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: speak_to_wav <file.wav> <text> [pauses]\n");
        return 2;
    }
    qputenv("PAGEVOX_AUDIO_SINK", "wav");
    qputenv("PAGEVOX_AUDIO_WAV", argv[1]);
    qputenv("PAGEVOX_AUDIO_PACE", "4");
    const int pauses = argc > 3 ? std::atoi(argv[3]) : 0;
    TSpVoice voice;
    voice.Speak(QString::fromUtf8(argv[2]), TSpVoice::SVSFlagsAsync);
    for (int i = 0; i < pauses; ++i) {
        QThread::msleep(60);
        voice.Pause();
        QThread::msleep(40);
        voice.Resume();
    }
    return voice.WaitUntilDone(60000) ? 0 : 1;
}
