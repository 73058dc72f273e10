#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QTableWidget;

// A table's selected cells, held by the key of the record each row shows across a refill:
// clearing a table's contents resets its model and silently drops the selection, so a record the
// user chose would be unchosen by the next push. Taken before the refill, restored after it on the
// rows that show the same records, wherever they went; a record that is gone stays unselected.
class MRVTableSelection
{
public:
    // keyOfRow names the record a table row shows; rows without a key (empty) are not held.
    MRVTableSelection(const QTableWidget *table, const std::function<QString(int)> &keyOfRow);

    bool isEmpty() const { return m_cells.isEmpty(); }
    // rowOfKey gives the row showing a key after the refill, -1 when none does.
    void restore(QTableWidget *table, const std::function<int(const QString &)> &rowOfKey) const;

private:
    QList<QPair<QString, int>> m_cells; // key, column; the current cell first
};
