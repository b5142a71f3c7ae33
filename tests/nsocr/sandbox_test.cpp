// The document worker as a sandbox: once it holds its file it can open no other file and no
// socket, and a picture that decodes to more than its memory limit is refused by the limit
// while the engine goes on opening documents.
#include "document_files.h"
#include "nsocr_test_util.h"
#include "test_env.h"
#include "worker/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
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
