/*
 * Resolves an instrument id to the reference data a detail row shows, and writes rows of text
 * cells into a table widget. The lookup goes from instrument to product, since the product id
 * comes from the instrument. Names fall back to "--" when a lookup failed.
 */
#include "form/accountdetailrecords.h"

#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvlogging.h"

#include <QTableWidget>

AccountDetailReference AccountDetailReference::lookUp(const QString &instrumentId)
{
    AccountDetailReference ref;
    ref.instrument = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentId, &ref.instrumentKnown);
    // Without an instrument the product lookup is skipped and productKnown stays false, so one
    // unknown instrument logs both errors and keeps 3 decimals.
    if (!ref.instrumentKnown)
        LOG(ERROR) << QStringLiteral("无法获取instrument的基本数据:%1").arg(instrumentId);
    else
        ref.product = MRVQuoteProductManager::getInstance()->getProductModel(ref.instrument.m_productID,
                                                                            &ref.productKnown);
    if (!ref.productKnown) {
        // An unknown instrument has no product id to name.
        LOG(ERROR) << QStringLiteral("无法获取product的基本数据:%1").arg(ref.instrument.m_productID);
        ref.product = MRVProductModel();
    } else {
        ref.decimals = ref.product.m_priceDecimals;
    }
    return ref;
}

QString AccountDetailReference::productName() const
{
    return productKnown ? product.m_productName : QStringLiteral("--");
}

QString AccountDetailReference::instrumentCode() const
{
    return instrumentKnown ? instrument.m_instrumentID : QStringLiteral("--");
}

void AccountDetailRows::writeRow(QTableWidget *table, int row, const QStringList &cells)
{
    // setItem does not create rows, so the row must exist already; the table takes ownership of
    // each item.
    for (int c = 0; c < cells.size(); ++c)
        table->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

void AccountDetailRows::insertRow(QTableWidget *table, int row, const QStringList &cells)
{
    table->insertRow(row);
    writeRow(table, row, cells);
}

void AccountDetailRows::refill(QTableWidget *table, int rowCount, const std::function<QStringList(int)> &cellsOfRow)
{
    // Silences the table's own signals until the function returns, so handlers never see a
    // half-filled table.
    const QSignalBlocker handlers(table);
    table->clearContents();
    table->setRowCount(0);
    table->setRowCount(rowCount);
    for (int k = 0; k < rowCount; ++k)
        writeRow(table, k, cellsOfRow(k));
}
