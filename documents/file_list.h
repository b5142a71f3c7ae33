// The document files a user can open by ear: the readable files directly in the given folders
// (the user's documents and downloads folders), newest first, each announced with its number,
// name and date.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct DocumentFile {
    QString path;
    QString name;
    QDateTime modified;
};

// True when the file name ends in a kind the engine reads: PDF, PNG, JPEG, TIFF, PNM, WebP.
bool IsReadableDocumentName(const QString& fileName);

// The readable files directly in the folders (not in their subfolders; hidden files and
// folders left out), newest first, at most `limit`. A file found in two folders is listed once.
QList<DocumentFile> ListDocumentFiles(const QStringList& folders, int limit = 20);

// The folders the file selection looks in: the user's documents and downloads folders.
QStringList DocumentFolders();

// "Datei Nummer N, NAME, vom DATUM" (DATUM as "3. März 2025"); a file of the same day as
// `now` gets its time ("14:05 Uhr") in place of the date.
QString FileAnnouncement(int number, const DocumentFile& file, const QDateTime& now);
