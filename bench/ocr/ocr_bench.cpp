// Recognition speed and memory: renders test pages (in a child run of this program, so that
// rendering does not count towards the bench's own memory), then recognises each page, and a
// document of several of them, through libnsocr with one worker, through libnsocr with its pool
// of workers, and through the tesseract command (OMP_THREAD_LIMIT=1, --psm 1) in the same run.
// Each page's character error rate is checked against the accuracy bounds (column "bounds").
//
//   ocr_bench [repetitions] [--timeline]
//     repetitions: each figure is the best of that many runs
//     --timeline: then shows when each worker of the pool is busy during the document
// The recognition workers run under their seccomp filter; a build configured with
// -DPAGEVOX_BENCH_UNFILTERED_RECOGNITION=ON runs them without it, so that the two builds' figures
// show what the filter costs (the bench prints which it measured).
#include "cpu_time.h"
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

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

struct BenchPage {
    const char* name;
    pagerender::Layout layout;
    int rotation;
    int content = 300;  // dpi of the page's pixels
    int tag = 300;      // dpi its file claims
};

// Pages at 300 dpi, turned ones, a page truly at 150 dpi, and pages whose files claim a wrong
// resolution (72 dpi as phones and screenshots write; twice the real one).
const BenchPage kPages[] = {
    {"single", pagerender::Layout::SingleText, 0},
    {"letter", pagerender::Layout::Letter, 0},
    {"columns", pagerender::Layout::TwoColumns, 0},
    {"letter-180", pagerender::Layout::Letter, 180},
    {"single-90", pagerender::Layout::SingleText, 90},
    {"single-150", pagerender::Layout::SingleText, 0, 150, 150},
    {"letter-t72", pagerender::Layout::Letter, 0, 300, 72},
    {"single-t381", pagerender::Layout::SingleText, 0, 190, 381},
    {"letter-180-t381", pagerender::Layout::Letter, 180, 190, 381},
};

// Accuracy bounds every page must keep: the library's character error rate at most 1 %, and
// at most 0.3 percentage points above the tesseract command's on the same image.
constexpr double kMaxCer = 0.01;
constexpr double kMaxAboveCommand = 0.003;

// The document: these pages, in this order, as one multi-page TIFF.
const char* const kDocumentPages[] = {"letter", "columns", "single", "letter-180"};
const char* const kDocumentName = "document-4";

bool writeDocument(const QString& dir)
{
    QString text;
    const QString tif = dir + "/" + kDocumentName + ".tif";
    bool first = true;
    for (const char* name : kDocumentPages) {
        PIX* pix = pixRead((dir + "/" + name + ".png").toUtf8().constData());
        if (!pix)
            return false;
        const int rc = pixWriteTiff(tif.toUtf8().constData(), pix, IFF_TIFF_ZIP, first ? "w" : "a");
        pixDestroy(&pix);
        if (rc != 0)
            return false;
        QFile part(dir + "/" + name + ".txt");
        if (!part.open(QIODevice::ReadOnly))
            return false;
        text += (first ? "" : "\r\n") + QString::fromUtf8(part.readAll());
        first = false;
    }
    QFile txt(dir + "/" + kDocumentName + ".txt");
    return txt.open(QIODevice::WriteOnly) && txt.write(text.toUtf8()) >= 0;
}

int renderPages(int argc, char** argv, const QString& dir)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    for (const BenchPage& p : kPages) {
        const auto page = pagerender::render(p.layout, p.rotation);
        const QString base = dir + "/" + p.name;
        QFile txt(base + ".txt");
        const QImage scan = pagerender::atResolution(page.image, p.content, p.tag);
        if (!pagerender::savePng(scan, base + ".png") || !txt.open(QIODevice::WriteOnly))
            return 1;
        txt.write(page.text().toUtf8());
    }
    return writeDocument(dir) ? 0 : 1;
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

// The recognition workers: our children named nsocr-worker.
// Workers of this process running under a seccomp filter ("Seccomp:\t2" in their status).
int filteredWorkers(const QStringList& pids)
{
    int filtered = 0;
    for (const QString& pid : pids) {
        QFile status("/proc/" + pid + "/status");
        if (status.open(QIODevice::ReadOnly) && status.readAll().contains("\nSeccomp:\t2\n"))
            ++filtered;
    }
    return filtered;
}

QStringList workerPids()
{
    QStringList out;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString s = QString::fromUtf8(stat.readAll());
        const auto close = s.lastIndexOf(')');
        const QStringList rest = s.mid(close + 2).split(' ');
        if (s.contains("(nsocr-worker)") && rest.size() > 1 && rest[1] == self)
            out << pid;
    }
    return out;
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

double workersCpu()
{
    double total = 0;
    for (const QString& pid : workerPids())
        total += cpuSeconds(pid);
    return total;
}

// CPU seconds of this process and its reaped children (the tesseract commands).
double ownAndChildrenCpu()
{
    return CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
}

QStringList libraryBlocks(int img)
{
    QStringList all;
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
        all << QString::fromUtf16(buf.data(), len);
    }
    return all;
}

struct Cost {
    double wall = 0;
    double cpu = 0;  // of every process involved
};

// Each page's turn and flags, as "degrees/flags" separated by spaces.
QString pageFacts(int img)
{
    QStringList facts;
    for (int page = 0; Img_GetPageRotation(img, page) < NSOCR_ERROR_FIRST; ++page)
        facts << QString("%1/%2").arg(Img_GetPageRotation(img, page)).arg(Img_GetPageFlags(img, page));
    return facts.join(' ');
}

// One file through the library (load and synchronous recognition).
Cost runLibrary(int img, const QString& file, QStringList& blocks, int& result, QString* facts = nullptr)
{
    const double cpu0 = workersCpu() + ownAndChildrenCpu();
    QElapsedTimer t;
    t.start();
    Img_Unload(img);
    result = Img_LoadFile(img, file.toUtf8().constData());
    if (result == 0)
        result = Img_OCR(img, 0, 255, NSOCR_OCR_RUN_SYNC);
    const double s = t.nsecsElapsed() / 1e9;
    // A worker that had to be restarted takes its predecessor's time along: the figure is low then.
    const double cpu = workersCpu() + ownAndChildrenCpu() - cpu0;
    blocks = libraryBlocks(img);
    if (facts)
        *facts = pageFacts(img);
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

// Waits until `count` workers use CPU (sampled over 100 ms) or the job has ended.
void waitUntilBusy(int img, int count)
{
    while (Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING) {
        std::map<QString, double> before;
        for (const QString& pid : workerPids())
            before[pid] = cpuSeconds(pid);
        usleep(100000);
        int busy = 0;
        for (const auto& [pid, cpu] : before)
            busy += cpuSeconds(pid) > cpu;
        if (busy >= count)
            return;
    }
}

// Milliseconds from the cancel request to the job's end; `afterWords`: cancel once every
// worker is recognising, else right after the start (during page layout).
double cancelLatencyMs(int img, const QString& file, int workers, bool afterWords)
{
    Img_Unload(img);
    Img_LoadFile(img, file.toUtf8().constData());
    Img_OCR(img, 0, 255, NSOCR_OCR_START);
    if (afterWords) {
        while (Img_OCR(img, 0, 0, NSOCR_OCR_PROGRESS) < 5 && Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING)
            usleep(2000);
        waitUntilBusy(img, workers);
    } else {
        usleep(100000);
    }
    QElapsedTimer t;
    t.start();
    Img_OCR(img, 0, 0, NSOCR_OCR_CANCEL);
    while (Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING)
        usleep(1000);
    return t.nsecsElapsed() / 1e6;
}

// When each worker of the pool is busy while it recognises the document: a line per worker, a
// character per tenth of a second ('#' busy, '+' partly, '.' idle), and when each page's
// result was there.
void printTimeline(int img, const QString& file, const char* const names[], int pages)
{
    constexpr double kSlice = 0.1;
    Img_Unload(img);
    Img_LoadFile(img, file.toUtf8().constData());
    std::map<QString, double> last;
    for (const QString& pid : workerPids())
        last[pid] = cpuSeconds(pid);
    std::map<QString, std::string> lines;
    std::vector<double> doneAt(static_cast<std::size_t>(pages), -1);
    QElapsedTimer t;
    t.start();
    double sliceStart = 0;
    Img_OCR(img, 0, 255, NSOCR_OCR_START);
    while (Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING) {
        usleep(static_cast<useconds_t>(kSlice * 1e6));
        const double now = t.nsecsElapsed() / 1e9;
        for (const QString& pid : workerPids()) {
            const double cpu = cpuSeconds(pid);
            const double share = last.count(pid) ? (cpu - last[pid]) / (now - sliceStart) : 0;
            // The characters from the last look to this one; blanks before a worker that started meanwhile.
            std::string& line = lines[pid];
            const auto from = static_cast<std::size_t>(std::lround(sliceStart / kSlice));
            const auto to = std::max(from + 1, static_cast<std::size_t>(std::lround(now / kSlice)));
            line.resize(std::max(line.size(), from), ' ');
            line.resize(std::max(line.size(), to), share >= 0.6 ? '#' : share >= 0.2 ? '+' : '.');
            last[pid] = cpu;
        }
        for (int p = 0; p < pages; ++p)
            if (doneAt[static_cast<std::size_t>(p)] < 0 && Img_GetPageState(img, p) == NSOCR_PAGE_READ)
                doneAt[static_cast<std::size_t>(p)] = now;
        sliceStart = now;
    }
    const double wall = t.nsecsElapsed() / 1e9;
    std::printf("\ntimeline of the document on the pool, %.2f s ('#' busy, '+' partly, '.' idle; %.1f s a character):\n",
                wall, kSlice);
    for (const auto& [pid, line] : lines) {
        const auto idle = std::count(line.begin(), line.end(), '.');
        std::printf("  worker %-7s |%s| idle %.1f s\n", pid.toUtf8().constData(), line.c_str(), idle * kSlice);
    }
    for (int p = 0; p < pages; ++p)
        std::printf("  page %d (%s) read after %.1f s\n", p, names[p], doneAt[static_cast<std::size_t>(p)]);
}

// Sets the number of workers and waits until all have loaded their data (a one-page job
// with each), so that starting them does not count towards the next figures.
int useWorkers(int img, int count, const QString& warmup)
{
    const int n = Engine_SetWorkerCount(count);
    QStringList blocks;
    int result = 0;
    Cost ignored;
    for (int i = 0; i < n; ++i)
        ignored = runLibrary(img, warmup, blocks, result);
    return n;
}

struct Item {
    QString name;
    QString file;
    QString expected;
};

struct Row {
    Cost one{1e9, 1e9}, pool{1e9, 1e9}, cmd{1e9, 1e9};
    double cerOne = 0, cerPool = 0, cerCmd = 0;
    bool same = true;  // pool blocks and page facts identical to the one-worker ones
    bool failed = false;
    bool within = true;  // the library keeps the accuracy bounds, with one worker and with the pool

    void judge()
    {
        const double worst = std::max(cerOne, cerPool);
        within = !failed && worst <= kMaxCer && worst - cerCmd <= kMaxAboveCommand;
    }
};

Cost best(Cost a, Cost b)
{
    return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
}

void printHeader()
{
    std::printf("%-15s %7s %7s %7s | %7s %7s %7s | %9s %9s | %6s %6s %6s %s %s\n", "page", "1w s", "pool s", "cmd s",
                "1w cpu", "pool cpu", "cmd cpu", "pool/cmd", "pool/1w", "CER 1w", "pool", "cmd", "blocks", "bounds");
}

void printRow(const QString& name, const Row& r)
{
    std::printf("%-15s %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f | %9.2f %9.2f | %5.2f%% %5.2f%% %5.2f%% %-6s %s%s\n",
                name.toUtf8().constData(), r.one.wall, r.pool.wall, r.cmd.wall, r.one.cpu, r.pool.cpu, r.cmd.cpu,
                r.pool.wall / r.cmd.wall, r.pool.wall / r.one.wall, 100 * r.cerOne, 100 * r.cerPool, 100 * r.cerCmd,
                r.same ? "same" : "DIFFER", r.within ? "ok" : "OUTSIDE", r.failed ? "  (library error)" : "");
}

// The rows' seconds added up, their error rates averaged.
Row sumOf(const std::vector<Row>& rows)
{
    Row sum;
    sum.one = sum.pool = sum.cmd = {0, 0};
    double charsOne = 0, charsPool = 0, charsCmd = 0;
    for (const Row& r : rows) {
        sum.one = {sum.one.wall + r.one.wall, sum.one.cpu + r.one.cpu};
        sum.pool = {sum.pool.wall + r.pool.wall, sum.pool.cpu + r.pool.cpu};
        sum.cmd = {sum.cmd.wall + r.cmd.wall, sum.cmd.cpu + r.cmd.cpu};
        charsOne += r.cerOne;
        charsPool += r.cerPool;
        charsCmd += r.cerCmd;
        sum.same = sum.same && r.same;
        sum.within = sum.within && r.within;
    }
    const double n = static_cast<double>(rows.size());
    sum.cerOne = charsOne / n;
    sum.cerPool = charsPool / n;
    sum.cerCmd = charsCmd / n;
    return sum;
}

void printSum(const char* label, const std::vector<Row>& rows)
{
    const Row sum = sumOf(rows);
    printRow(label, sum);
    std::printf("  %s: wall pool/cmd %.2f, pool/1w %.2f, 1w/cmd %.2f; CPU pool/cmd %.2f, pool/1w %.2f; "
                "mean CER pool - 1w %+.2f points\n",
                label, sum.pool.wall / sum.cmd.wall, sum.pool.wall / sum.one.wall, sum.one.wall / sum.cmd.wall,
                sum.pool.cpu / sum.cmd.cpu, sum.pool.cpu / sum.one.cpu, 100 * (sum.cerPool - sum.cerOne));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--render")
        return renderPages(argc, argv, argv[2]);

    QCoreApplication app(argc, argv);
    int reps = 1;
    bool timeline = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--timeline")
            timeline = true;
        else
            reps = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir dir;
    if (QProcess::execute(app.applicationFilePath(), {"--render", dir.path()}) != 0) {
        std::fprintf(stderr, "rendering the pages failed\n");
        return 1;
    }
    std::vector<Item> items;
    for (const BenchPage& p : kPages)
        items.push_back({p.name, dir.path() + "/" + p.name + ".png", {}});
    items.push_back({kDocumentName, dir.path() + "/" + kDocumentName + ".tif", {}});
    for (Item& item : items) {
        QFile txt(dir.path() + "/" + item.name + ".txt");
        txt.open(QIODevice::ReadOnly);
        item.expected = QString::fromUtf8(txt.readAll());
    }

    int cfg = 0, ocr = 0, img = 0;
    QElapsedTimer t;
    t.start();
    if (const int rc = Engine_InitializeAdvanced(&cfg, &ocr, &img); rc != 0) {
        std::fprintf(stderr, "Engine_InitializeAdvanced: 0x%X\n", static_cast<unsigned>(rc));
        return 1;
    }
    const int poolSize = Engine_SetWorkerCount(0);
    std::printf("engine start (%d workers, deu + osd each): %.2f s\n", poolSize, t.nsecsElapsed() / 1e9);
    std::printf("1w: library with one worker; pool: library with %d workers; cmd: tesseract command.\n", poolSize);
    std::printf("A single page is shared by the pool's workers: one decides how it lies, one reads it as it lies.\n");
    std::printf("blocks \"same\": the pool's blocks and page facts (turn, flags) equal the one worker's.\n");
    std::printf("Wall seconds depend on what else runs; CPU seconds (all processes involved) less so.\n\n");

    // Passes over all items, each in one mode, so that the pool is not resized for every page.
    std::vector<Row> rows(items.size());
    std::vector<QStringList> oneBlocks(items.size()), poolBlocks(items.size());
    std::vector<QString> oneFacts(items.size()), poolFacts(items.size());
    const QString warmup = items.front().file;
    for (int r = 0; r < reps; ++r) {
        for (int workers : {1, 0}) {
            useWorkers(img, workers, warmup);
            for (std::size_t i = 0; i < items.size(); ++i) {
                QStringList blocks;
                int result = 0;
                QString facts;
                const Cost c = runLibrary(img, items[i].file, blocks, result, &facts);
                Row& row = rows[i];
                (workers == 1 ? oneFacts : poolFacts)[i] = facts;
                (workers == 1 ? row.one : row.pool) = best(workers == 1 ? row.one : row.pool, c);
                (workers == 1 ? oneBlocks : poolBlocks)[i] = blocks;
                row.failed = row.failed || result != 0;
            }
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            QString text;
            const Cost c = runCommand(items[i].file, text);
            rows[i].cmd = best(rows[i].cmd, c);
            rows[i].cerCmd = pagerender::charErrorRate(items[i].expected, text);
        }
    }
    printHeader();
    std::vector<Row> pages;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Row& row = rows[i];
        row.cerOne = pagerender::charErrorRate(items[i].expected, oneBlocks[i].join("\r\n"));
        row.cerPool = pagerender::charErrorRate(items[i].expected, poolBlocks[i].join("\r\n"));
        row.same = oneBlocks[i] == poolBlocks[i] && oneFacts[i] == poolFacts[i];
        row.judge();
        if (i + 1 < items.size()) {
            pages.push_back(row);
            printRow(items[i].name, row);
        }
    }
    printSum("single pages", pages);
    printSum(kDocumentName, {rows.back()});
    const Row single = sumOf(pages), whole = rows.back();
    std::printf("warm workers, wall pool/cmd: single pages %.2f, %s %.2f (one worker/cmd: %.2f, %.2f)\n",
                single.pool.wall / single.cmd.wall, kDocumentName, whole.pool.wall / whole.cmd.wall,
                single.one.wall / single.cmd.wall, whole.one.wall / whole.cmd.wall);
    bool allWithin = true;
    for (const Row& r : rows)
        allWithin = allWithin && r.within;
    std::printf("accuracy: %s (library CER <= %.1f %%, at most %.1f points above the command)\n",
                allWithin ? "every page within bounds" : "SOME PAGE OUTSIDE BOUNDS", 100 * kMaxCer,
                100 * kMaxAboveCommand);

    const QStringList workers = workerPids();
    std::printf("\nrecognition workers under their seccomp filter: %d of %d (a build with "
                "PAGEVOX_BENCH_UNFILTERED_RECOGNITION=ON has none)\n",
                filteredWorkers(workers), static_cast<int>(workers.size()));
    std::printf("peak memory (VmHWM): bench process %.1f MB", peakMb(QString::number(getpid())));
    double poolMb = 0;
    for (const QString& pid : workerPids()) {
        const double mb = peakMb(pid);
        poolMb += mb;
        std::printf(", worker %.1f MB", mb);
    }
    std::printf(", pool %.1f MB\n", poolMb);
    const QString document = items.back().file;
    std::printf("cancel to end of job, %d workers busy on the document: during layout %.0f ms, during recognition %.0f ms\n",
                poolSize, cancelLatencyMs(img, document, poolSize, false),
                cancelLatencyMs(img, document, poolSize, true));
    if (timeline)
        printTimeline(img, document, kDocumentPages, static_cast<int>(std::size(kDocumentPages)));
    Engine_Uninitialize();
    return 0;
}
