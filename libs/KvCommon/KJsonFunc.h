#pragma once

#include <QJsonDocument>
#include <QString>

namespace KJsonFunc {
// Fills doc from the JSON text of the file at path. A file that is missing or
// does not hold valid JSON leaves doc empty; errorText, when given, says why.
bool readFileToJsonDoc(const QString &path, QJsonDocument &doc, QString *errorText = nullptr);
}
