#pragma once

#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/loctrademodel.h"
#include "model/loctradingaccountmodel.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttpratio.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"
#include "model/mrvtradetypes.h"
#include "service/mrvordergroupmanager.h"
#include "service/mrvwriteledger.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <functional>

class ITraderDataSingleAccountListener;

// The data hub: one record per account of the logged-in user, fed by both trading roads and
// reported to the registered account listeners. Lives on the GUI thread; every operation and slot
// runs there, except the snapshot reads, which any thread may make.
class MRVTraderDataManager : public QObject
{
    Q_OBJECT
public:
    enum AccountChangeType : int {
        AccountChangeInit = 0,   // funds right after the account's login
        AccountChangeUpdate = 1, // later funds
        AccountChangeReplay = 2  // stored funds replayed to a new listener
    };
    enum PositionChangeType : int {
        PositionChangeAll = 0,     // initial list or replay: the stored list
        PositionChangeAdded = 1,   // the new positions
        PositionChangeUpdated = 2, // the changed position
        PositionChangeRemoved = 3, // the removed position
        PositionChangeReplaced = 4 // the stored list, replaced as a whole
    };
    enum OrderChangeType : int {
        OrderChangeAll = 0,
        OrderChangeAdded = 1,
        OrderChangeUpdated = 2
    };
    enum TradeChangeType : int {
        TradeChangeAll = 0,
        TradeChangeAdded = 1
    };

    struct TraderData
    {
        QString id; // the account id in decimal, the trader id of both roads
        MRVTraderStatus status = TraderStatusNotConnected;
        MRVHttpAccount account;
        MRVAccountModel funds;
        QList<MRVInvestorPositionModel> positions;
        QList<MRVOrderModel> orders; // newest first
        // orders holds the peer's whole list of this session (its order list has arrived): an
        // order it lacks is no longer held by the counter or the trade server.
        bool ordersListed = false;
        QList<MRVTradeModel> trades; // newest first
        qint64 accountStatusTime = -1;
        QList<MRVTradePushAccountStatusMessage::AccountStatusData> accountStatusList;
        int multiplier = 100;
        bool checked = false;

        bool getOpenStatus(int *value) const { return statusOfKind(1, value); }
        bool getCloseStatus(int *value) const { return statusOfKind(2, value); }
        bool getWarnStatus(int *value) const { return statusOfKind(3, value); }

    private:
        bool statusOfKind(int kind, int *value) const;
    };

    struct AccountPositionDataDetail
    {
        qint32 longTdPosition = 0;
        qint32 longYdPosition = 0;
        qint32 shortTdPosition = 0;
        qint32 shortYdPosition = 0;
    };

    // What threads other than the GUI thread may know of an account (the delayed-order timer, the
    // automatic logout): a copy published under a lock whenever the GUI thread changes it.
    struct AccountSnapshot
    {
        QString id;
        MRVTraderStatus status = TraderStatusNotConnected;
        MRVHttpAccount account;
        MRVAccountModel funds;
    };

    // Shows a modal warning; the shell installs a message box, tests a recorder. Without one the
    // warning is only logged.
    using WarningPresenter = std::function<void(const QString &title, const QString &text)>;

    static MRVTraderDataManager *getInstance();
    ~MRVTraderDataManager() override;

    // Once per process: later calls change nothing.
    void initConnections();

    QList<MRVHttpAccount> getAllAccounts() const;
    int getAccountCount() const { return m_traderDatas.size(); }
    // Accounts in state 3 or 5, in list order. Safe from any thread (read from the snapshot).
    QList<MRVHttpAccount> getRunningAccounts() const;

    TraderData *addAccount(const MRVHttpAccount &account);
    QList<TraderData *> addAccountInit(const QList<MRVHttpAccount> &accounts, const QList<MRVHttpRatio> &ratios);
    void startInitAccounts(const QList<MRVHttpAccount> &accounts);
    // The session's held work ends: delayed orders and reverses go unsent, local reverses are no
    // longer followed, each said in the log view. The logout calls it as soon as the user confirms.
    void endHeldOrders();
    // Ends the held work first, then stops every account and forgets them.
    int stopAndClearAllAccounts();
    bool removeAccount(const MRVHttpAccount &account);
    bool updateAccount(const MRVHttpAccount &account);
    bool setAccountMultiplier(const qint64 &accountId, int multiplier);
    bool setAccountChecked(const MRVHttpAccount &account, bool checked);

    TraderData *findTraderDataByAccountID(qint64 accountId) const;
    // Another record of the same real account (account name and broker ID) than the given one,
    // which an id tells apart; null when there is none.
    TraderData *findOtherRecordOf(const MRVHttpAccount &account) const;
    // A record whose trader or unit is at work: connecting, logging in, confirming, confirmed or
    // going down.
    static bool isAtWork(MRVTraderStatus status);
    // The accounts' names, comma-separated, in list order.
    static QString joinedNames(const QList<MRVHttpAccount> &accounts);
    // The accounts of a start, less those that would start a real account a second time: a record
    // whose real account another record already trades, or one that an earlier record of the list
    // starts. Each one left out is said in the log view and added to refused.
    QList<MRVHttpAccount> withoutSecondRecords(const QList<MRVHttpAccount> &accounts,
                                               QList<MRVHttpAccount> *refused = nullptr) const;
    // The records of a fan-out (orders, their confirmation, time rules), one per real account: a
    // record at work is kept over the other records of its real account, else the first in the
    // list. Two records of one real account would each take a share: the account would trade
    // twice. Each one left out is said in the log view and added to leftOut.
    QList<TraderData *> oneRecordPerAccount(const QList<TraderData *> &records,
                                            QList<TraderData *> *leftOut = nullptr) const;
    // The account as the trader can tell its records apart: the account name, and when the user
    // centre holds another record of the same real account, this record's memo (or its id).
    QString recordName(const MRVHttpAccount &account) const;
    // The add of an account through the session's ledger of unanswered adds: one record per account
    // and broker, as the user centre matches them; the hub files the accounts.
    static MRVWriteLedger::Path<MRVHttpAccount> accountAddPath();
    // Whether the account's reports (orders, trades, positions, funds) reach this terminal. The
    // trade server sends a cloud account's reports to the account's newest session: once this
    // login is taken over elsewhere, they go to the other terminal, and what the hub holds of the
    // cloud accounts is no longer live. A local account's counter reports to every session.
    static bool isLive(const TraderData &td);
    // The account's state as the account table shows it, marked when it is not live.
    static QString statusText(const TraderData &td);
    // An account's name as the lists of its positions and orders show it: marked when the account
    // the hub holds under that id is not live.
    QString shownAccountName(qint64 accountId, const QString &accountName) const;
    // The refusal of a cloud order while this login is taken over elsewhere.
    static QString notLiveRefusal();
    // The road of a known account; None for one the hub does not hold.
    MRVAccountRoad roadOf(qint64 accountId) const;
    // The key the order batches know one of this account's orders by.
    MRVOrderGroupKey batchKey(qint64 accountId, const QString &orderId, int customNo) const
    {
        return MRVOrderGroupKey::of(accountId, roadOf(accountId), orderId, customNo);
    }
    TraderData *findTraderDataByID(const QString &id) const;
    QList<TraderData *> getCheckedTraderDatas() const;
    // Every record in list order, without a copy (a quote's walk of the ticked ones builds none).
    const QList<TraderData *> &traderDatas() const { return m_traderDatas; }

    // What an account may still close of an instrument: its positions less the lots its working closes
    // claim, a combination's as the lesser of its two legs' opposite sides. An order's path passes its
    // resolution, so the legs and the exchange's close-today rule are the ones the order was made with.
    QPair<AccountPositionDataDetail, bool> getAccountPositionInfo(qint64 accountId,
                                                                  const MRVInstrumentResolution &instrument);
    // The same for a reader that holds only an id: resolves it once here.
    QPair<AccountPositionDataDetail, bool> getAccountPositionInfo(qint64 accountId, const QString &instrumentId);

    bool addListener(ITraderDataSingleAccountListener *listener);
    bool removeListener(ITraderDataSingleAccountListener *listener);

    // Snapshot reads, safe from any thread. False when the hub has no such account.
    bool getAccountSnapshot(qint64 accountId, AccountSnapshot *snapshot) const;
    QList<AccountSnapshot> getAccountSnapshots() const;

    static void setWarningPresenter(WarningPresenter presenter);

signals:
    void accountChanged(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountUpdated(MRVHttpAccount account);
    // An account's ratio (percent) was set to another value.
    void multiplierChanged(qint64 accountId, int multiplier);
    // Some accounts stopped (or started again) being live (isLive).
    void liveChanged();

public slots:
    // Cloud road.
    void slotTraderStatusChanged(QString traderid, MRVTraderStatus ts);
    void slotTraderAccountChanged(QString traderid, MRVAccountModel account, bool init);
    void slotTraderPositionInit(QString traderid, QList<MRVInvestorPositionModel> positionList);
    void slotTraderOrderInit(QString traderid, QList<MRVOrderModel> orderList);
    void slotTraderTradeInit(QString traderid, QList<MRVTradeModel> tradeList);
    void slotTraderOrderUpdate(QString traderid, MRVOrderModel om, int updateType);
    void slotTraderOrderError(QString traderid, TradeOrderErrorSourceType errorType, int errorID, QString errMsg,
                              MRVOrderModel om);
    void slotTraderOrderAction(QString traderid, MRVOrderModel om);
    void slotTraderTrade(QString traderid, MRVTradeModel tm);
    void slotTraderPositionChanged(QString traderid, QList<MRVInvestorPositionModel> positionList, int updateType);
    void slotTraderAccountStatus(QString traderid, PushAccountStatusType pushType, qlonglong timestamp,
                                 QList<MRVTradePushAccountStatusMessage::AccountStatusData> statusList);

    // Local road.
    void slotSettlementInfoQuery(QString traderid, LOCSettlementInfo settlementInfo);
    void slotLOCTraderStatusChanged(QString traderid, MRVTraderStatus ts);
    void slotLOCTraderAccountChanged(QString traderid, LOCTradingAccountModel account, bool init);
    void slotLOCTraderPositionInit(QString traderid, QList<LOCInvestorPositionModel> positionList);
    void slotLOCTraderOrderInit(QString traderid, QList<LOCOrderModel> orderList);
    void slotLOCTraderTradeInit(QString traderid, QList<LOCTradeModel> tradeList);
    void slotLOCTraderOrderUpdate(QString traderid, LOCOrderModel om, int updateType);
    void slotLOCTraderOrderError(QString traderid, LOCRtnErrOrderType errorType, int errorID, QString errMsg,
                                 LOCOrderModel om);
    void slotLOCTraderOrderAction(QString traderid, LOCOrderModel om);
    void slotLOCTraderTrade(QString traderid, LOCTradeModel tm);
    void slotLOCTraderPositionChanged(QString traderid, QList<LOCInvestorPositionModel> positionList, int updateType);

private:
    explicit MRVTraderDataManager(QObject *parent = nullptr);

    bool m_connected = false;

    TraderData *createTraderData(const MRVHttpAccount &account);
    void deleteTraderData(TraderData *td);
    // Applies a status change common to both roads; false when the status did not change.
    bool applyStatus(TraderData *td, MRVTraderStatus ts);

    // Calls f on every registered listener in registration order. A listener that removes itself
    // (or another) during the walk is not called afterwards.
    template<typename F>
    void notifyListeners(F f);

    void publishSnapshot();
    void publishAccount(const TraderData *td);

    // Drops every record (and its index entries).
    void deleteAllTraderData();

    QList<TraderData *> m_traderDatas;
    // The records by account id: every push, row and tab asks for its account, and a walk of the
    // list each time is quadratic over a login of many accounts.
    QHash<qint64, TraderData *> m_byAccountId;
    // The ids of records dropped (a logout, a removed account): their traders' reports still on
    // the way are no fault, and leave only a verbose line.
    QSet<QString> m_gone;
    bool isLateReport(const QString &id) const { return m_gone.contains(id); }
    // The record a trader's report names. A miss is an error, said with missing(), unless the
    // record was dropped and the report merely late.
    TraderData *reportTarget(const QString &traderid,
                             const std::function<QString()> &missing) const;
    QList<ITraderDataSingleAccountListener *> m_listeners;

    mutable QMutex m_snapshotMutex;
    QList<AccountSnapshot> m_snapshot; // in the order of m_traderDatas
    QHash<qint64, int> m_snapshotRow;  // account id -> index in m_snapshot
};
