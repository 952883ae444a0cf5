#pragma once

#include <QString>
#include <QStringList>

class KDatabase;

class KCopyDbHelper
{
public:
    // Creates table in destination and copies every row of the source's table
    // into it, in one transaction: the listed columns in list order, or all
    // columns when the list is empty. On failure nothing is left behind in
    // destination and lastError() says why.
    static bool copyTableContent(KDatabase &source, KDatabase &destination, const QString &table,
                                 const QStringList &columns);
    static QString lastError();
};
