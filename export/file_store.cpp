#include "file_store.h"

#include "durable_file.h"
#include "export_name.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int EnsureFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir() ? 0 : ENOTDIR;
    const QByteArray path = QFile::encodeName(folder);
    // Creates the parents first, so that the errno of the step that fails is the one kept.
    const QString parent = info.absolutePath();
    if (parent != folder && !QFileInfo(parent).exists())
        if (const int error = EnsureFolder(parent))
            return error;
    if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return QFileInfo(folder).isDir() ? 0 : ENOTDIR;
}

QString CreateTempFile(const QString& folder, const QString& suffix, int& error)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.pagevox-XXXXXX") + suffix);
    const int fd = ::mkostemps(name.data(), int(QFile::encodeName(suffix).size()), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return {};
    }
    ::close(fd);
    error = 0;
    return QFile::decodeName(name);
}

int WriteDurably(const QString& path, const QByteArray& bytes)
{
    return audiobook::WriteFileDurably(QFile::encodeName(path).toStdString(),
                                       std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                       audiobook::FileMode::Existing);
}

namespace {

int renameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

NoReplaceRename g_noReplaceRename = &renameNoReplace;

}  // namespace

void SetNoReplaceRenameForTesting(NoReplaceRename rename)
{
    g_noReplaceRename = rename ? rename : &renameNoReplace;
}

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (g_noReplaceRename(source.constData(), target.constData()) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode)) {
        // A folder has no hard links, but mkdir refuses a taken name as well; rename(2)
        // then replaces nothing but the empty folder just made.
        if (::mkdir(target.constData(), 0777) != 0)
            return errno;
        if (::rename(source.constData(), target.constData()) != 0) {
            const int error = errno;
            ::rmdir(target.constData());
            return error;
        }
        return 0;
    }
    // A hard link fails on an existing name just as well.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

namespace {

// QFileInfo::exists follows a link: a link that points nowhere would look free, while
// a rename onto it fails with EEXIST.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool takenForAny(const QDir& dir, const QString& name, const QStringList& extensions)
{
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const QString& extension) { return taken(dir.filePath(name + extension)); });
}

}  // namespace

QString FreeBaseName(const QString& folder, const QString& base, const QStringList& extensions, int limit)
{
    const QDir dir(folder);
    for (int n = 1; n <= limit; ++n) {
        const QString name = NumberedName(base, n);
        if (!takenForAny(dir, name, extensions))
            return name;
    }
    return {};
}

int RenameToFreeName(const QString& from, const QString& folder, const QString& base, const QStringList& extensions,
                     const QString& extension, QString& name, int limit)
{
    const QDir dir(folder);
    // A name taken between the look and the rename is passed over like one taken before.
    for (int n = 1; n <= limit; ++n) {
        name = NumberedName(base, n);
        if (takenForAny(dir, name, extensions))
            continue;
        const int renamed = RenameNoReplace(from, dir.filePath(name + extension));
        if (renamed != EEXIST)
            return renamed;
    }
    name.clear();
    return kNoFreeName;
}

QString SaveErrorReason(int errnoValue)
{
    switch (errnoValue) {
    case kNoFreeName:
        return QStringLiteral("Alle Dateinamen für diesen Text sind schon vergeben.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Der Datenträger ist voll.");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß für den Datenträger.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Der Ordner darf nicht beschrieben werden.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("Statt des Ordners gibt es dort eine Datei.");
    case ENOENT:
        return QStringLiteral("Der Ordner wurde nicht gefunden.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang.");
    case EIO:
        return QStringLiteral("Der Datenträger meldet einen Schreibfehler.");
    default:
        return QStringLiteral("Fehler Nummer %1 des Systems.").arg(errnoValue);
    }
}
