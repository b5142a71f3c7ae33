// The installed program: cmake --install into a staging prefix gives the layout a Linux
// desktop expects, and the command P/bin/pagevox (a symlink) starts the program with the
// engine beside its real file, which then speaks the welcome, word for word as the voice
// speaks it here; without its engine it says so instead and ends. The Debian package holds
// the same layout and its program does the same.
#include "test_env.h"

#include "TSpVoice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {

const QString kAppId = QStringLiteral(PAGEVOX_APP_ID);
const QStringList kWelcome = {"Willkommen zu Velbrooks Scans vorlesen, Version 1.3",
                              "Drücken Sie STRG + H um eine Hilfe zu hören."};
const QStringList kNoEngine = {"Fehler, die OCR.DLL konnte nicht geladen werden. Abbruch!"};
constexpr int kWavHeader = 44;

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// Installs the build tree into a fresh prefix and returns the prefix.
QString installedPrefix()
{
    const QString prefix = testenv::makeDir("staging") + "/usr";
    const ToolRun r = run(PAGEVOX_CMAKE, {"--install", PAGEVOX_BUILD_DIR, "--prefix", prefix});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    return prefix;
}

// The keys of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QString group;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith('['))
            group = line;
        else if (group == "[Desktop Entry]" && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return keys;
}

// The 16-bit samples of a WAV file as written by the wav sink (44-byte header).
QByteArray wavData(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().mid(kWavHeader) : QByteArray();
}

// What the voice records for these sentences, each spoken as a stream of its own. The
// samples equal the program's only when both are the first speech of their process:
// espeak-ng carries state from one text to the next within a process.
QByteArray spoken(const QStringList& sentences)
{
    const QString wav = testenv::makeDir("reference") + "/speech.wav";
    qputenv("PAGEVOX_AUDIO_SINK", "wav");
    qputenv("PAGEVOX_AUDIO_WAV", wav.toUtf8());
    {
        TSpVoice voice;
        for (const QString& s : sentences)
            voice.Speak(s, TSpVoice::SVSFlagsAsync);
        EXPECT_TRUE(voice.WaitUntilDone(60000));
    }
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    return wavData(wav);
}

// Builds the Debian package into a fresh folder and returns its path.
QString debianPackage()
{
    const QString dir = testenv::makeDir("deb");
    const ToolRun r = run(PAGEVOX_CPACK, {"-G", "DEB", "-B", dir, "--config", PAGEVOX_BUILD_DIR "/CPackConfig.cmake"});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QStringList debs = QDir(dir).entryList({"pagevox_*.deb"}, QDir::Files);
    EXPECT_EQ(debs.size(), 1) << r.output.toStdString();
    return debs.isEmpty() ? QString() : dir + "/" + debs.first();
}

class InstalledProgram : public ::testing::Test {
protected:
    // Starts prefix/bin/pagevox with speech recorded to a WAV file, offscreen, with private
    // settings and no scanners. It runs until it has recorded `expected` bytes of speech and
    // `settleMs` more (in case more follows, or for the program to end), or until it ends by
    // itself; then it is terminated. Returns the recorded speech.
    QByteArray startAndListen(const QString& prefix, qsizetype expected, bool* endedByItself, int settleMs = 1000)
    {
        const QString dir = testenv::makeDir("run");
        const QString wav = dir + "/speech.wav";
        QDir().mkpath(dir + "/home/config");
        QDir().mkpath(dir + "/runtime");
        QFile::setPermissions(dir + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(dir + "/sane");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PAGEVOX_AUDIO_SINK", "wav");
        env.insert("PAGEVOX_AUDIO_WAV", wav);
        env.insert("PAGEVOX_AUDIO_PACE", "0");
        env.insert("HOME", dir + "/home");
        env.insert("XDG_CONFIG_HOME", dir + "/home/config");
        env.insert("XDG_RUNTIME_DIR", dir + "/runtime");
        env.insert("SANE_CONFIG_DIR", dir + "/sane");

        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.setWorkingDirectory(dir);
        p.start(prefix + "/bin/pagevox", {});
        EXPECT_TRUE(p.waitForStarted(10000));

        QElapsedTimer clock;
        clock.start();
        while (p.state() == QProcess::Running && QFileInfo(wav).size() - kWavHeader < expected &&
               clock.elapsed() < 120000)
            p.waitForFinished(50);
        p.waitForFinished(settleMs);
        *endedByItself = p.state() == QProcess::NotRunning;
        if (!*endedByItself) {
            p.terminate();
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
        return wavData(wav);
    }
};

// The files under the prefix: program, engine, command, desktop entry, metainfo and icon.
void expectLayout(const QString& prefix)
{
    const QString program = prefix + "/lib/pagevox/pagevox";

    struct Expected {
        QString path;
        bool executable;
    };
    const Expected files[] = {
        {"lib/pagevox/pagevox", true},
        {"lib/pagevox/bin/libnsocr.so", false},
        {"lib/pagevox/bin/nsocr-worker", true},
        {"lib/pagevox/bin/pagevox-export", true},
        {"share/applications/" + kAppId + ".desktop", false},
        {"share/metainfo/" + kAppId + ".metainfo.xml", false},
        {"share/icons/hicolor/scalable/apps/pagevox.svg", false},
    };
    for (const Expected& e : files) {
        const QFileInfo info(prefix + "/" + e.path);
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << e.path.toStdString();
        EXPECT_EQ(info.isExecutable(), e.executable) << e.path.toStdString();
        EXPECT_TRUE(info.permissions() & QFileDevice::ReadOther) << e.path.toStdString();
    }

    // The command is a relative symlink, so the tree can move as a whole.
    const QFileInfo command(prefix + "/bin/pagevox");
    EXPECT_TRUE(command.isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(command.filePath()), QFileInfo(program).canonicalFilePath());
    char target[256] = {};
    const ssize_t n = ::readlink(QFile::encodeName(command.filePath()).constData(), target, sizeof target - 1);
    EXPECT_EQ(QString::fromUtf8(target, n < 0 ? 0 : int(n)), "../lib/pagevox/pagevox");

    // Nothing installed looks into the build tree (or anywhere else) for libraries.
    for (const QString& elf : {program, prefix + "/lib/pagevox/bin/libnsocr.so", prefix + "/lib/pagevox/bin/nsocr-worker",
                                 prefix + "/lib/pagevox/bin/pagevox-export"}) {
        const ToolRun r = run("readelf", {"--dynamic", elf});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_FALSE(r.output.contains("RPATH") || r.output.contains("RUNPATH")) << r.output.toStdString();
    }

    const auto entry = desktopEntry(prefix + "/share/applications/" + kAppId + ".desktop");
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Pagevox");
    EXPECT_EQ(entry.value("Comment[de]"), "Seiten scannen und vorlesen lassen");
    // A file manager's "Open with" hands the chosen file to the program.
    EXPECT_EQ(entry.value("Exec"), "pagevox %f");
    for (const char* type : {"application/pdf", "image/png", "image/jpeg", "image/tiff", "image/webp", "image/x-portable-anymap",
                             "application/epub+zip", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                             "application/vnd.oasis.opendocument.text", "application/rtf", "text/html", "text/plain"})
        EXPECT_TRUE(entry.value("MimeType").split(';').contains(type)) << type;
    EXPECT_EQ(entry.value("Icon"), "pagevox");
    EXPECT_TRUE(entry.value("Categories").split(';').contains("Accessibility"));
    const ToolRun desktopCheck = run("desktop-file-validate", {prefix + "/share/applications/" + kAppId + ".desktop"});
    EXPECT_EQ(desktopCheck.exitCode, 0) << desktopCheck.output.toStdString();
    // Hints are fine: Accessibility and Scanning each want a main category of their own.
    EXPECT_FALSE(desktopCheck.output.contains("error:") || desktopCheck.output.contains("warning:"))
        << desktopCheck.output.toStdString();

    QFile metainfo(prefix + "/share/metainfo/" + kAppId + ".metainfo.xml");
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QHash<QString, QString> fields;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && (xml.name() == u"id" || xml.name() == u"launchable"))
            fields.insert(xml.name().toString(), xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(fields.value("id"), kAppId);
    EXPECT_EQ(fields.value("launchable"), kAppId + ".desktop");
    const ToolRun metainfoCheck = run("appstreamcli", {"validate", "--no-net", metainfo.fileName()});
    EXPECT_EQ(metainfoCheck.exitCode, 0) << metainfoCheck.output.toStdString();

    QFile icon(prefix + "/share/icons/hicolor/scalable/apps/pagevox.svg");
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    ASSERT_TRUE(svg.readNextStartElement());
    EXPECT_EQ(svg.name(), u"svg");
    while (!svg.atEnd())
        svg.readNext();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
}

TEST_F(InstalledProgram, LaysOutProgramEngineCommandDesktopEntryMetainfoAndIcon)
{
    expectLayout(installedPrefix());
}

TEST_F(InstalledProgram, CommandStartsTheEngineBesideTheRealFileAndSpeaksTheWelcome)
{
    const QByteArray welcome = spoken(kWelcome);
    const QByteArray error = spoken(kNoEngine);
    ASSERT_GT(welcome.size(), 22050 * 2 * 3);  // two sentences: more than 3 s at 22 kHz
    ASSERT_NE(welcome.size(), error.size());

    const QString prefix = installedPrefix();
    bool ended = false;
    const QByteArray heard = startAndListen(prefix, welcome.size(), &ended);
    EXPECT_FALSE(ended) << "the program ended after start-up";
    EXPECT_EQ(heard.size(), welcome.size());
    EXPECT_TRUE(heard == welcome) << "the program said something else than the welcome";
}

TEST_F(InstalledProgram, WithoutItsEngineItSaysSoAndEnds)
{
    const QByteArray error = spoken(kNoEngine);
    const QString prefix = installedPrefix();
    ASSERT_TRUE(QFile::remove(prefix + "/lib/pagevox/bin/libnsocr.so"));
    bool ended = false;
    const QByteArray heard = startAndListen(prefix, error.size(), &ended, 15000);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(heard == error) << "recorded " << heard.size() << " bytes, the error sentence is " << error.size();
}

TEST_F(InstalledProgram, DebianPackageDependsOnRealPackagesAndItsProgramSpeaksTheWelcome)
{
    const QString deb = debianPackage();
    ASSERT_FALSE(deb.isEmpty());

    const ToolRun fields =
        run("dpkg-deb", {"--field", deb, "Package", "Maintainer", "Homepage", "Depends", "Recommends", "Suggests"});
    ASSERT_EQ(fields.exitCode, 0) << fields.output.toStdString();
    EXPECT_TRUE(fields.output.contains("Package: pagevox\n"));
    EXPECT_TRUE(fields.output.contains("Maintainer: Velbrook <pagevox@velbrook.example>"));
    EXPECT_TRUE(fields.output.contains("Homepage: https://www.velbrook.example/"));
    // The package names of one control field, without versions or alternatives' bars.
    const auto field = [&](const char* name) {
        const QString line = fields.output.section(QLatin1String("\n") + name + ": ", 1).section('\n', 0, 0);
        QStringList packages;
        for (const QString& dep : line.split(','))
            packages << dep.trimmed().section(' ', 0, 0);
        return packages;
    };
    const QStringList names = field("Depends");
    const QString depends = names.join(", ");
    for (const char* needed : {"libqt6widgets6", "libqt6gui6", "libtesseract5", "tesseract-ocr-deu",
                               "tesseract-ocr-osd", "libsane1", "libespeak-ng1", "espeak-ng-data", "libpulse0",
                               "hunspell-de-de", "libtag1v5", "liblouis-data"})
        EXPECT_TRUE(names.contains(needed)) << needed << " missing from " << depends.toStdString();
    // Network and driverless scanners are found through these, a braille display through brltty;
    // the speech server is optional.
    for (const char* recommended : {"sane-airscan", "ipp-usb", "brltty"})
        EXPECT_TRUE(field("Recommends").contains(recommended)) << recommended;
    EXPECT_TRUE(field("Suggests").contains("speech-dispatcher"));
    // The program runs here, so every package it depends on is one this system has installed.
    for (const QString& name : names) {
        const ToolRun status = run("dpkg-query", {"--show", "--showformat=${Status}", name});
        EXPECT_EQ(status.output, "install ok installed") << name.toStdString();
    }

    // Unpacked into a scratch root, it holds the installed layout and its program runs.
    const QString root = testenv::makeDir("deb-root");
    const ToolRun unpack = run("dpkg-deb", {"--extract", deb, root});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();
    expectLayout(root + "/usr");
    const QByteArray welcome = spoken(kWelcome);
    bool ended = false;
    const QByteArray heard = startAndListen(root + "/usr", welcome.size(), &ended);
    EXPECT_FALSE(ended) << "the program ended after start-up";
    EXPECT_TRUE(heard == welcome) << "recorded " << heard.size() << " bytes, the welcome is " << welcome.size();
}

}  // namespace
