/*
 * Copies one table between two databases as a unit: rows are written only after the destination's
 * transaction has begun, and success is reported only once the commit has gone through.
 */
#include "KCopyDbHelper.h"
#include "KDatabase.h"
#include "KTableCopy.h"
#include "KWriteTransaction.h"

KResult KCopyDbHelper::copyTableContent(KDatabase &source, KDatabase &destination, const QString &table,
                                        const QStringList &columns)
{
    KTableCopy copy(source, destination);
    KWriteTransaction transaction(destination.getSqlDatabase());
    const KResult begun = copy.begin(transaction);
    if (!begun)
        return KResult::failure(KTableCopy::copyStep(), table, begun.reason);
    const KResult copied = copy.copyTable(table, columns);
    // Passed on unchanged, while failures of begin and commit are wrapped with the step and table.
    if (!copied)
        return copied;
    const KResult committed = transaction.commit();
    if (!committed)
        return KResult::failure(KTableCopy::copyStep(), table, committed.reason);
    return KResult::success();
}
