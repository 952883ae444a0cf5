#pragma once

#include <QString>

namespace BenchProducts {

enum class Rows {
    // Codes "P000000" up, every row for sale.
    Plain,
    // Codes of digits with leading zeros ("0000000" up), every second row
    // not for sale, names holding a comma: what an export has to quote and keep.
    Varied,
};

// Writes a new SQLite file at path with table holding rowCount product rows
// as a copy from the master leaves them: declared types, no key.
bool writeTable(const QString &path, const QString &table, int rowCount, Rows rows = Rows::Plain);
}
