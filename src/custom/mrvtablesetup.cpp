/*
 * Configures a table widget and recolours single rows of it. setUp fixes the columns, their widths
 * and the way cells are selected, and paintRow later works on the items a row holds, so those have
 * to exist before a row is painted. Designed widths pass through scaledWidth on their way into the
 * header.
 */
#include "custom/mrvtablesetup.h"

#include "custom/itemdelegate.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"

#include <QHeaderView>
#include <QTableWidget>

int MRVTableSetup::scaledWidth(int pixels)
{
    // The cast drops the fraction: 75 pixels at a scale of 1.5 give 112.5 and so 112.
    return static_cast<int>(pixels * displayScale);
}

void MRVTableSetup::setUp(QTableWidget *table, const QVector<MRVTableColumn> &columns, QHeaderView *header)
{
    auto *delegate = new ItemDelegate(table);
    delegate->setUseBackgroundAsHighlight(true);
    table->setItemDelegate(delegate);

    table->setColumnCount(columns.size());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setHidden(true);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // This has to come before the loop: resize modes and column widths are kept by the header and
    // would go with the replaced one.
    if (header)
        table->setHorizontalHeader(header);

    QFont headerFont = table->font();
    headerFont.setBold(true);
    headerFont.setPointSize(10);
    for (int c = 0; c < columns.size(); ++c) {
        auto *item = new QTableWidgetItem(columns[c].header);
        item->setFont(headerFont);
        table->setHorizontalHeaderItem(c, item);
        table->horizontalHeader()->setSectionResizeMode(c, columns[c].fixed ? QHeaderView::Fixed
                                                                            : QHeaderView::Interactive);
        table->setColumnWidth(c, scaledWidth(columns[c].width));
    }

    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setHighlightSections(false);
}

void MRVTableSetup::paintRow(QTableWidget *table, int row, const QColor &colour, const QList<int> &skipColumns)
{
    const QBrush brush(colour);
    for (int c = 0; c < table->columnCount(); ++c) {
        if (skipColumns.contains(c))
            continue;
        // A negative row counts as having no items, so each column not skipped is logged and
        // nothing is painted.
        QTableWidgetItem *item = row >= 0 ? table->item(row, c) : nullptr;
        if (!item) {
            LOG(ERROR) << QStringLiteral("无法设置该cell的背景色:(%1, %2)").arg(row).arg(c);
            continue;
        }
        item->setBackground(brush);
    }
}
