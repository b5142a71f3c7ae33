#include "fmWaitU.h"

#include "command_host.h"
#include "nsocr.h"
#include "page_feed.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TfmWait* fmWait = nullptr;

TfmWait::TfmWait(QWidget* parent, PageFeed& feed, CommandHost& host)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      res(NSOCR_ERROR_PENDING), feed_(feed), host_(host), ended_(!feed.scanning())
{
    setObjectName(QStringLiteral("fmWait"));
    setWindowTitle(QStringLiteral("OCR Erkennung"));
    setAccessibleName(windowTitle());
    setFixedSize(365, 120);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Bitte warten..."), this);
    Label1->move(147, 8);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Fortschritt"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(36, 40, 293, 17);
    bkCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bkCancel->setObjectName(QStringLiteral("bkCancel"));
    bkCancel->setGeometry(145, 80, 75, 25);
    bkCancel->setAutoDefault(false);
    connect(bkCancel, &QPushButton::clicked, this, [this] { host_.RunSlot([this] { bkCancelClick(); }); });

    connect(&feed_, &PageFeed::progressChanged, ProgressBar1, &QProgressBar::setValue);
    connect(&feed_, &PageFeed::scanEnded, this, [this](int result) { host_.RunSlot([this, result] { JobEnded(result); }); });

    if (parent)
        move(parent->geometry().center() - rect().center());
}

TfmWait::~TfmWait() = default;

void TfmWait::CancelJob() { feed_.cancelScan(); }

// FormShow runs from the dialog's own modal loop: were a close request (Cancel, Esc, a finished
// job) met while the dialog is being shown, before that loop exists, it would hide the dialog
// with no loop to end, and the modal call would never return. A job that ended before is
// closed for from there.
void TfmWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QMetaObject::invokeMethod(this, [this] { host_.RunSlot([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TfmWait::FormShow()
{
    shown_ = true;
    if (ended_)
        close();
}

void TfmWait::JobEnded(int result)
{
    res = result;
    ended_ = true;
    if (shown_)
        close();
}

void TfmWait::bkCancelClick()
{
    CancelJob();
    close();
}

// However the dialog is asked to close (the job's end, Cancel, close box, Esc), it stays up
// until the job has ended.
void TfmWait::done(int r)
{
    if (inFormClose_)
        return;
    FormClose();
    QDialog::done(r);
}

void TfmWait::FormClose()
{
    inFormClose_ = true;
    bkCancel->setEnabled(false);
    if (!ended_) {
        QEventLoop untilEnded;
        connect(&feed_, &PageFeed::scanEnded, &untilEnded, &QEventLoop::quit);
        untilEnded.exec();
    }
    bkCancel->setEnabled(true);
    inFormClose_ = false;
    closed_ = true;
}

void TfmWait::EnsureJobEnded()
{
    if (!closed_ && !inFormClose_)
        FormClose();
}
