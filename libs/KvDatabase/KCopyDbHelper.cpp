#include "KCopyDbHelper.h"
#include "KDatabase.h"
#include "KTableCopy.h"
#include "KWriteTransaction.h"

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
