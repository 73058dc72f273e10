/*
 * Turns selected cells into pairs of record key and column while the old rows still exist, then
 * looks each key up again after the refill and selects the cells found.
 */
#include "custom/mrvtableselection.h"

#include <QItemSelection>
#include <QTableWidget>

MRVTableSelection::MRVTableSelection(const QTableWidget *table, const std::function<QString(int)> &keyOfRow)
{
    const QTableWidgetItem *current = table->currentItem();
    for (const QTableWidgetItem *item : table->selectedItems()) {
        const QString key = keyOfRow(item->row());
        if (key.isEmpty())
            continue;
        if (item == current)
            m_cells.prepend({key, item->column()});
        else
            m_cells.append({key, item->column()});
    }
}

void MRVTableSelection::restore(QTableWidget *table, const std::function<int(const QString &)> &rowOfKey) const
{
    QItemSelection selection;
    QModelIndex current;
    for (const auto &cell : m_cells) {
        const int row = rowOfKey(cell.first);
        if (row < 0 || row >= table->rowCount())
            continue;
        const QModelIndex index = table->model()->index(row, cell.second);
        selection.select(index, index);
        // The first cell still found becomes current, so if the front record is gone the next
        // surviving one takes over.
        if (!current.isValid())
            current = index;
    }
    if (selection.isEmpty())
        return;
    // NoUpdate moves the current index without changing the selection, which the next call adds
    // to.
    table->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::Select);
}
