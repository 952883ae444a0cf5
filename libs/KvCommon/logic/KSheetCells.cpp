/*
 * Packs a sheet's texts into one string, with an index ordered by row, then column. Texts may be
 * added in any order. finish() must run before the first cell(), whose binary search needs the
 * sorted index.
 */
#include "KSheetCells.h"

#include <algorithm>

void KSheetCells::add(int row, int column, const QString &text)
{
    if (text.isEmpty() || row < 1 || column < 1)
        return;
    const qint64 key = keyOf(row, column);
    if (!m_entries.isEmpty() && m_entries.constLast().key >= key)
        m_sorted = false;
    m_entries.append({key, static_cast<int>(m_text.size()), static_cast<int>(text.size())});
    m_text.append(text);
    m_lastRow = qMax(m_lastRow, row);
}

void KSheetCells::finish()
{
    if (!m_sorted) {
        // Stable, so that equal keys stay in the order they were added and cell() finds the later
        // text.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry &a, const Entry &b) { return a.key < b.key; });
        m_sorted = true;
    }
    m_entries.squeeze();
    m_text.squeeze();
}

QString KSheetCells::cell(int row, int column) const
{
    const qint64 key = keyOf(row, column);
    // The last of equal keys is the text written last.
    auto found = std::upper_bound(m_entries.cbegin(), m_entries.cend(), key,
                                  [](qint64 wanted, const Entry &entry) { return wanted < entry.key; });
    if (found == m_entries.cbegin() || (found - 1)->key != key)
        return QString();
    --found;
    return m_text.mid(found->offset, found->length);
}
