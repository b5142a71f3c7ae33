// A PulseAudio server of the test's own, with a null sink whose monitor can be recorded:
// how tests check that speech really came out of the audio system.
#pragma once

#include "child_process.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testenv {

bool installed(const char* program);

// A pulseaudio daemon in the foreground, with its runtime and state in the given
// directory. It leaves when stopped, and by itself 20 s after its last client (should the
// test process die). Its null sink is "auto_null", mono at 22050 Hz.
class PulseServer {
public:
    // A server in a directory that a server used before takes over its address.
    // extraModules: further "--load=" arguments, e.g. a second sink.
    explicit PulseServer(const QString& dir, const std::vector<std::string>& extraModules = {});
    void stop();
    // Ends the server at once, as a crash would: its clients lose their connection.
    void kill();
    bool running() const;
    QString address() const { return "unix:" + socket_; }
    std::string log() const;

private:
    QString runtime_;
    QString socket_;
    QString log_;
    std::unique_ptr<ChildProcess> daemon_;
};

// Records the null sink's monitor with parec while it lives.
class PulseRecorder {
public:
    static constexpr int kRate = 22050;

    explicit PulseRecorder(const PulseServer& server, const std::string& device = "auto_null.monitor");
    // True once the recorder delivers data (silence from an idle sink).
    bool waitConnected();
    // Samples received so far: marks where in the recording a moment falls. A sample
    // reaches the test up to the recorder's latency (20 ms) after it was played.
    std::size_t recorded();
    // Stops recording and returns the samples recorded.
    std::vector<std::int16_t> stop();

private:
    ChildProcess parec_;
};

// Number of 20 ms windows whose loudness (RMS) exceeds the threshold.
int loudWindows(const std::vector<std::int16_t>& samples, int rate, double threshold = 500.0);

}  // namespace testenv
