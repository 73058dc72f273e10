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

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
};

struct OrderDetailData
{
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
// product is unknown). Looked up once per row; an unknown instrument or product is logged.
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

namespace AccountDetailRows {
// Where a new order or trade of an account goes: the top of the account's block of rows, or the
// table's top when the account has none.
template<class Row>
int blockTop(const QList<Row> &rows, qint64 accountId)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).accountId == accountId)
            return i;
    }
    return 0;
}
// Puts one plain text item per cell into the table row.
void writeRow(QTableWidget *table, int row, const QStringList &cells);
} // namespace AccountDetailRows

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

    Record *find(qint64 accountId) const
    {
        for (Record *r : m_records) {
            if (r->account.id == accountId)
                return r;
        }
        return nullptr;
    }

    Record *add(const MRVHttpAccount &account)
    {
        auto *r = new Record;
        r->account = account;
        m_records.append(r);
        return r;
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
        for (int i = m_records.size() - 1; i >= 0; --i) {
            if (!ids.contains(m_records.at(i)->account.id))
                delete m_records.takeAt(i);
        }
    }

    // False when no record has the account's id.
    bool updateAccount(const MRVHttpAccount &account)
    {
        Record *r = find(account.id);
        if (!r)
            return false;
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

private:
    QList<Record *> m_records;
};
