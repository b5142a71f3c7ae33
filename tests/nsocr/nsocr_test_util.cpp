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
            dll.write("pnm\ntest\n");
        QFile test(conf + "/test.conf");
        if (test.open(QIODevice::WriteOnly))
            test.write("number_of_devices 1\nscan-source \"Automatic Document Feeder\"\n"
                       "test-picture \"Color pattern\"\nbr_x 40.0\nbr_y 40.0\nread-delay true\nread-delay-duration 50000\n");
        return conf.toUtf8();
    }();
    setenv("SANE_CONFIG_DIR", dir.constData(), 1);
}

int scannerIndex(int scan, const std::u16string& name)
{
    const int len = Scan_Enumerate(scan, nullptr, 0, 0);
    if (len <= 0 || isError(len))
        return -1;
    std::u16string names(static_cast<std::size_t>(len) + 1, u'\0');
    if (Scan_Enumerate(scan, names.data(), len + 1, 0) != len)
        return -1;
    names.resize(static_cast<std::size_t>(len));
    int index = 0;
    for (std::size_t start = 0;; ++index) {
        const std::size_t comma = names.find(u',', start);
        if (names.compare(start, comma == std::u16string::npos ? std::u16string::npos : comma - start, name) == 0)
            return index;
        if (comma == std::u16string::npos)
            return -1;
        start = comma + 1;
    }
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
        if (Blk_GetText(blk, buf.data(), len + 1, 0) != len || buf[static_cast<std::size_t>(len)] != 0)
            continue;
        const QString text = QString::fromUtf16(buf.data(), len);
        // A letter's head as printed: its lines, the last of its fields.
        out << (Blk_GetKind(blk) == NSOCR_BLOCK_LETTER ? text.section('\t', 4).replace('\n', "\r\n") : text);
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

bool eventually(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

long cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QString s = QString::fromUtf8(stat.readAll());
    const QStringList rest = s.mid(s.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (rest.size() < 13)
        return -1;
    return rest[11].toLong() + rest[12].toLong();  // utime, stime
}

std::vector<pid_t> busyWorkers(int img, std::size_t count)
{
    std::vector<pid_t> busy;
    while (Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING) {
        std::vector<std::pair<pid_t, long>> before;
        for (pid_t pid : workerPids())
            before.emplace_back(pid, cpuTicks(pid));
        QThread::msleep(200);
        busy.clear();
        for (const auto& [pid, ticks] : before)
            if (cpuTicks(pid) > ticks && ticks >= 0)
                busy.push_back(pid);
        if (busy.size() >= count)
            break;
    }
    return busy;
}

bool workersIdle()
{
    std::vector<std::pair<pid_t, long>> before;
    for (pid_t pid : workerPids())
        before.emplace_back(pid, cpuTicks(pid));
    QThread::msleep(200);
    for (const auto& [pid, ticks] : before)
        if (cpuTicks(pid) != ticks)
            return false;
    return true;
}

pid_t soleBusyWorker(int img)
{
    // A worker starved of CPU by other processes for one sample would look idle: the same
    // worker must be the only busy one in three samples running.
    pid_t last = -1;
    int runs = 0;
    while (Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING) {
        const auto busy = busyWorkers(img, 1);
        const bool sole = busy.size() == 1 && Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING;
        runs = sole && busy.front() == last ? runs + 1 : (sole ? 1 : 0);
        last = sole ? busy.front() : -1;
        if (runs == 3)
            return last;
    }
    return -1;
}

}  // namespace nsocrtest
