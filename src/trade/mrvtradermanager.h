#pragma once

#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "model/ctpconditionordertypes.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"
#include "model/mrvtradetypes.h"
#include "util/mrvbasecommandresult.h"
#include "util/mrvstopledger.h"
#include "model/querysettlementinfotype.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class MRVCallbackWrapper;
class MRVTrader;
class QTimer;

// Owner of the cloud accounts' traders. It lives on a thread of its own with every trader; callers
// on other threads use the request functions, whose completion runs back on the caller's thread
// through a callback wrapper. The traders report through the push signals, received by the data hub.
//
// m_traders (with its index by trader id) is changed only on the manager's thread and read elsewhere
// under m_tradersMutex, so findTrader, getTraderStatus, removeTrader and clearAllTraders may be called
// from any thread.
class MRVTraderManager : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(MRVBaseCommandResult *)>;

    static MRVTraderManager *getInstance();
    ~MRVTraderManager() override;

    // The end of the cloud road at the application's end: every trader is stopped and deleted on
    // the manager's thread, then the manager's threads end. Runs once; afterwards no request is
    // handled.
    void shutdown();

    // Moves the manager to its thread and starts it, connects the request signals and starts the
    // ten-second "QS" rule timer. Called once at start-up.
    void init();

    // Requests; callable from any thread with an event loop; the completion may be empty.
    void startTrading(const QList<MRVHttpAccount> &list, Completion callback);
    void stopTrading(const QList<MRVHttpAccount> &list, Completion callback);
    void settlementInfoConfirm(const QString &tid, Completion callback);
    void reqQrySettlementInfo(const QString &tid, QuerySettlementInfoType type, QString tradeDay, Completion callback);
    void reqQryInstrumentMarginRate(const QString &tid, const QString &instrumentid, MRVTradeHedgeType hedgeType,
                                    Completion callback);
    void reqQryInstrumentCommissionRate(const QString &tid, const QString &instrumentid, Completion callback);
    void reqOrderInsert(const QString &tid, const QString &instrumentid, MRVTradeDirectionType direction,
                        MRVTradeOffsetType offset, double price, int volume, int custom,
                        MRVTradeOrderType orderType, MRVTradeHedgeType hedge, Completion callback);
    void reqCTPConditionOrderInsert(const QString &tid, const QString &instrumentid,
                                    CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                                    CTPConditionOrderPriceTriggerMode condition, double condPrice,
                                    CTPConditionOrderPriceInputMode priceType, double orderPrice, int volume,
                                    CTPConditionOrderValidTimeRange validtimerange, int customNo,
                                    Completion callback);
    void reqOrderAction(const QString &tid, const QString &orderid, Completion callback);
    void closeAndBackhand(const QString &tid, const QString &instrumentid, MRVTradeDirectionType direction,
                          bool backhandFlag, Completion callback);
    void reqFollowOrder(const QString &tid, const QString &orderid, const QString &instrumentid,
                        MRVTradeDirectionType direction, MRVTradeOffsetType offset, int volume, int custom,
                        MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int pricetype, Completion callback);
    void reqUnfinishedOrder(Completion callback);

    // Synchronous operations, any thread.
    MRVTrader *findTrader(const QString &tid) const;
    MRVTraderStatus getTraderStatus(const QString &tid) const;
    // Whether the trader's link dropped and it is logging in again by itself (see
    // MRVTrader::isReconnecting); false without a trader.
    bool isReconnecting(const QString &tid) const;
    bool removeTrader(const QString &tid);
    bool clearAllTraders();
    // Stops every trader and waits at most the sync-stop timeout (3000 ms): the number of accounts
    // stopped, 0 without traders, -1 when the stop did not finish in time. The accounts that did
    // not stop go to *notStopped when given.
    int stopAllTradingSync(QList<MRVHttpAccount> *notStopped = nullptr);

    void setSignalSwitch(bool on);
    bool isSignalSwitchOn() const;

    // Test hooks for intervals fixed by the design.
    void setStartPauseMs(int ms) { m_startPauseMs = ms; }
    void setStopWaitMs(int ms) { m_stopWaitMs = ms; }
    void setSyncStopTimeoutMs(int ms) { m_syncStopTimeoutMs = ms; }
    void setQsRuleIntervalMs(int ms);
    // The thread the traders' next own-thread command exchange runs on once init() has started
    // them, else null: connecting, sending and reading a hundred command connections would otherwise
    // queue behind each other and behind the pushes on the manager's thread. Taken in turn.
    QThread *commandThread();

signals:
    void signalTraderStatusChanged(QString traderid, MRVTraderStatus ts);
    void signalTraderAccountChanged(QString traderid, MRVAccountModel account, bool init);
    void signalTraderPositionInit(QString traderid, QList<MRVInvestorPositionModel> positionList);
    void signalTraderOrderInit(QString traderid, QList<MRVOrderModel> orderList);
    void signalTraderTradeInit(QString traderid, QList<MRVTradeModel> tradeList);
    void signalTraderOrderUpdate(QString traderid, MRVOrderModel om, int updateType);
    void signalTraderOrderError(QString traderid, TradeOrderErrorSourceType errorType, int errorID, QString errMsg,
                                MRVOrderModel om);
    void signalTraderOrderAction(QString traderid, MRVOrderModel om);
    void signalTraderTrade(QString traderid, MRVTradeModel tm);
    void signalTraderPositionChanged(QString traderid, QList<MRVInvestorPositionModel> positionList, int updateType);
    void signalTraderAccountStatus(QString traderid, PushAccountStatusType pushType, qlonglong timestamp,
                                   QList<MRVTradePushAccountStatusMessage::AccountStatusData> statusList);

    void signalStartTrading(QList<MRVHttpAccount> list, MRVCallbackWrapper *wrapper, qulonglong since);
    void signalStopTrading(QList<MRVHttpAccount> list, MRVCallbackWrapper *wrapper);
    void signalSettlementInfoConfirm(QString tid, MRVCallbackWrapper *wrapper);
    void signalSettlementInfo(QString tid, QuerySettlementInfoType type, QString tradeDay, MRVCallbackWrapper *wrapper);
    void signalQryInstrumentMarginRate(QString tid, QString instrumentid, MRVTradeHedgeType hedgeType,
                                       MRVCallbackWrapper *wrapper);
    void signalQryInstrumentCommissionRate(QString tid, QString instrumentid, MRVCallbackWrapper *wrapper);
    void signalReqOrderInsert(QString tid, QString instrumentid, MRVTradeDirectionType direction,
                              MRVTradeOffsetType offset, double m_price, int m_volume, int custom,
                              MRVTradeOrderType orderType, MRVTradeHedgeType hedge, MRVCallbackWrapper *wrapper);
    void signalReqCTPConditionOrderInsert(QString tid, QString instrumentid, CTPConditionOrderDirection direction,
                                          CTPConditionOrderOffset offset, CTPConditionOrderPriceTriggerMode condition,
                                          double condPrice, CTPConditionOrderPriceInputMode priceType,
                                          double orderPrice, int volume,
                                          CTPConditionOrderValidTimeRange validtimerange, int customNo,
                                          MRVCallbackWrapper *wrapper);
    void signalReqOrderAction(QString tid, QString orderid, MRVCallbackWrapper *wrapper);
    void signalCloseAndBackhand(QString tid, QString instrumentid, MRVTradeDirectionType direction,
                                bool backhandFlag, MRVCallbackWrapper *wrapper);
    void signalFollowOrder(QString tid, QString orderid, QString instrumentid, MRVTradeDirectionType direction,
                           MRVTradeOffsetType offset, int volume, int custom, MRVTradeOrderType orderType,
                           MRVTradeHedgeType hedge, int pricetype, MRVCallbackWrapper *wrapper);
    void signalReqUnfinishedOrder(MRVCallbackWrapper *wrapper);

private slots:
    void slotStartTrading(QList<MRVHttpAccount> list, MRVCallbackWrapper *wrapper, qulonglong since);
    void slotStopTrading(QList<MRVHttpAccount> list, MRVCallbackWrapper *wrapper);
    void slotSettlementInfoConfirm(QString tid, MRVCallbackWrapper *wrapper);
    void slotReqQrySettlementInfo(QString tid, QuerySettlementInfoType type, QString tradeDay,
                                  MRVCallbackWrapper *wrapper);
    void slotQryInstrumentMarginRate(QString tid, QString instrumentid, MRVTradeHedgeType hedgeType,
                                     MRVCallbackWrapper *wrapper);
    void slotQryInstrumentCommissionRate(QString tid, QString instrumentid, MRVCallbackWrapper *wrapper);
    void slotReqOrderInsert(QString tid, QString instrumentid, MRVTradeDirectionType direction,
                            MRVTradeOffsetType offset, double m_price, int m_volume, int custom,
                            MRVTradeOrderType orderType, MRVTradeHedgeType hedge, MRVCallbackWrapper *wrapper);
    void slotReqCTPConditionOrderInsert(QString tid, QString instrumentid, CTPConditionOrderDirection direction,
                                        CTPConditionOrderOffset offset, CTPConditionOrderPriceTriggerMode condition,
                                        double condPrice, CTPConditionOrderPriceInputMode priceType,
                                        double orderPrice, int volume,
                                        CTPConditionOrderValidTimeRange validtimerange, int customNo,
                                        MRVCallbackWrapper *wrapper);
    void slotReqOrderAction(QString tid, QString orderid, MRVCallbackWrapper *wrapper);
    void slotCloseAndBackhand(QString tid, QString instrumentid, MRVTradeDirectionType direction, bool backhandFlag,
                              MRVCallbackWrapper *wrapper);
    void slotFollowOrder(QString tid, QString orderid, QString instrumentid, MRVTradeDirectionType direction,
                         MRVTradeOffsetType offset, int volume, int custom, MRVTradeOrderType orderType,
                         MRVTradeHedgeType hedge, int pricetype, MRVCallbackWrapper *wrapper);
    void slotReqUnfinishedOrder(MRVCallbackWrapper *wrapper);
    void slotForceToExitQsTimerEvent();

private:
    MRVTraderManager();

    // The trader for a request slot, or null after completing the request with -1000 or -999.
    MRVTrader *readyTrader(const QString &tid, MRVCallbackWrapper *wrapper, const char *notFoundText,
                           const char *stateText, bool acceptConfirming);
    // Completes a request whose trader refused to start the command (exactly once).
    static void completeRefused(MRVCallbackWrapper *wrapper, const std::shared_ptr<std::atomic<bool>> &done);
    static void setStartStopOutcome(MRVBaseCommandResult *result, int failed, int requested);
    QList<MRVTrader *> tradersSnapshot() const;

    QThread m_thread;
    static constexpr int commandThreadCount = 2;
    QThread m_commandThreads[commandThreadCount];
    std::atomic<unsigned> m_nextCommandThread{0};
    bool m_shutDown = false;
    mutable QMutex m_tradersMutex;
    QList<MRVTrader *> m_traders;
    // Trader id -> trader, beside the list: every request and readiness check looks a trader up.
    QHash<QString, MRVTrader *> m_tradersById;
    std::atomic<bool> m_signalSwitch{true};
    QTimer *m_qsExitTimer = nullptr;
    bool m_initialized = false; // init() runs once: a second call would connect every request twice
    int m_qsIntervalMs = 10000;
    std::atomic<int> m_startPauseMs{300};
    // The stops asked for: a start under way leaves out what a stop asked after its own request
    // stopped, and ends at a stop of all, so no account starts after its stop or a logout.
    MRVStopLedger m_stops;
    std::atomic<int> m_stopWaitMs{300};
    std::atomic<int> m_syncStopTimeoutMs{3000};
};
