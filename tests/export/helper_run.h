// Runs the export helper program (bin/pagevox-export) with its input, as the tests of its
// MP3 and its DAISY mode do, and keeps what it answered; and the exporters' request for it.
#pragma once

#include "Exporter.h"

#include <QProcess>
#include <QStringList>

#include <string>

namespace exporttest {

struct HelperRun {
    int exitCode = -1;  // -1: it did not finish in time
    QStringList lines;
};

inline HelperRun runHelper(const QStringList& arguments, const std::string& input)
{
    QProcess helper;
    helper.start(PAGEVOX_EXPORT_HELPER, arguments);
    helper.write(input.data(), qint64(input.size()));
    helper.closeWriteChannel();
    HelperRun run;
    if (!helper.waitForFinished(120000))
        return run;
    run.exitCode = helper.exitCode();
    run.lines = QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// An export of the blocks, all on page 1, with the helper of this build.
inline ExportRequest exportRequest(const QString& folder, const QStringList& blocks, const QDateTime& when)
{
    ExportRequest request;
    request.blocks = blocks;
    request.pages = QVector<int>(blocks.size(), 1);
    request.folder = folder;
    request.helperProgram = PAGEVOX_EXPORT_HELPER;
    request.when = when;
    return request;
}

}  // namespace exporttest
