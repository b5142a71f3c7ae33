// A speech-dispatcher of the test's own: a private configuration with one module speaking
// German into a given PulseAudio server, on a private socket.
#pragma once

#include "child_process.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace testenv {

class SpeechDispatcher {
public:
    enum class Module {
        // espeak-ng's own module: reports SSML marks.
        EspeakNg,
        // The generic module running the espeak-ng program for each message and playing its
        // output with paplay: strips the SSML and reports no marks, like many synthesisers
        // a user may have set up. Its voices are "de" and "en".
        WithoutMarks,
    };

    // Runs in `dir`; its audio goes to the PulseAudio server at pulseAddress.
    SpeechDispatcher(const QString& dir, const QString& pulseAddress, Module module = Module::EspeakNg);
    ~SpeechDispatcher();
    bool running();
    // What SPEECHD_ADDRESS takes.
    QString address() const { return "unix_socket:" + socket_; }
    void stop();
    std::string log() const;
    // WithoutMarks: the voice of each message the module spoke, in order.
    QStringList voicesAsked() const;

private:
    QString socket_;
    QString log_;
    QString voices_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace testenv
