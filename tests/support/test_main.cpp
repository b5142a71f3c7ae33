// Test main: a private HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR so that no test touches the
// user's settings or audio server, an offscreen Qt application, then GoogleTest.
#include "test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {
QTemporaryDir* g_root = nullptr;
}

QString testenv::root() { return g_root->path(); }

QString testenv::makeDir(const QString& name)
{
    QString path = g_root->filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

testenv::ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value.toUtf8());
}

testenv::ScopedEnv::~ScopedEnv()
{
    if (had_)
        qputenv(name_.constData(), old_);
    else
        qunsetenv(name_.constData());
}

int main(int argc, char** argv)
{
    QTemporaryDir root(QDir::tempPath() + "/pagevox-test-XXXXXX");
    g_root = &root;
    const QByteArray home = root.path().toUtf8();
    QDir().mkpath(root.path() + "/config");
    QDir().mkpath(root.path() + "/runtime");
    QFile::setPermissions(root.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").constData(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Scanners: only the pnm and test backends, never the machine's own devices.
    QDir().mkpath(root.path() + "/sane");
    QFile dll(root.path() + "/sane/dll.conf");
    if (dll.open(QIODevice::WriteOnly))
        dll.write("pnm\ntest\n");
    dll.close();
    setenv("SANE_CONFIG_DIR", (home + "/sane").constData(), 0);
    // Tests hear nothing unless they ask for a sink themselves.
    setenv("PAGEVOX_AUDIO_SINK", "null", 0);
    setenv("PAGEVOX_AUDIO_PACE", "0", 0);
    // No braille display of the machine's own brltty: a BrlAPI port nobody listens on.
    setenv("BRLAPI_HOST", "127.0.0.1:29999", 0);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
