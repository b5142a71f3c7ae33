#include "nsocr_test_util.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace nsocrtest {

const char* const kPnmInput = "/tmp/input.ppm";

void useSanePnm()
{
    static const QByteArray dir = [] {
        const QString conf = testenv::makeDir(QStringLiteral("sane-pnm"));
        QFile dll(conf + "/dll.conf");
        if (dll.open(QIODevice::WriteOnly))
            dll.write("pnm\n");
        return conf.toUtf8();
    }();
    setenv("SANE_CONFIG_DIR", dir.constData(), 1);
}

Session::Session()
{
    rc = Engine_InitializeAdvanced(&cfg, &ocr, &img);
}

Session::~Session()
{
    if (rc == 0)
        Engine_Uninitialize();
}

bool isError(int rc)
{
    return rc > NSOCR_ERROR_FIRST;
}

QStringList blockTexts(int img)
{
    QStringList out;
    const int n = Img_GetBlockCnt(img);
    for (int i = 0; i < n && !isError(n); ++i) {
        int blk = 0;
        if (Img_GetBlock(img, i, &blk) != 0)
            continue;
        const int len = Blk_GetText(blk, nullptr, 0, 0);
        if (isError(len))
            continue;
        std::u16string buf(static_cast<std::size_t>(len) + 1, u'#');
        if (Blk_GetText(blk, buf.data(), len + 1, 0) == len && buf[static_cast<std::size_t>(len)] == 0)
            out << QString::fromUtf16(buf.data(), len);
    }
    return out;
}

int waitForJob(int img, std::vector<int>* progress)
{
    for (;;) {
        const int p = Img_OCR(img, 0, 0, NSOCR_OCR_PROGRESS);
        if (progress)
            progress->push_back(p);
        const int rc = Img_OCR(img, 0, 0, NSOCR_OCR_RESULT);
        if (rc != NSOCR_ERROR_PENDING) {
            if (progress)
                progress->push_back(Img_OCR(img, 0, 0, NSOCR_OCR_PROGRESS));
            return rc;
        }
        QThread::msleep(20);
    }
}

std::vector<pid_t> workerPids()
{
    std::vector<pid_t> out;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString s = QString::fromUtf8(stat.readAll());
        const auto close = s.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = s.mid(close + 2).split(QLatin1Char(' '));
        if (s.contains(QLatin1String("(nsocr-worker)")) && rest.size() > 1 && rest[1] == self)
            out.push_back(pid.toInt());
    }
    return out;
}

bool processGone(pid_t pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

}  // namespace nsocrtest
