/*
 * Reads a whole file and parses it as JSON, reporting a failed open and a failed parse with
 * separate texts.
 */
#include "KJsonFunc.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonParseError>

namespace KJsonFunc {

bool readFileToJsonDoc(const QString &path, QJsonDocument &doc, QString *errorText)
{
    // Emptied first, so that both failure returns leave no content from an earlier call in the
    // caller's document.
    doc = QJsonDocument();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = QCoreApplication::translate("KJsonFunc", "Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText = QCoreApplication::translate("KJsonFunc", "%1 is not valid JSON (offset %2: %3)")
                             .arg(path)
                             .arg(parseError.offset)
                             .arg(parseError.errorString());
        return false;
    }
    // The caller's document is filled only after parsing succeeded.
    doc = parsed;
    return true;
}

}
