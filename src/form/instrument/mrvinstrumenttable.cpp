/*
 * Gives both instrument tabs the same six columns and the same way of writing a row. setup fixes
 * the look and the headers once per table, then fillRow or fillUnknownRow writes the texts through
 * setCells, in the order of those headers. Nothing is stored here: the callers own the table,
 * create its rows first and map a selected row back to their own lists.
 */
#include "form/instrument/mrvinstrumenttable.h"

#include "custom/itemdelegate.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

const QString noValue = QStringLiteral("——");
const QString futures = QStringLiteral("期货");

// The row must exist already, since setItem adds none. The table owns each item and deletes the
// one it replaces, so a row can be filled again.
void setCells(QTableWidget *table, int row, const QStringList &texts)
{
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
}

} // namespace

void MRVInstrumentTable::setup(QTableWidget *table, const QString &styleSheet)
{
    static const struct
    {
        const char *title;
        int width;
    } columns[] = {{"交易代码", 100}, {"合约名称", 80}, {"市场", 120}, {"类别", 50}, {"每手数量", 70}, {"最小变动价位", 90}};
    // A view does not own its delegate; the table as parent frees it.
    table->setItemDelegate(new ItemDelegate(table));
    table->setStyleSheet(styleSheet);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The count has to agree with the columns array, the loop below and the text lists of both row
    // fillers.
    table->setColumnCount(6);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < 6; ++i) {
        // The product is cut to whole pixels: at a scale of 1.25 the width 90 gives 112.5 and
        // becomes 112.
        table->setColumnWidth(i, int(columns[i].width * displayScale));
        auto *header = new QTableWidgetItem(QString::fromUtf8(columns[i].title));
        QFont font = header->font();
        font.setBold(true);
        font.setPointSize(10);
        header->setFont(font);
        table->setHorizontalHeaderItem(i, header);
    }
    // Replaces the Fixed mode set above, so the user can drag the column borders.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setHighlightSections(false);
}

void MRVInstrumentTable::fillRow(QTableWidget *table, int row, const MRVInstrumentModel &instrument)
{
    bool exchangeFound = false;
    const QString exchange =
        MRVQuoteExchangeManager::getInstance()->getExchange(instrument.m_exchangeID, &exchangeFound).exchangeName;
    bool productFound = false;
    // The price tick and its number of decimals come from the product, not the instrument, so an
    // unknown product leaves that cell at noValue.
    const MRVProductModel product =
        MRVQuoteProductManager::getInstance()->getProductModel(instrument.m_productID, &productFound);
    setCells(table, row,
             {instrument.m_instrumentID, instrument.m_instrumentName, exchangeFound ? exchange : noValue, futures,
              QString::number(instrument.m_volumeMultiple),
              productFound ? MRVStringUtil::formatDouble(product.m_priceTick, product.m_priceDecimals) : noValue});
}

void MRVInstrumentTable::fillUnknownRow(QTableWidget *table, int row, const QString &instrumentId)
{
    setCells(table, row, {instrumentId, noValue, noValue, futures, noValue, noValue});
}

// selectedItems skips cells without an item, so a selected row that has not been filled yet counts
// as no selection.
int MRVInstrumentTable::lastSelectedRow(QTableWidget *table)
{
    const QList<QTableWidgetItem *> items = table->selectedItems();
    return items.isEmpty() ? -1 : items.last()->row();
}

int MRVInstrumentTable::firstSelectedRow(QTableWidget *table)
{
    const QList<QTableWidgetItem *> items = table->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}
