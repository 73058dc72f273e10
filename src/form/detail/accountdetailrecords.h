#pragma once

#include "manager/mrvtraderdatamanager.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvproductmodel.h"
#include "model/mrvtrademodel.h"
#include "model/mrvtradetypes.h"
#include "util/mrvlogging.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <type_traits>

// What a detail tab keeps of one account: a copy of what the data hub last reported, so that the
// tab rebuilds its rows without reaching into the hub's records.
struct PositionDetailData
{
    MRVHttpAccount account;
    MRVAccountModel funds; // defaults (-1.0) until the first funds report
    MRVTraderStatus status = TraderStatusNotConnected;
    QList<MRVInvestorPositionModel> positions;
    bool selected = false; // the account's check box is on in the account table

    void copyFromHub(const MRVTraderDataManager::TraderData &td)
    {
        status = td.status;
        positions = td.positions;
    }
    // Applies one position report of the hub to the kept list: the whole list, an added position,
    // or an update or removal of the kept position of the report's instrument and side. False when
    // nothing changed (an empty report, a position the tab does not keep, an unknown kind); the
    // disagreements with the hub are logged.
    bool applyPositionChange(const QList<MRVInvestorPositionModel> &reported,
                             MRVTraderDataManager::PositionChangeType kind);
};

struct OrderDetailData
{
    enum OrderErrorEffect { Unchanged, Replaced, Added };

    MRVHttpAccount account;
    MRVTraderStatus status = TraderStatusNotConnected;
    QList<MRVOrderModel> orders; // in the order the tab received them
    bool selected = false;

    void copyFromHub(const MRVTraderDataManager::TraderData &td)
    {
        status = td.status;
        orders = td.orders;
    }
    // Puts the order in place of the kept one with its id, whose value goes to *old (may be null);
    // false when none has the id.
    bool replaceOrder(const MRVOrderModel &order, MRVOrderModel *old = nullptr)
    {
        for (MRVOrderModel &o : orders) {
            if (o.m_orderID == order.m_orderID) {
                if (old)
                    *old = o;
                o = order;
                return true;
            }
        }
        return false;
    }
    // An order error as the hub reports it: an exchange's rejection replaces the kept order (its
    // former value to *old), an exchange check adds it, at the front or the back; a counter's
    // rejection changes nothing. Unknown orders and sources are logged.
    OrderErrorEffect applyOrderError(TradeOrderErrorSourceType source, const MRVOrderModel &order, bool atFront,
                                     MRVOrderModel *old)
    {
        switch (source) {
        case OrderErrorSourceExchangeOrder:
            if (replaceOrder(order, old))
                return Replaced;
            LOG(ERROR) << QStringLiteral(
                              "在orderError/TradeOrderErrorSourceType_OnRtnOrderCancel回调时无法找到对应的order,orderid=%1")
                              .arg(order.m_orderID);
            return Unchanged;
        case OrderErrorSourceCounterOrder:
            return Unchanged;
        case OrderErrorSourceExchangeCheck:
            if (atFront)
                orders.prepend(order);
            else
                orders.append(order);
            return Added;
        default:
            LOG(ERROR) << QStringLiteral("在orderError回调中收到了无法处理的类型，errorType:%1").arg(int(source));
            return Unchanged;
        }
    }
};

struct TradeDetailData
{
    MRVHttpAccount account;
    MRVTraderStatus status = TraderStatusNotConnected;
    QList<MRVTradeModel> trades;
    bool selected = false;

    void copyFromHub(const MRVTraderDataManager::TraderData &td)
    {
        status = td.status;
        trades = td.trades;
    }
};

namespace AccountDetailStatus {
// Logged in or on the way there.
inline bool isOnline(int status)
{
    return status == TraderStatusLoggingIn || status == TraderStatusConfirming || status == TraderStatusConfirmed;
}
// The orders and trades tabs show an account from its confirmation on.
inline bool isListed(int status)
{
    return status == TraderStatusConfirming || status == TraderStatusConfirmed;
}
// States in which the account's trading data is gone.
inline bool dropsData(int status)
{
    return status == TraderStatusNotConnected || status == TraderStatusLoginFailed
           || status == TraderStatusDisconnected || status == TraderStatusConnectionError;
}
} // namespace AccountDetailStatus

// The reference data a detail row's cells need: the product's name and price decimals (3 when the
// product is unknown). Looked up once per row (by the positions tab once per instrument and refill);
// an unknown instrument or product is logged.
struct AccountDetailReference
{
    static constexpr int unknownDecimals = 3;

    bool instrumentKnown = false;
    bool productKnown = false;
    MRVInstrumentModel instrument;
    MRVProductModel product;
    int decimals = unknownDecimals;

    static AccountDetailReference lookUp(const QString &instrumentId);
    QString productName() const;
    QString instrumentCode() const;
};

class QTableWidget;

// Paces a detail table's repaints while its rows keep changing: at most one repaint of its cells and
// scroll bars per interval. A change after a quiet spell is painted at the end of its turn as usual;
// changes within the interval after a repaint share one repaint at its end. A stream of pushes
// changes the rows in nearly every turn of the event loop, and a repaint of the shown cells costs
// about as much as a turn's pushes; no one reads a table faster than a few times a second.
class AccountDetailPaintPacer : public QObject
{
public:
    static constexpr int intervalMs = 40;

    explicit AccountDetailPaintPacer(QTableWidget *table);

    // Call before writing into the table: a repaint the write asks for is then either this turn's
    // or held with the others.
    void aboutToChange();
    // Whether the table's repaints are held until the interval ends.
    bool holding() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QTableWidget *m_table;
    QElapsedTimer m_sincePaint;
    QTimer m_release;
    bool m_repaintAsked = false; // released, the repaint not yet done
};

namespace AccountDetailRows {
// Puts one plain text item per cell into the table row; its first item carries the row's key.
void writeRow(QTableWidget *table, int row, const QStringList &cells, const QString &key = QString());
// Inserts a table row at the index and fills it.
void insertRow(QTableWidget *table, int row, const QStringList &cells, const QString &key = QString());
// Sets the texts of the table row that differ from the cells, in the row's own items.
void updateRow(QTableWidget *table, int row, const QStringList &cells);
// Refills the whole table, its signals held back: a refill is no choice of the user.
void refill(QTableWidget *table, int rowCount, const std::function<QStringList(int)> &cellsOfRow,
            const std::function<QString(int)> &keyOfRow = {});

// A detail tab's rows change at once, its table at the end of the turn: a click handled in between
// hits a table row whose index no longer names the same record. The first item of a table row
// therefore carries the key of the record it shows (empty for none, as the totals row), and a
// user's handler finds its record by that key.
QString rowKey(const QTableWidget *table, int row);
// The index in rows of the record the table row shows; -1 for a row without a key or whose record
// is gone.
template<class Rows, class KeyOf>
int indexOfTableRow(const QTableWidget *table, int tableRow, const Rows &rows, KeyOf keyOf)
{
    if (tableRow < 0)
        return -1;
    const QString key = rowKey(table, tableRow);
    if (key.isEmpty())
        return -1;
    if (tableRow < rows.size() && keyOf(rows.at(tableRow)) == key)
        return tableRow; // the table is up to date
    for (int k = 0; k < rows.size(); ++k) {
        if (keyOf(rows.at(k)) == key)
            return k;
    }
    return -1;
}
} // namespace AccountDetailRows

// The rows of the orders and trades tabs, one per order or trade (Item) of the accounts shown, and
// the table that shows them. The rows change at once. A new item (at the top of its account's block)
// and a changed row go into the table directly, unless a refill is due anyway; a rebuild or a row
// taken out is shown by a refill at the end of the event loop's turn, so that a burst of them costs
// one refill. The table's repaints are paced (AccountDetailPaintPacer).
template<class Row>
class AccountDetailRowTable
{
public:
    using Cells = std::function<QStringList(const Row &)>;
    using Key = std::function<QString(const Row &)>;

    // key names a row's record among the rows (AccountDetailRows::rowKey).
    AccountDetailRowTable(QTableWidget *table, Cells cells, Key key)
        : m_table(table)
        , m_cells(std::move(cells))
        , m_key(std::move(key))
        , m_pacer(table)
    {
        m_refill.setSingleShot(true);
        m_refill.setInterval(0);
        QObject::connect(&m_refill, &QTimer::timeout, &m_refill, [this] { refill(); });
    }

    const QList<Row> &rows() const { return m_rows; }
    // The index in rows() of the record the table row shows, or -1 (AccountDetailRows::indexOfTableRow).
    int indexOfTableRow(int tableRow) const
    {
        return AccountDetailRows::indexOfTableRow(m_table, tableRow, m_rows, m_key);
    }
    int refillCount() const { return m_refills; }
    const AccountDetailPaintPacer &pacer() const { return m_pacer; }

    // Every listed item of the shown accounts, grouped by account in record order.
    template<class Record, class Item, class Admits>
    void rebuild(const QList<Record *> &records, QList<Item> Record::*items, Admits admits)
    {
        QList<Row> rows;
        for (const Record *r : records) {
            if (!r->selected || !AccountDetailStatus::isListed(r->status))
                continue;
            for (const Item &item : r->*items) {
                // A filter may read the account's record as well (its road, say).
                bool admitted = false;
                if constexpr (std::is_invocable_v<Admits, const Item &, const Record &>)
                    admitted = admits(item, *r);
                else
                    admitted = admits(item);
                if (admitted)
                    rows.append({item, r->account.accountName, r->account.id});
            }
        }
        m_rows = std::move(rows);
        m_blocks.clear();
        for (const Row &r : qAsConst(m_rows)) {
            if (m_blocks.isEmpty() || m_blocks.last().accountId != r.accountId)
                m_blocks.append({r.accountId, 0});
            ++m_blocks.last().size;
        }
        m_refill.start();
    }

    void insertAtBlockTop(const Row &row)
    {
        int at = 0;
        int b = findBlock(row.accountId, &at);
        if (b < 0) { // a block of its own at the top
            b = 0;
            m_blocks.prepend({row.accountId, 0});
        }
        ++m_blocks[b].size;
        m_rows.insert(at, row);
        if (!m_refill.isActive()) {
            m_pacer.aboutToChange();
            AccountDetailRows::insertRow(m_table, at, m_cells(row), m_key(row));
        }
    }

    // Puts the row in place of the first row of its account that the predicate picks, or takes that
    // row out when row is null; false when none matches. A replaced row's changed texts are written
    // into its table row at once: a stream of order changes into a long table must not refill it
    // once per turn. A row taken out waits for the turn's refill, which a burst shares.
    template<class Match>
    bool replaceInBlock(qint64 accountId, Match match, const Row *row)
    {
        int start = 0;
        const int b = findBlock(accountId, &start);
        for (int k = start; b >= 0 && k < start + m_blocks.at(b).size; ++k) {
            if (!match(m_rows.at(k)))
                continue;
            if (row) {
                m_rows[k] = *row;
                if (!m_refill.isActive()) {
                    m_pacer.aboutToChange();
                    AccountDetailRows::updateRow(m_table, k, m_cells(*row));
                }
            } else {
                m_rows.removeAt(k);
                if (--m_blocks[b].size == 0)
                    m_blocks.remove(b);
                m_refill.start();
            }
            return true;
        }
        return false;
    }

    void refill()
    {
        m_refill.stop();
        m_pacer.aboutToChange();
        AccountDetailRows::refill(
            m_table, m_rows.size(), [this](int k) { return m_cells(m_rows.at(k)); },
            [this](int k) { return m_key(m_rows.at(k)); });
        ++m_refills;
    }

private:
    // The rows of one account, which follow each other; a push into a long table must find its
    // account's rows without walking them.
    struct Block
    {
        qint64 accountId;
        int size;
    };

    // The index of the account's block and its first row to *start (0 when none); -1 when the
    // account has no rows.
    int findBlock(qint64 accountId, int *start) const
    {
        *start = 0;
        for (int b = 0; b < m_blocks.size(); ++b) {
            if (m_blocks.at(b).accountId == accountId)
                return b;
            *start += m_blocks.at(b).size;
        }
        *start = 0;
        return -1;
    }

    QTableWidget *m_table;
    Cells m_cells;
    Key m_key;
    QList<Row> m_rows;
    QVector<Block> m_blocks; // of m_rows, in the same order
    QTimer m_refill;
    int m_refills = 0;
    AccountDetailPaintPacer m_pacer;
};

// A detail tab's per-account records, one per account the tab has heard of, in the order they were
// added; the tab owns them through this list. The account list, account edits and the account
// table's check boxes change them here; the listener calls change their data in the tab.
template<class Record>
class AccountDetailRecords
{
public:
    AccountDetailRecords() = default;
    AccountDetailRecords(const AccountDetailRecords &) = delete;
    AccountDetailRecords &operator=(const AccountDetailRecords &) = delete;
    ~AccountDetailRecords() { qDeleteAll(m_records); }

    const QList<Record *> &all() const { return m_records; }

    // The first record of the account; a push reaches it without walking the list.
    Record *find(qint64 accountId) const { return m_index.value(accountId, nullptr); }

    Record *add(const MRVHttpAccount &account)
    {
        auto *r = new Record;
        r->account = account;
        m_records.append(r);
        if (!m_index.contains(account.id))
            m_index.insert(account.id, r);
        return r;
    }

    // The record of an account a listener call names, made when the tab had none: for a tab that
    // keeps records only from an account's first call on.
    Record *findOrAdd(const MRVHttpAccount &account)
    {
        if (Record *r = find(account.id))
            return r;
        return add(account);
    }

    // The record of an account a listener call names; one is made when the tab had none, which
    // should not happen and is logged with the record kind's name.
    Record *findOrAddReported(const MRVHttpAccount &account, const char *kind)
    {
        if (Record *r = find(account.id))
            return r;
        LOG(ERROR) << QStringLiteral("无法查找到对用的%1:%2 增加对应数据对象。BUG？")
                          .arg(QLatin1String(kind), account.toString());
        return add(account);
    }

    // A new record that takes the account's status from the hub, when the hub knows the account.
    Record *addWithHubStatus(const MRVHttpAccount &account)
    {
        Record *r = add(account);
        if (const auto *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id))
            r->status = td->status;
        return r;
    }

    // The hub's whole account list: records for new accounts, none left for accounts that are gone.
    void syncAccountList(const QList<MRVHttpAccount> &accounts)
    {
        QSet<qint64> ids;
        for (const MRVHttpAccount &a : accounts) {
            ids.insert(a.id);
            if (!find(a.id))
                addWithHubStatus(a);
        }
        bool removed = false;
        for (int i = m_records.size() - 1; i >= 0; --i) {
            if (!ids.contains(m_records.at(i)->account.id)) {
                delete m_records.takeAt(i);
                removed = true;
            }
        }
        if (removed)
            reindex();
    }

    // An edited account; false (and logged) when no record has its id.
    bool updateAccount(const MRVHttpAccount &account)
    {
        Record *r = find(account.id);
        if (!r) {
            LOG(ERROR) << QStringLiteral("accountUpdatedSlot, 未能找到对应的账户数据:%1").arg(account.toString());
            return false;
        }
        r->account = account;
        return true;
    }

    // The accounts checked in the account table. An account without a record gets one with the
    // hub's status and data; newRecord is told of each such record.
    template<class OnNew>
    void select(const QList<MRVHttpAccount> &accounts, OnNew newRecord)
    {
        for (Record *r : m_records)
            r->selected = false;
        for (const MRVHttpAccount &a : accounts) {
            Record *r = find(a.id);
            if (!r) {
                r = add(a);
                if (const auto *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id))
                    r->copyFromHub(*td);
                newRecord(r);
            }
            r->selected = true;
        }
    }
    void select(const QList<MRVHttpAccount> &accounts)
    {
        select(accounts, [](Record *) {});
    }
    // select(), telling whether a confirmed account came into or left the selection, the change a
    // position table must be rebuilt for.
    bool selectChangesConfirmed(const QList<MRVHttpAccount> &accounts)
    {
        QSet<qint64> ids;
        for (const MRVHttpAccount &a : accounts)
            ids.insert(a.id);
        bool changed = false;
        for (const Record *r : m_records)
            changed = changed || (r->status == TraderStatusConfirmed && r->selected != ids.contains(r->account.id));
        select(accounts, [&changed](Record *r) { changed = changed || r->status == TraderStatusConfirmed; });
        return changed;
    }

private:
    void reindex()
    {
        m_index.clear();
        for (Record *r : qAsConst(m_records)) {
            if (!m_index.contains(r->account.id))
                m_index.insert(r->account.id, r);
        }
    }

    QList<Record *> m_records;
    QHash<qint64, Record *> m_index; // account id -> its first record
};
