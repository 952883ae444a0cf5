#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Workbooks made by the tests themselves.
namespace XlsxFixture {

// An ".xlsx" written with libxlsxwriter by the tool kv_make_xlsx from a
// description (see tests/make_xlsx.cpp).
bool writeWorkbook(const QString &path, const QJsonObject &description);

// An ".xlsx" whose first sheet holds the rows given; an empty text leaves its
// cell empty. With inlineStrings the texts are stored in the cells instead of
// the shared-strings part.
bool writeTextRows(const QString &path, const QList<QStringList> &rows, bool inlineStrings = false);

// A zip file holding the given entries (name, content), for workbooks written by hand.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);

// A part whose content is head, then body repeated times, then tail: it
// unpacks to far more than the zip holds.
struct RepeatedPart
{
    QString name;
    QByteArray head;
    QByteArray body;
    qint64 times;
    QByteArray tail;
};
// A zip file holding the given entries and then the repeated part.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries, const RepeatedPart &repeated);

}
