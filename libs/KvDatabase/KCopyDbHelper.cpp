#include "KCopyDbHelper.h"
#include "KDatabase.h"
#include "KTableCopy.h"
#include "KWriteTransaction.h"

#include <QDateTime>

QString KCopyDbHelper::columnTypeFor(QVariant::Type type)
{
    switch (type) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return QStringLiteral("INTEGER");
    case QVariant::Double:
        return QStringLiteral("REAL");
    case QVariant::ByteArray:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

QVariant KCopyDbHelper::storableValue(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::DateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QVariant::Date:
        return value.toDate().toString(Qt::ISODate);
    case QVariant::Time:
        return value.toTime().toString(Qt::ISODate);
    default:
        return value;
    }
}

KResult KCopyDbHelper::copyTableContent(KDatabase &source, KDatabase &destination, const QString &table,
                                        const QStringList &columns)
{
    KTableCopy copy(source, destination);
    KWriteTransaction transaction(destination.getSqlDatabase());
    if (!copy.begin(transaction))
        return KResult::failure(KTableCopy::copyStep(), table, transaction.error());
    const KResult copied = copy.copyTable(table, columns);
    if (!copied)
        return copied;
    if (!transaction.commit())
        return KResult::failure(KTableCopy::copyStep(), table, transaction.error());
    return KResult::success();
}
