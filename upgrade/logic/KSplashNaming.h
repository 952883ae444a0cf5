#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The splash images of a brand are Splash.jpg, Splash1.jpg, Splash2.jpg, ...
namespace KSplashNaming {

// "Splash.jpg" for 0, else "Splash<number>.jpg".
QString nameOf(int number);

// The first name of the sequence that is not among names.
QString nextFreeName(const QStringList &names);

// The renames that close the gaps of the sequence: for each number from 0 on
// whose name is not stored, the first remaining stored name (in listing
// order) moves there. Names already in the right place stay.
QVector<QPair<QString, QString>> gapClosingRenames(const QStringList &listing);
}
