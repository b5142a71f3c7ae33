#include "file_store.h"

#include "export_name.h"

#include <QDir>
#include <QFileInfo>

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n >= 0)
            done += n;
        else if (errno != EINTR)
            error = errno;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // No RENAME_NOREPLACE here: a hard link fails on an existing name just as well.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

QString FreeBaseName(const QString& folder, const QString& base, const QStringList& extensions)
{
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString name = NumberedName(base, n);
        bool taken = false;
        for (const QString& extension : extensions)
            taken = taken || QFileInfo::exists(dir.filePath(name + extension));
        if (!taken)
            return name;
    }
}

QString SaveErrorReason(int errnoValue)
{
    switch (errnoValue) {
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
