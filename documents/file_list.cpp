#include "file_list.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

bool IsReadableDocumentName(const QString& fileName)
{
    static const QStringList suffixes = {
        QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("jpe"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("pnm"),
        QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("ppm"), QStringLiteral("webp"),
        // Files without printed pages: e-books, office files, web pages and plain text.
        QStringLiteral("epub"), QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("rtf"),
        QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xhtml"), QStringLiteral("txt"),
    };
    return suffixes.contains(QFileInfo(fileName).suffix().toLower());
}

QList<DocumentFile> ListDocumentFiles(const QStringList& folders, int limit)
{
    QList<DocumentFile> files;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            const QString canonical = entry.canonicalFilePath();
            if (!IsReadableDocumentName(entry.fileName()) || canonical.isEmpty() || seen.contains(canonical))
                continue;
            seen.insert(canonical);
            files.append({entry.absoluteFilePath(), entry.fileName(), entry.lastModified()});
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const DocumentFile& a, const DocumentFile& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name < b.name;
    });
    if (files.size() > limit)
        files.resize(std::max(limit, 0));
    return files;
}

QStringList DocumentFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)};
}

QString FileAnnouncement(int number, const DocumentFile& file, const QDateTime& now)
{
    const QDateTime local = file.modified.toLocalTime();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString when = local.date() == now.toLocalTime().date()
                             ? QStringLiteral("%1 Uhr").arg(german.toString(local.time(), QStringLiteral("H:mm")))
                             : german.toString(local.date(), QStringLiteral("d. MMMM yyyy"));
    return QStringLiteral("Datei Nummer %1, %2, vom %3").arg(QString::number(number), file.name, when);
}
