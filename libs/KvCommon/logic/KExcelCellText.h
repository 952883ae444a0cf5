#pragma once

#include <QString>

// Cell texts as a person sees them in a spreadsheet program.
namespace KExcelCellText {

enum class NumberKind { Number, Date, DateTime, Time };

// 12345 reads "12345", 0.5 reads "0.5"; up to 15 significant digits.
QString number(double value);
// A serial day number of the 1900 (or 1904) date system as "yyyy-MM-dd",
// "yyyy-MM-dd hh:mm:ss" or "hh:mm:ss".
QString serialDate(double serial, NumberKind kind, bool date1904);
// What a number format shows: a built-in format id, or a format code of the workbook.
NumberKind kindOfFormat(int builtinId, const QString &formatCode);
QString boolean(bool value);

}
