/*
 * Makes workbook files in two ways: from a JSON description handed to a separate program, or by
 * packing zip entries directly, which allows contents no workbook library would write.
 * writeTextRows() builds a description for writeWorkbook(), and the short writeZip() passes an
 * unnamed repeated part to the long one.
 */
#include "XlsxFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace XlsxFixture {

bool writeWorkbook(const QString &path, const QJsonObject &description)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Removed first, so that a workbook of an earlier run cannot pass for the result when the tool
    // fails.
    QFile::remove(path);
    QTemporaryFile descriptionFile;
    if (!descriptionFile.open())
        return false;
    descriptionFile.write(QJsonDocument(description).toJson(QJsonDocument::Compact));
    // Closing flushes the text for the tool to read. The file itself stays until descriptionFile
    // is destroyed, after the process has ended.
    descriptionFile.close();

    const QString tool = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tools/kv_make_xlsx"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(tool, {path, descriptionFile.fileName()});
    if (!process.waitForFinished(120000)) {
        qWarning("%s did not run", qPrintable(tool));
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool writeTextRows(const QString &path, const QList<QStringList> &rows, bool inlineStrings)
{
    QJsonArray rowArray;
    for (const QStringList &row : rows) {
        QJsonArray cells;
        // The null holds the place of an empty text: "a", "", "b" becomes ["a", null, "b"], and
        // "b" stays in the third column.
        for (const QString &text : row)
            cells.append(text.isEmpty() ? QJsonValue() : QJsonValue(text));
        rowArray.append(cells);
    }
    // In constant-memory mode libxlsxwriter keeps no table of shared strings and writes each text
    // into its cell.
    return writeWorkbook(path, {{"constantMemory", inlineStrings},
                                {"sheets", QJsonArray{QJsonObject{{"rows", rowArray}}}}});
}

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    return writeZip(path, entries, RepeatedPart{QString(), {}, {}, 0, {}});
}

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries, const RepeatedPart &repeated)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = true;
    for (const auto &entry : entries) {
        QuaZipFile file(&zip);
        ok = ok && file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first))
             && file.write(entry.second) == entry.second.size();
        file.close();
    }
    if (!repeated.name.isEmpty()) {
        QuaZipFile file(&zip);
        // The fastest level: repeated text packs well at any level.
        ok = ok && file.open(QIODevice::WriteOnly, QuaZipNewInfo(repeated.name), nullptr, 0, Z_DEFLATED, 1)
             && file.write(repeated.head) == repeated.head.size();
        // Written in blocks, so that the test never holds the whole part.
        const qint64 perBlock = qMax<qint64>(1, (1 << 20) / qMax(1, repeated.body.size()));
        // For a body of 100 bytes perBlock is 1048576 / 100 = 10485, just under 1 MiB. A body
        // above 1 MiB is written once per block, and the inner qMax keeps an empty body from
        // dividing by zero.
        const QByteArray block = repeated.body.repeated(int(perBlock));
        qint64 left = repeated.times;
        while (ok && left > 0) {
            // With times 25000 and perBlock 10485 the chunks hold 10485, 10485 and 4030 bodies.
            const QByteArray chunk = left >= perBlock ? block : repeated.body.repeated(int(left));
            ok = file.write(chunk) == chunk.size();
            left -= qMin(left, perBlock);
        }
        ok = ok && file.write(repeated.tail) == repeated.tail.size();
        file.close();
    }
    zip.close();
    // The zip's directory is written by close(), so the error is read only afterwards.
    return ok && zip.getZipError() == 0;
}

}
