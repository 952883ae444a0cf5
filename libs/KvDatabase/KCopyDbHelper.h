#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVariant>

class KDatabase;

class KCopyDbHelper
{
    Q_DECLARE_TR_FUNCTIONS(KCopyDbHelper)

public:
    // Creates table in destination and copies every row of the source's table
    // into it, in one transaction: the listed columns in list order, or all
    // columns when the list is empty. On failure nothing is left behind in
    // destination and lastError() says why.
    static bool copyTableContent(KDatabase &source, KDatabase &destination, const QString &table,
                                 const QStringList &columns);
    static QString lastError();

    // Column type of a copy for a value type of the source.
    static QString columnTypeFor(QVariant::Type type);
    // The value as a copy stores it: dates and times as ISO text.
    static QVariant storableValue(const QVariant &value);
};
