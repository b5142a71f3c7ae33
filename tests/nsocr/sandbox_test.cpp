// The workers as sandboxes: once the document worker holds its file and once a recognition
// worker has loaded its data, each can open no file and no socket and make none of the calls
// its filter refuses; each runs in a session of its own, away from the program's terminal. A
// picture that decodes to more than the memory limit is refused by the limit while the engine
// goes on opening documents.
#include "document_files.h"
#include "nsocr_test_util.h"
#include "test_env.h"
#include "worker/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>
#include <zlib.h>

using namespace nsocrtest;

namespace {

int open(int img, const QString& path) { return Img_OpenDocument(img, path.toUtf8().constData()); }

// Sends what this process writes to stderr into a file while it lives (the workers inherit it).
class StderrToFile {
public:
    explicit StderrToFile(const QString& path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrToFile() { restore(); }
    QString text()
    {
        restore();
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QString path_;
    int saved_ = -1;
};

void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>(v >> (8 * i));
}

void putChunk(std::string& png, const char* type, const std::string& data)
{
    putU32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    putU32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A black RGB PNG of side × side pixels, compressed row by row (it never exists decoded here).
bool writeBlackPng(const QString& path, std::uint32_t side)
{
    std::string header;
    putU32(header, side);
    putU32(header, side);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        return false;
    const std::string row(1 + 3 * std::size_t(side), '\0');  // filter byte, then the pixels
    std::string compressed;
    std::vector<unsigned char> out(1 << 16);
    for (std::uint32_t y = 0; y < side; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", compressed);
    putChunk(png, "IEND", {});
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(png.data(), qint64(png.size())) == qint64(png.size());
}

// What each worker's probe said about the calls it tried: worker kind -> call -> result.
QMap<QString, QMap<QString, QString>> probedCalls(const QString& said)
{
    QMap<QString, QMap<QString, QString>> out;
    static const QRegularExpression line(QStringLiteral("nsocr-worker sandbox calls, (\\w+) worker:(.*)"));
    for (auto it = line.globalMatch(said); it.hasNext();) {
        const auto m = it.next();
        for (const QString& call : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out[m.captured(1)][call.section(QLatin1Char('='), 0, 0)] = call.section(QLatin1Char('='), 1);
    }
    return out;
}

QString procText(pid_t pid, const char* what)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class DocumentSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.rc, 0);
        dir = testenv::makeDir(QStringLiteral("sandbox"));
        letter = dir + "/brief.pdf";
        ASSERT_TRUE(docfiles::writePdf(letter, {docfiles::textPage({QStringLiteral("Sehr geehrte Frau Köhler,"),
                                                                   QStringLiteral("Mit freundlichen Grüßen")})}));
    }

    Session s;
    QString dir, letter;
};

}  // namespace

// The worker, once locked down, is refused a file it could read before (the document itself)
// and a socket; the document is read all the same.
TEST_F(DocumentSandbox, TheWorkerCanOpenNoFileAndNoSocketOnceItHoldsItsDocument)
{
    ASSERT_TRUE(QFile(letter).open(QIODevice::ReadOnly));
    QString said;
    {
        testenv::ScopedEnv probe("NSOCR_SANDBOX_PROBE", letter);
        StderrToFile capture(dir + "/worker-stderr.txt");
        ASSERT_EQ(open(s.img, letter), 1);
        said = capture.text();
    }
    EXPECT_TRUE(said.contains(QStringLiteral("nsocr-worker sandbox probe: open=EPERM socket=EPERM"))) << said.toStdString();
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(blockTexts(s.img).size(), 2);
}

// A picture whose header passes every size check but which decodes to more than the memory
// limit (9800 × 9800 RGB: 290 MB of rows, 385 MB as a page, then its grey copy) is refused
// by the limit; no worker grew beyond it, and the next document opens.
TEST_F(DocumentSandbox, APictureThatDecodesBeyondTheMemoryLimitIsRefusedAndTheNextOpens)
{
    if (!nsocr::worker::sandbox::kMemoryLimited)
        GTEST_SKIP() << "sanitizer builds reserve their shadow memory: no memory limit there";
    const QString bomb = dir + "/bombe.png";
    ASSERT_TRUE(writeBlackPng(bomb, 9800));
    EXPECT_LT(QFileInfo(bomb).size(), 2 * 1024 * 1024);
    const int rc = open(s.img, bomb);
    EXPECT_TRUE(rc == NSOCR_ERROR_LOAD_FAILED || rc == NSOCR_ERROR_OUT_OF_MEMORY) << std::hex << rc;
    EXPECT_EQ(open(s.img, letter), 1);
    Img_Unload(s.img);  // the document worker ends and is reaped
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(static_cast<std::size_t>(children.ru_maxrss) * 1024, nsocr::worker::sandbox::kMemoryLimit);
}

// Every call the filter refuses, tried inside each kind of locked-down worker, fails with EPERM
// (each chosen to succeed or fail otherwise were it allowed); what a worker needs of the same
// kind (its own signals and limits, a new thread) still works.
TEST_F(DocumentSandbox, EachRefusedCallFailsInsideEveryLockedDownWorker)
{
    const std::pair<const char*, const char*> calls[] = {
        {"pidfd_open", "EPERM"},        // take a descriptor the program holds...
        {"pidfd_getfd", "EPERM"},       // ...with pidfd_getfd
        {"pidfd_send_signal", "EPERM"}, // signal or limit another process
        {"kill", "EPERM"},
        {"tgkill", "EPERM"},
        {"tkill", "EPERM"},
        {"rt_sigqueueinfo", "EPERM"},
        {"prlimit64", "EPERM"},
        {"ioctl-TIOCSTI", "EPERM"},     // type into a terminal
        {"fork", "EPERM"},
        {"unshare", "EPERM"},
        {"execve", "EPERM"},
        {"ptrace", "EPERM"},
        {"socketpair", "EPERM"},
        {"kill-self", "0"},
        {"prlimit64-self", "0"},
        {"thread", "0"},
    };
    ASSERT_EQ(Engine_Uninitialize(), 0);  // the recognition workers probe when they start
    QString said;
    {
        testenv::ScopedEnv probe("NSOCR_SANDBOX_PROBE", letter);
        StderrToFile capture(dir + "/worker-stderr.txt");
        Session fresh;
        ASSERT_EQ(fresh.rc, 0);
        ASSERT_EQ(open(fresh.img, letter), 1);
        said = capture.text();
    }
    const auto probed = probedCalls(said);
    ASSERT_EQ(probed.keys(), QStringList({QStringLiteral("document"), QStringLiteral("recognition")})) << said.toStdString();
    for (const auto& [worker, results] : probed.asKeyValueRange())
        for (const auto& [call, expected] : calls)
            EXPECT_EQ(results.value(QLatin1String(call)).toStdString(), expected) << worker.toStdString() << " worker: " << call;
}

// While a document is recognised, every worker (the document's and each recognition worker)
// runs under its seccomp filter, leads a session of its own and has /dev/null for its stdin and
// stdout.
TEST_F(DocumentSandbox, EveryWorkerIsFilteredAndLeadsItsOwnSessionWhileADocumentIsRecognised)
{
    QImage scan(1240, 1754, QImage::Format_Grayscale8);
    scan.fill(Qt::white);
    const QString pdf = dir + "/scan.pdf";
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::imagePage(scan), docfiles::imagePage(scan)}));
    ASSERT_EQ(Engine_Uninitialize(), 0);
    testenv::ScopedEnv slow("NSOCR_TEST_PAGE_DELAY_MS", QStringLiteral("5000"));
    Session fresh;
    ASSERT_EQ(fresh.rc, 0);
    ASSERT_EQ(open(fresh.img, pdf), 2);
    ASSERT_EQ(Img_OCR(fresh.img, 0, 255, NSOCR_OCR_START), 0);
    QThread::msleep(300);
    ASSERT_EQ(Img_OCR(fresh.img, 0, 0, NSOCR_OCR_RESULT), NSOCR_ERROR_PENDING);
    const std::vector<pid_t> workers = workerPids();
    EXPECT_GE(workers.size(), 2u);  // the document's worker and at least one recognition worker
    for (pid_t pid : workers) {
        const QString status = procText(pid, "status");
        EXPECT_TRUE(status.contains(QStringLiteral("\nSeccomp:\t2\n"))) << pid << ": " << status.toStdString();
        EXPECT_EQ(::getsid(pid), pid);
        for (int fd : {0, 1})
            EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)), QStringLiteral("/dev/null"))
                << pid << " fd " << fd;
    }
    Img_OCR(fresh.img, 0, 0, NSOCR_OCR_CANCEL);
    EXPECT_EQ(waitForJob(fresh.img), NSOCR_ERROR_CANCELLED);
}
