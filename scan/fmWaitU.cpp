#include "fmWaitU.h"

#include "main.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

TfmWait* fmWait = nullptr;

TfmWait::TfmWait(TMainFM* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      owner_(owner)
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
    connect(bkCancel, &QPushButton::clicked, this, [this] { owner_->RunSlot([this] { bkCancelClick(); }); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { owner_->RunSlot([this] { Timer1Timer(); }); });

    if (owner_)
        move(owner_->geometry().center() - rect().center());
}

TfmWait::~TfmWait() = default;

bool TfmWait::PollResult()
{
    res = owner_->engine_.NSOCR->Img_OCR(owner_->engine_.ImgObj, 0, 0, NSOCR_OCR_RESULT);
    return res != NSOCR_ERROR_PENDING;
}

void TfmWait::CancelJob() { owner_->engine_.NSOCR->Img_OCR(owner_->engine_.ImgObj, 0, 0, NSOCR_OCR_CANCEL); }

// FormShow runs from the dialog's own modal loop: were it to process messages while the
// dialog is being shown, before that loop exists, a close request met there (Cancel, Esc, a
// finished job) would hide the dialog with no loop to end, and the modal call would never
// return.
void TfmWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QMetaObject::invokeMethod(this, [this] { owner_->RunSlot([this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TfmWait::FormShow()
{
    Timer1->start();
    ProgressBar1->setValue(0);
    QCoreApplication::processEvents();
}

void TfmWait::Timer1Timer()
{
    if (PollResult())
        close();
    const int progress = owner_->engine_.NSOCR->Img_OCR(owner_->engine_.ImgObj, 0, 0, NSOCR_OCR_PROGRESS);
    if (progress < NSOCR_ERROR_FIRST && progress != ProgressBar1->value())
        ProgressBar1->setValue(progress);
    QCoreApplication::processEvents();
}

void TfmWait::bkCancelClick()
{
    CancelJob();
    close();
}

// However the dialog is asked to close (timer, Cancel, close box, Esc), it stays up until
// the job has ended.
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
    Timer1->stop();
    bkCancel->setEnabled(false);
    while (!PollResult()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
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
