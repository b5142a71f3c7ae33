// A speech-dispatcher of the test's own: a private configuration with its espeak-ng
// module speaking German into a given PulseAudio server, on a private socket.
#pragma once

#include "child_process.h"

#include <QString>

#include <memory>
#include <string>

namespace testenv {

class SpeechDispatcher {
public:
    // Runs in `dir`; its audio goes to the PulseAudio server at pulseAddress.
    SpeechDispatcher(const QString& dir, const QString& pulseAddress);
    ~SpeechDispatcher();
    bool running();
    // What SPEECHD_ADDRESS takes.
    QString address() const { return "unix_socket:" + socket_; }
    void stop();
    std::string log() const;

private:
    QString socket_;
    QString log_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace testenv
