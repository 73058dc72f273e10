/*
 * Maps an account and custom number to a table row, stamped with the sequencer's trading day. An
 * entry from another day counts as absent, yet it stays stored until it is overwritten or removed.
 */
#include "util/mrvorderrowindex.h"

#include "util/mrvcustomnosequencer.h"

bool MRVOrderRowIndex::insert(const QString &accountId, int customNo, int row)
{
    const QDate today = MRVCustomNoSequencer::instance()->tradingDay();
    // A new key gets row -1 here and so passes the check below.
    Entry &entry = m_rows[qMakePair(accountId, customNo)];
    if (entry.row >= 0 && (entry.tradingDay == today || entry.tradingDay.isNull()))
        return false;
    entry = Entry{row, today};
    return true;
}

void MRVOrderRowIndex::keep(const QString &accountId, int customNo, int row)
{
    m_rows.insert(qMakePair(accountId, customNo), Entry{row, QDate()});
}

int MRVOrderRowIndex::find(const QString &accountId, int customNo) const
{
    const auto it = m_rows.constFind(qMakePair(accountId, customNo));
    if (it == m_rows.cend()
        || (!it->tradingDay.isNull() && it->tradingDay != MRVCustomNoSequencer::instance()->tradingDay()))
        return -1;
    return it->row;
}

void MRVOrderRowIndex::removeRow(int row)
{
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->row == row) {
            it = m_rows.erase(it);
            continue;
        }
        // Removing row 2 turns row 3 into 2 and leaves row 1.
        if (it->row > row)
            --it->row;
        ++it;
    }
}
