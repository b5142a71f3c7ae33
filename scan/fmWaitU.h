// The wait dialog: shows the progress of the scan's recognition as the page feed follows it,
// offers Cancel, and returns only after the job has really ended.
#pragma once

#include <QDialog>

class CommandHost;
class PageFeed;
class QLabel;
class QProgressBar;
class QPushButton;

class TfmWait : public QDialog {
    Q_OBJECT
public:
    // `feed` runs the scan's recognition (PageFeed::startScan) for the dialog's whole life.
    TfmWait(QWidget* parent, PageFeed& feed, CommandHost& host);
    ~TfmWait() override;

    // NSOCR_ERROR_PENDING while the job runs; once it has ended, the job's final result.
    int res;

    // Asks the feed to stop the job; the dialog still waits for its end.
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
    void JobEnded(int result);
    void bkCancelClick();
    void FormClose();

    PageFeed& feed_;
    CommandHost& host_;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* bkCancel = nullptr;
    bool shown_ = false;  // the modal loop runs: a close can end it
    bool ended_ = false;
    bool inFormClose_ = false;
    bool closed_ = false;
};

// The one instance, present only while a recognition runs.
extern TfmWait* fmWait;
