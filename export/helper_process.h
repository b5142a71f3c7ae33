// One run of the export helper (bin/pagevox-export) for the Exporter and the DaisyExporter:
// starts it, writes its input and closes the channel, follows its answers (export_protocol.h)
// and says how it ended, in the user's words. Lives on the GUI thread.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QProcess;
struct ExportRequest;

class HelperProcess : public QObject {
    Q_OBJECT
public:
    explicit HelperProcess(QObject* parent = nullptr);
    ~HelperProcess() override;  // kills a helper still running

    // Starts the request's helper program with the arguments, then the request's voice and
    // rate, then the output; `failed` may come before start returns (the program is missing).
    void start(const ExportRequest& request, QStringList arguments, const QString& output, const std::string& input);
    // Kills the helper at once and waits for it; no signal follows.
    void kill();
    // The helper's last reported share of the work, in per mille.
    int perMille() const { return perMille_; }

signals:
    // The helper said "done" and ended normally: its output is complete.
    void succeeded();
    // Why the helper did not finish, in the user's words (see SaveErrorReason).
    void failed(const QString& reason);

private:
    void readOutput();
    void finished();

    std::unique_ptr<QProcess> process_;
    QByteArray lines_;
    int perMille_ = 0;
    bool done_ = false;
    int errno_ = 0;
    bool over_ = false;
};
