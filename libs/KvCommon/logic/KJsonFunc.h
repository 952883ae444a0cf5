#pragma once

#include "KResult.h"

#include <QJsonDocument>
#include <QString>

namespace KJsonFunc {
// Fills doc from the JSON text of the file at path. A file that is missing or
// does not hold valid JSON leaves doc empty, and the result says why.
KResult readFileToJsonDoc(const QString &path, QJsonDocument &doc);
}
