#pragma once

#include "KResult.h"

#include <QString>
#include <QStringList>

class KDatabase;

class KCopyDbHelper
{
public:
    // Creates table in destination and copies every row of the source's table
    // into it, in one transaction: the listed columns in list order, or all
    // columns when the list is empty. Between two SQLite files the rows go
    // over in one statement. On failure nothing is left behind in destination
    // and the result names the table and the reason.
    static KResult copyTableContent(KDatabase &source, KDatabase &destination, const QString &table,
                                    const QStringList &columns);
};
