// Recognition speed and memory: renders test pages (in a child run of this program, so that
// rendering does not count towards the bench's own memory), then recognises each page through
// libnsocr and through the tesseract command (OMP_THREAD_LIMIT=1, --psm 1) in the same run.
//
//   ocr_bench [repetitions]     (each figure is the best of that many runs)
#include "nsocr.h"
#include "page_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct BenchPage {
    const char* name;
    pagerender::Layout layout;
    int rotation;
};

const BenchPage kPages[] = {
    {"single", pagerender::Layout::SingleText, 0},
    {"letter", pagerender::Layout::Letter, 0},
    {"columns", pagerender::Layout::TwoColumns, 0},
    {"letter-180", pagerender::Layout::Letter, 180},
    {"single-90", pagerender::Layout::SingleText, 90},
};

int renderPages(int argc, char** argv, const QString& dir)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    for (const BenchPage& p : kPages) {
        const auto page = pagerender::render(p.layout, p.rotation);
        const QString base = dir + "/" + p.name;
        QFile txt(base + ".txt");
        if (!pagerender::savePng(page.image, base + ".png") || !txt.open(QIODevice::WriteOnly))
            return 1;
        txt.write(page.text().toUtf8());
    }
    return 0;
}

// Peak resident memory of a process in MB, from /proc/<pid>/status (VmHWM).
double peakMb(const QString& pid)
{
    QFile f("/proc/" + pid + "/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The recognition worker: our child named nsocr-worker.
QString workerPid()
{
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString s = QString::fromUtf8(stat.readAll());
        const auto close = s.lastIndexOf(')');
        const QStringList rest = s.mid(close + 2).split(' ');
        if (s.contains("(nsocr-worker)") && rest.size() > 1 && rest[1] == self)
            return pid;
    }
    return {};
}

// CPU seconds (user + system) a process has used so far, from /proc/<pid>/stat.
double cpuSeconds(const QString& pid)
{
    QFile f("/proc/" + pid + "/stat");
    if (pid.isEmpty() || !f.open(QIODevice::ReadOnly))
        return 0;
    const QString s = QString::fromUtf8(f.readAll());
    const QStringList rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13)
        return 0;
    return (rest[11].toDouble() + rest[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of this process and its reaped children (the tesseract commands).
double ownAndChildrenCpu()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    }
    return total;
}

QString libraryText(int img)
{
    QString all;
    const int n = Img_GetBlockCnt(img);
    for (int i = 0; i < n; ++i) {
        int blk = 0;
        if (Img_GetBlock(img, i, &blk) != 0)
            continue;
        const int len = Blk_GetText(blk, nullptr, 0, 0);
        if (len < 0 || len >= NSOCR_ERROR_FIRST)
            continue;
        std::u16string buf(static_cast<std::size_t>(len) + 1, u'\0');
        Blk_GetText(blk, buf.data(), len + 1, 0);
        all += QString::fromUtf16(buf.data(), len) + "\r\n";
    }
    return all;
}

struct Cost {
    double wall = 0;
    double cpu = 0;  // of every process involved
};

// One page through the library (load and synchronous recognition).
Cost runLibrary(int img, const QString& png, QString& text, int& result)
{
    const QString worker = workerPid();
    const double cpu0 = cpuSeconds(worker) + ownAndChildrenCpu();
    QElapsedTimer t;
    t.start();
    Img_Unload(img);
    result = Img_LoadFile(img, png.toUtf8().constData());
    if (result == 0)
        result = Img_OCR(img, 0, 255, NSOCR_OCR_RUN_SYNC);
    const double s = t.nsecsElapsed() / 1e9;
    // A worker that had to be restarted takes its predecessor's time along: the figure is low then.
    const double cpu = cpuSeconds(workerPid()) + ownAndChildrenCpu() - cpu0;
    text = libraryText(img);
    return {s, cpu};
}

Cost runCommand(const QString& png, QString& text)
{
    const double cpu0 = ownAndChildrenCpu();
    QProcess proc;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("OMP_THREAD_LIMIT", "1");
    proc.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    proc.start("tesseract", {png, "-", "-l", "deu", "--psm", "1"});
    proc.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    const double cpu = ownAndChildrenCpu() - cpu0;
    text = QString::fromUtf8(proc.readAllStandardOutput());
    return {s, cpu};
}

// Milliseconds from the cancel request to the job's end; `afterWords`: cancel once word
// recognition has begun, else right after the start (during page layout).
double cancelLatencyMs(int img, const QString& png, bool afterWords)
{
    Img_Unload(img);
    Img_LoadFile(img, png.toUtf8().constData());
    Img_OCR(img, 0, 255, NSOCR_OCR_START);
    if (afterWords)
        while (Img_OCR(img, 0, 0, NSOCR_OCR_PROGRESS) <= 10 && Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING)
            usleep(2000);
    else
        usleep(100000);
    QElapsedTimer t;
    t.start();
    Img_OCR(img, 0, 0, NSOCR_OCR_CANCEL);
    while (Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING)
        usleep(1000);
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--render")
        return renderPages(argc, argv, argv[2]);

    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    QTemporaryDir dir;
    if (QProcess::execute(app.applicationFilePath(), {"--render", dir.path()}) != 0) {
        std::fprintf(stderr, "rendering the pages failed\n");
        return 1;
    }

    int cfg = 0, ocr = 0, img = 0;
    QElapsedTimer t;
    t.start();
    if (const int rc = Engine_InitializeAdvanced(&cfg, &ocr, &img); rc != 0) {
        std::fprintf(stderr, "Engine_InitializeAdvanced: 0x%X\n", static_cast<unsigned>(rc));
        return 1;
    }
    std::printf("engine start (worker, deu + osd): %.2f s\n\n", t.nsecsElapsed() / 1e9);
    std::printf("Wall seconds depend on what else runs; CPU seconds (all processes involved) less so.\n");
    std::printf("%-12s %8s %8s %6s | %8s %8s %6s | %8s %8s\n", "page", "lib s", "cmd s", "ratio",
                "lib cpu", "cmd cpu", "ratio", "lib CER", "cmd CER");

    Cost libSum, cmdSum;
    double worstWall = 0, worstCpu = 0;
    for (const BenchPage& p : kPages) {
        const QString base = dir.path() + "/" + p.name;
        QFile txt(base + ".txt");
        txt.open(QIODevice::ReadOnly);
        const QString expected = QString::fromUtf8(txt.readAll());
        Cost lib{1e9, 1e9}, cmd{1e9, 1e9};
        QString libText, cmdText;
        int result = 0;
        for (int r = 0; r < reps; ++r) {
            const Cost l = runLibrary(img, base + ".png", libText, result);
            const Cost c = runCommand(base + ".png", cmdText);
            lib = {std::min(lib.wall, l.wall), std::min(lib.cpu, l.cpu)};
            cmd = {std::min(cmd.wall, c.wall), std::min(cmd.cpu, c.cpu)};
        }
        libSum = {libSum.wall + lib.wall, libSum.cpu + lib.cpu};
        cmdSum = {cmdSum.wall + cmd.wall, cmdSum.cpu + cmd.cpu};
        worstWall = std::max(worstWall, lib.wall / cmd.wall);
        worstCpu = std::max(worstCpu, lib.cpu / cmd.cpu);
        std::printf("%-12s %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %7.2f%% %7.2f%%%s\n", p.name, lib.wall,
                    cmd.wall, lib.wall / cmd.wall, lib.cpu, cmd.cpu, lib.cpu / cmd.cpu,
                    100 * pagerender::charErrorRate(expected, libText),
                    100 * pagerender::charErrorRate(expected, cmdText), result ? "  (library error)" : "");
    }
    const int n = static_cast<int>(std::size(kPages));
    std::printf("\nmean per page: library %.2f s (%.2f s CPU), command %.2f s (%.2f s CPU)\n",
                libSum.wall / n, libSum.cpu / n, cmdSum.wall / n, cmdSum.cpu / n);
    std::printf("ratio library/command: wall %.2f (worst page %.2f), CPU %.2f (worst page %.2f)\n",
                libSum.wall / cmdSum.wall, worstWall, libSum.cpu / cmdSum.cpu, worstCpu);
    const QString worker = workerPid();
    std::printf("peak memory (VmHWM): bench process %.1f MB, worker %.1f MB\n",
                peakMb(QString::number(getpid())), worker.isEmpty() ? -1.0 : peakMb(worker));
    const QString columns = dir.path() + "/columns.png";
    std::printf("cancel to end of job: during layout %.0f ms, during recognition %.0f ms\n",
                cancelLatencyMs(img, columns, false), cancelLatencyMs(img, columns, true));
    Engine_Uninitialize();
    return 0;
}
