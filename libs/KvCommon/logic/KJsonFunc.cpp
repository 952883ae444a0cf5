/*
 * Reads a whole file and parses it as JSON, reporting an unreadable file and a malformed text as
 * separate failures.
 */
#include "KJsonFunc.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonParseError>

namespace KJsonFunc {

KResult readFileToJsonDoc(const QString &path, QJsonDocument &doc)
{
    doc = QJsonDocument();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened gets another kind than a missing one, so callers
        // can treat absence as normal.
        return KResult::failure(
            QCoreApplication::translate("KJsonFunc", "Cannot read %1: %2").arg(path, file.errorString()),
            file.exists() ? KResult::Kind::Other : KResult::Kind::NotFound);
    }
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return KResult::failure(QCoreApplication::translate("KJsonFunc", "%1 is not valid JSON (offset %2: %3)")
                                    .arg(path)
                                    .arg(parseError.offset)
                                    .arg(parseError.errorString()));
    }
    // Assigned only after parsing succeeded; the caller's earlier content was already cleared at
    // the start.
    doc = parsed;
    return KResult::success();
}

}
