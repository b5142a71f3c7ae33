// The wait dialog: shows the recognition's progress, offers Cancel, and returns only
// after the job has really ended.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TMainFM;

class TfmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfmWait(TMainFM* owner);
    ~TfmWait() override;

    // The result of the last poll; once the dialog has closed, the job's final result.
    int res = 0;

    // True when the recognition job is no longer running.
    bool PollResult();
    // Asks the engine to stop the job; the dialog still waits for its end.
    void CancelJob();
    // Waits for the job's end if the dialog's modal loop ended without closing it.
    void EnsureJobEnded();

    QProgressBar* progressBar() const { return ProgressBar1; }
    QPushButton* cancelButton() const { return bkCancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    void FormShow();
    void Timer1Timer();
    void bkCancelClick();
    void FormClose();

    TMainFM* owner_;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* bkCancel = nullptr;
    QTimer* Timer1 = nullptr;
    bool inFormClose_ = false;
    bool closed_ = false;
};

// The one instance, present only while a recognition runs.
extern TfmWait* fmWait;
