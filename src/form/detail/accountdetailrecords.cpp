/*
 * Three jobs for a detail tab meet here: keeping its copied positions in step with the hub's
 * reports, resolving an instrument id into what a row prints, and writing rows into the table
 * widget. Each record's key is stored in the first item of its row, so a refill can find the
 * chosen records again and a click can be traced back. The pacer works alongside the writers:
 * aboutToChange() has to run before a write, and the viewport's paint events then tell it when the
 * last repaint began.
 */
#include "form/detail/accountdetailrecords.h"

#include "custom/mrvtableselection.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvlogging.h"

#include <QEvent>
#include <QTableWidget>

bool PositionDetailData::applyPositionChange(const QList<MRVInvestorPositionModel> &reported,
                                             MRVTraderDataManager::PositionChangeType kind)
{
    switch (kind) {
    // A whole list is taken as it is, so an empty one clears the kept positions and still counts
    // as a change.
    case MRVTraderDataManager::PositionChangeAll:
    case MRVTraderDataManager::PositionChangeReplaced:
        positions = reported;
        return true;
    case MRVTraderDataManager::PositionChangeAdded:
        if (reported.isEmpty())
            return false;
        positions.append(reported.first());
        return true;
    // Both leave the switch to share the search below, which goes by instrument and side: with A
    // long and A short kept, a removal of A short stops at index 1 and takes out only that entry.
    case MRVTraderDataManager::PositionChangeUpdated:
    case MRVTraderDataManager::PositionChangeRemoved:
        break;
    default:
        return false;
    }
    if (reported.isEmpty())
        return false;
    const MRVInvestorPositionModel &p = reported.first();
    const bool update = kind == MRVTraderDataManager::PositionChangeUpdated;
    int i = 0;
    while (i < positions.size()
           && (positions.at(i).m_instrumentID != p.m_instrumentID || positions.at(i).m_directionType != p.m_directionType))
        ++i;
    if (i == positions.size()) {
        LOG(ERROR) << (update ? QStringLiteral("positionChanged, update.未能找到对应的现有持仓:%1")
                              : QStringLiteral("positionChanged, delete.未能找到对应的现有持仓:%1"))
                          .arg(p.toString());
        return false;
    }
    // A differing sequence is only logged; the hub's report is applied all the same.
    if (positions.at(i).m_sequence != p.m_sequence)
        LOG(ERROR) << (update ? QStringLiteral("positionChanged,修改前后的m_sequence不一致：%1, %2")
                              : QStringLiteral("positionChanged,删除前后的m_sequence不一致：%1, %2"))
                          .arg(p.toString(), positions.at(i).toString());
    if (update)
        positions[i] = p;
    else
        positions.removeAt(i);
    return true;
}

AccountDetailReference AccountDetailReference::lookUp(const QString &instrumentId)
{
    AccountDetailReference ref;
    ref.instrument = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentId, &ref.instrumentKnown);
    if (!ref.instrumentKnown)
        LOG(ERROR) << QStringLiteral("无法获取instrument的基本数据:%1").arg(instrumentId);
    else
        ref.product = MRVQuoteProductManager::getInstance()->getProductModel(ref.instrument.m_productID,
                                                                            &ref.productKnown);
    // Also reached when the instrument was unknown, because productKnown then keeps its initial
    // false; such an id logs two errors. Decimals stay at 3.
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

AccountDetailPaintPacer::AccountDetailPaintPacer(QTableWidget *table)
    : m_table(table)
{
    m_release.setSingleShot(true);
    m_release.setTimerType(Qt::PreciseTimer); // never before the interval ends
    connect(&m_release, &QTimer::timeout, this, &AccountDetailPaintPacer::release);
    // The cells are painted on the viewport, so its paint events, not the table's, time the
    // repaints.
    table->viewport()->installEventFilter(this);
}

// Before the first paint the clock is invalid and the change passes straight through, as it does
// once more than 40 ms have gone by.
void AccountDetailPaintPacer::aboutToChange()
{
    // While the released repaint is still to come, a change joins it.
    if (holding() || m_repaintAsked || !m_sincePaint.isValid() || m_sincePaint.hasExpired(intervalMs))
        return;
    // Updates held off drop the repaint requests of the cells and of the scroll bar that follows
    // the row count; enabling them again repaints the table whole.
    m_table->setUpdatesEnabled(false);
    // Only the rest of the interval is waited for: 15 ms after a paint, the timer runs 25 ms.
    m_release.start(int(intervalMs - m_sincePaint.elapsed()));
}

bool AccountDetailPaintPacer::holding() const
{
    return !m_table->updatesEnabled();
}

bool AccountDetailPaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the viewport paints, so the interval counts from the start
    // of a repaint.
    if (event->type() == QEvent::Paint) {
        m_sincePaint.start();
        m_repaintAsked = false;
    }
    return QObject::eventFilter(watched, event);
}

void AccountDetailPaintPacer::release()
{
    m_table->setUpdatesEnabled(true); // asks for the one repaint of the held changes
    // Stays set until the paint event arrives; without it, a change coming in between could switch
    // updates off again and delay the repaint further.
    m_repaintAsked = true;
}

void AccountDetailRows::writeRow(QTableWidget *table, int row, const QStringList &cells, const QString &key)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        if (c == 0 && !key.isEmpty())
            item->setData(Qt::UserRole, key); // before it is in the table: no change note
        // The table takes ownership of the item and deletes the one it replaces.
        table->setItem(row, c, item);
    }
}

void AccountDetailRows::insertRow(QTableWidget *table, int row, const QStringList &cells, const QString &key)
{
    table->insertRow(row);
    writeRow(table, row, cells, key);
}

void AccountDetailRows::updateRow(QTableWidget *table, int row, const QStringList &cells)
{
    const QSignalBlocker handlers(table); // the program's own change, as a refill's
    for (int c = 0; c < cells.size(); ++c) {
        // Only texts that differ are set, which spares needless repaint requests. setText() leaves
        // the key in the first item untouched.
        QTableWidgetItem *item = table->item(row, c);
        if (!item)
            table->setItem(row, c, new QTableWidgetItem(cells.at(c)));
        else if (item->text() != cells.at(c))
            item->setText(cells.at(c));
    }
}

void AccountDetailRows::refill(QTableWidget *table, int rowCount, const std::function<QStringList(int)> &cellsOfRow,
                               const std::function<QString(int)> &keyOfRow)
{
    const QSignalBlocker handlers(table);
    // The user's choice of rows outlives the refill: its records are chosen again where they are now.
    const MRVTableSelection chosen(table, [table](int row) { return rowKey(table, row); });
    // The selection has to be captured before this point, since the keys it is read from live in
    // the items deleted here.
    table->clearContents();
    table->setRowCount(0);
    table->setRowCount(rowCount);
    // Filled only when something was selected. Should two rows share a key, the later one wins; a
    // key that is gone yields -1.
    QHash<QString, int> rowOfKey;
    for (int k = 0; k < rowCount; ++k) {
        const QString key = keyOfRow ? keyOfRow(k) : QString();
        writeRow(table, k, cellsOfRow(k), key);
        if (!chosen.isEmpty() && !key.isEmpty())
            rowOfKey.insert(key, k);
    }
    chosen.restore(table, [&rowOfKey](const QString &key) { return rowOfKey.value(key, -1); });
}

QString AccountDetailRows::rowKey(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->item(row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}
