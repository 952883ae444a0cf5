#pragma once

#include <QString>
#include <QStringList>

// Version numbers are decimal numbers written as text: digits with an
// optional fractional part, such as "1" or "1.24".
namespace KVersionNumber {

// Whether the text is a version number. "inf", "nan", " 2.5", "1e3", "-1",
// "1." and "" are not.
bool isValid(const QString &version);

// The text as a number; a text that is not a version number reads as 0.
double value(const QString &version);

// One unit more in the last decimal place, at least 0.1:
// 1.23 -> 1.24, 1.29 -> 1.3, 2 -> 2.1, 12 -> 12.01. Empty for an empty text.
QString proposeNext(const QString &current);

// The version number among versions with the highest value, as written;
// texts that are not version numbers are passed over. Empty when none is one.
QString highest(const QStringList &versions);

// The version as it appears in a package name: "." -> "_", "Unknown" when empty.
QString tag(const QString &version);
}
