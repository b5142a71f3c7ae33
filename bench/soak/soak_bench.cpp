// Soak run of the real main window: Ctrl+A chooses SANE's pnm scanner once, then every cycle
// presses Ctrl+N (scan, recognise), types 0 Enter (read the whole page) and Ctrl+S (stop),
// and waits until the voice is idle. Prints, at the start and every few cycles, the program's
// resident and peak memory, its open descriptors and the recognition worker's memory.
//
//   soak_bench [cycles=200] [report-every=25]
//
// Runs with private HOME/XDG directories, a SANE configuration listing only pnm, the null
// audio sink at full speed and Qt offscreen. The pnm backend scans /tmp/input.ppm: the page is
// written through a temporary file and a rename, and written again when something else has
// replaced or removed it (the end-to-end tests use the same file).
#include "main.h"
#include "page_renderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char* const kPnmInput = pagerender::kPnmScannerFile;

struct ProcMem {
    long rssKb = -1;
    long hwmKb = -1;
};

ProcMem memoryOf(const QString& pid)
{
    ProcMem m;
    QFile f("/proc/" + pid + "/status");
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "VmRSS:")
            m.rssKb = parts[1].toLong();
        else if (parts[0] == "VmHWM:")
            m.hwmKb = parts[1].toLong();
    }
    return m;
}

int openDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// The recognition worker: a child of this process named nsocr-worker.
QString workerPid()
{
    const QByteArray self = QByteArray::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        if (close < 0 || !s.contains("(nsocr-worker)"))
            continue;
        const QList<QByteArray> rest = s.mid(close + 2).split(' ');  // state, ppid, ...
        if (rest.size() > 1 && rest[1] == self)
            return pid;
    }
    return {};
}

// Lays the page on the pnm scanner; returns the file's inode, 0 on failure.
ino_t putOnScanner(const QImage& image)
{
    struct stat st {};
    return pagerender::putOnPnmScanner(image) && ::stat(kPnmInput, &st) == 0 ? st.st_ino : 0;
}

ino_t currentInode()
{
    struct stat st {};
    return ::stat(kPnmInput, &st) == 0 ? st.st_ino : 0;
}

void setUpEnvironment(const QTemporaryDir& root)
{
    const QByteArray home = root.path().toUtf8();
    for (const char* sub : {"/config", "/runtime", "/sane"})
        QDir().mkpath(root.path() + sub);
    QFile::setPermissions(root.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile dll(root.path() + "/sane/dll.conf");
    if (dll.open(QIODevice::WriteOnly))
        dll.write("pnm\n");
    dll.close();
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").constData(), 1);
    setenv("SANE_CONFIG_DIR", (home + "/sane").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("PAGEVOX_AUDIO_SINK", "null", 1);
    setenv("PAGEVOX_AUDIO_PACE", "0", 1);
}

void press(TMainFM& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    if (!window.isActiveWindow() && !QTest::qWaitForWindowActive(&window, 2000))
        std::printf("window not active\n");
    QTest::keyClick(window.logView(), key, modifiers);
}

// Answers the next number prompt with the text.
void answerPrompt(TMainFM& window, const QString& answer)
{
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        timer->stop();
        timer->deleteLater();
        prompt->setTextValue(answer);
        prompt->accept();
    });
    timer->start(20);
}

bool waitSpeechDone(TMainFM& window)
{
    TSpVoice* voice = window.voice();
    return QTest::qWaitFor(
        [voice] {
            const TSpVoiceStatus status = voice->Status();
            return status.CurrentStreamNumber == status.LastStreamNumberQueued && voice->WaitUntilDone(0);
        },
        60000);
}

void report(const char* label, int cycle, const TMainFM& window)
{
    const ProcMem self = memoryOf(QString::number(getpid()));
    const QString worker = workerPid();
    const ProcMem w = worker.isEmpty() ? ProcMem{} : memoryOf(worker);
    std::printf("%-6s %5d  %9ld %9ld  %4d  %7s %9ld %9ld  %8lld\n", label, cycle, self.rssKb, self.hwmKb,
                openDescriptors(), worker.isEmpty() ? "-" : worker.toUtf8().constData(), w.rssKb, w.hwmKb,
                static_cast<long long>(window.logView()->document()->characterCount()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;

    QTemporaryDir root(QDir::tempPath() + "/pagevox-soak-XXXXXX");
    if (!root.isValid())
        return 1;
    setUpEnvironment(root);
    QApplication app(argc, argv);

    // Two paragraphs: two blocks, so each cycle announces the block count and reads both.
    const QStringList paragraphs = pagerender::sampleParagraphs().mid(0, 2);
    const pagerender::Page page = pagerender::renderParagraphs(paragraphs);
    ino_t ours = putOnScanner(page.image);
    if (ours == 0) {
        std::fprintf(stderr, "cannot write %s\n", kPnmInput);
        return 1;
    }

    auto window = std::make_unique<TMainFM>(QStringLiteral(PAGEVOX_PROGRAM_FILE));
    QSignalSpy started(window.get(), &TMainFM::startupFinished);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        std::printf("window not active\n");
    if (started.isEmpty() && !started.wait(60000)) {
        std::fprintf(stderr, "start-up did not finish\n");
        return 1;
    }
    if (!started.first().first().toBool()) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(window->logLines().join(" | ")));
        return 1;
    }

    answerPrompt(*window, QStringLiteral("0"));
    press(*window, Qt::Key_A);
    waitSpeechDone(*window);

    std::printf("soak: %d cycles of Ctrl+N, 0 Enter, Ctrl+S; page of %lld blocks\n", cycles,
                static_cast<long long>(page.blocks.size()));
    std::printf("%-6s %5s  %9s %9s  %4s  %7s %9s %9s  %8s\n", "", "cycle", "RSS kB", "HWM kB", "fds", "worker",
                "w RSS kB", "w HWM kB", "log chr");
    report("start", 0, *window);

    int failures = 0;
    int rewrites = 0;
    QElapsedTimer total;
    total.start();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (currentInode() != ours) {
            ours = putOnScanner(page.image);
            ++rewrites;
        }
        press(*window, Qt::Key_N);  // scan and recognise: returns when the command has ended
        if (window->session().textBuffer().isEmpty() || !window->readingMode()) {
            ++failures;
            std::printf("cycle %d: no text; log ends: %s\n", cycle, qPrintable(window->logLines().mid(window->logLines().size() - 3).join(" | ")));
        }
        QTest::keyClicks(window->logView(), QStringLiteral("0"));
        QTest::keyClick(window->logView(), Qt::Key_Return);
        press(*window, Qt::Key_S);
        if (!waitSpeechDone(*window)) {
            ++failures;
            std::printf("cycle %d: speech did not end\n", cycle);
        }
        if (cycle == 1 || cycle % every == 0 || cycle == cycles)
            report(cycle == cycles ? "end" : "", cycle, *window);
    }
    std::printf("%.2f s per cycle, %d failed cycles, page rewritten %d times\n",
                total.nsecsElapsed() / 1e9 / std::max(1, cycles), failures, rewrites);

    window->close();
    window.reset();
    QFile::remove(kPnmInput);
    return failures == 0 ? 0 : 1;
}
