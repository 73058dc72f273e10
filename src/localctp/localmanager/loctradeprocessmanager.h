#pragma once

#include "model/ctpconditionordertypes.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/loctrademodel.h"
#include "model/loctradingaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvtradetypes.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "model/loctradetypes.h"
#include "model/querysettlementinfotype.h"
#include "util/mrvstopledger.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class LOCCustomNumberBook;
class LOCTradeCommandBase;
class LOCTradeProcessUnit;

// Entry point of the local trading road: one process unit per started local account, keyed by its
// trader id (the account id in decimal). Requests reach a unit only while it is confirmed; the
// units report through this object's signals, which the data hub connects to.
class LOCTradeProcessManager : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(LOCTradeCommandBase *)>;

    static LOCTradeProcessManager *getInstance();
    ~LOCTradeProcessManager() override;

    LOCTradeProcessUnit *getProcessUnit(const QString &traderid) const;
    // The unit's state 0 to 5, or 6 when the trader id has no unit.
    int getProcessUnitStatus(const QString &traderId) const;
    bool removeProcessUnit(const QString &traderid);

    void startTrading(const QList<MRVHttpAccount> &accounts, Completion completion);
    void startSingleAccountTrading(const QList<MRVHttpAccount> &accounts, Completion completion);
    void stopTrading(const QList<MRVHttpAccount> &accounts, Completion completion);
    bool stopAllProcessUnits();

    void settlementInfoConfirm(const QString &traderId, Completion completion);
    void reqQrySettlementInfo(const QString &traderId, Completion completion);
    void reqQryDayOrMonthSettlementInfo(const QString &traderId, const QString &date, QuerySettlementInfoType type,
                                        Completion completion);
    void reqQryTradingAccount(const QString &traderId, Completion completion);
    void reqQryInstrumentMarginRate(const QString &traderId, const QString &instrumentId, LOCTradeHedgeType hedge,
                                    Completion completion);
    void reqQryInstrumentCommissionRate(const QString &traderId, const QString &instrumentId,
                                        Completion completion);
    void reqOrderAction(const QString &traderId, const QString &orderId, Completion completion);
    // The order's instrument as its maker resolved it: the unit reads the exchange from it.
    void reqOrderInsert(const QString &traderId, const MRVInstrumentResolution &instrument,
                        MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                        int custom, MRVTradeOrderType orderType, MRVTradeHedgeType hedge, Completion completion);
    void reqCTPConditionOrderInsert(const QString &traderId, const MRVInstrumentResolution &instrument,
                                    CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                                    CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                                    CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
                                    CTPConditionOrderValidTimeRange validTimeRange, int customNo,
                                    Completion completion);

    // Off at shut-down: the units then report nothing more.
    void setSignalsEnabled(bool enabled) { m_signalsEnabled = enabled; }
    bool signalsEnabled() const { return m_signalsEnabled.load(); }

    // What new units are built with; the program keeps the standard one.
    void setUnitEnvironment(const LOCUnitEnvironment &environment);
    // The pause after a unit start and the wait step of a stop (300 ms each).
    void setPacing(int startPauseMs, int stopWaitStepMs);

    // A local account whose link dropped is logged in again, as the cloud road does, every
    // interval while its unit is stopped, until it is back. It is not when the user stopped it (a
    // stop of it, of all, a logout), when its counter refused the login, or inside the daily logout
    // windows; the log view says each of these.
    bool isReconnecting(const QString &traderId) const;
    // Whether the program may start an account now: false inside the logout windows. The program
    // wires it at start-up; unset, always.
    void setStartAllowed(std::function<bool()> allowed);
    void setReloginIntervalMs(int ms);
    // The stops' position now: a unit's drop reported later is no outage when a stop of its
    // account came after it.
    quint64 stopMark() const { return m_stops.mark(); }
    // A unit's front dropped after its login (queued from the unit's thread); stopMark is when.
    void unitDropped(const QString &traderId, quint64 stopMark);

    // The enumeration mapping of an order, to the counter's character codes.
    static LOCTradeDirectionType mapDirection(MRVTradeDirectionType direction);
    static LOCTradeOffsetType mapOffset(MRVTradeOffsetType offset);
    static LOCTradeOrderPriceType mapPriceType(MRVTradeOrderType orderType);
    static LOCTradeHedgeType mapHedge(MRVTradeHedgeType hedge);

signals:
    void signalLOCTraderStatusChanged(QString traderid, MRVTraderStatus ts);
    void signalLOCTraderAccountChanged(QString traderid, LOCTradingAccountModel account, bool init);
    void signalLOCTraderPositionInit(QString traderid, QList<LOCInvestorPositionModel> positionList);
    void signalLOCTraderOrderInit(QString traderid, QList<LOCOrderModel> orderList);
    void signalLOCTraderTradeInit(QString traderid, QList<LOCTradeModel> tradeList);
    void signalLOCTraderOrderUpdate(QString traderid, LOCOrderModel om, int updateType);
    // An order the counter took got no return within the answer bound: its state is unknown.
    void signalLOCTraderOrderUnanswered(QString traderid, int customNo);
    void signalLOCTraderOrderError(QString traderid, LOCRtnErrOrderType errorType, int errorID, QString errMsg,
                                   LOCOrderModel om);
    void signalLOCTraderOrderAction(QString traderid, LOCOrderModel om);
    void signalLOCTraderTrade(QString traderid, LOCTradeModel tm);
    void signalLOCTraderPositionChanged(QString traderid, QList<LOCInvestorPositionModel> positionList,
                                        int updateType);
    void signalLOCSettlementInfoQuery(QString traderid, LOCSettlementInfo settlementInfo);
    // reason: why a refused login failed (the counter's text with its code, or that nothing answered).
    void signalLOCLoginErrorId(QString traderid, int errorID, QString reason);

public:
    // At the application's end: stops the units and waits for every unit thread still running, also
    // those already removed, so none still logs while the process tears down its statics.
    static void endUnitsAtExit();

private:
    explicit LOCTradeProcessManager(QObject *parent = nullptr);

    // The unit of a trader id, or null; takes the list mutex.
    LOCTradeProcessUnit *findUnit(const QString &traderId) const;
    void startAccounts(const char *logLine, bool replaceFailed, const QList<MRVHttpAccount> &accounts,
                       Completion completion);
    // A new unit for the account, started; null (and the unit disposed of) when its start failed.
    LOCTradeProcessUnit *startNewUnit(const MRVHttpAccount &account);
    // Deletes a unit once its thread has finished; a running thread is never deleted.
    static void disposeUnit(LOCTradeProcessUnit *unit);
    // The confirmed unit of a trader id, or null after the immediate refusal: -2 without a unit
    // (with a command of noUnit's class), -1 with an unconfirmed one (unconfirmed's class).
    template <class NoUnit, class Unconfirmed = NoUnit>
    LOCTradeProcessUnit *confirmedUnit(const QString &traderId, const Completion &completion) const;


    // Starts the units of the dropped accounts again (the relogin timer).
    void reloginDropped();
    // Ends the outages of the trader ids (all of them for an empty list), with a log line when given.
    void endOutages(const QStringList &traderIds);
    void endOutage(const QString &traderId, const QString &line);

    // The account's custom numbers of the trading day, shared by its units; made at its first start.
    std::shared_ptr<LOCCustomNumberBook> customNumbersOf(const QString &traderId);

    mutable QMutex m_unitsMutex;
    QList<LOCTradeProcessUnit *> m_units;
    // By trader id, under m_unitsMutex: they outlive the units, so a restarted account's counter
    // replays its orders with their numbers.
    QHash<QString, std::shared_ptr<LOCCustomNumberBook>> m_customNumbers;
    QList<QPointer<LOCTradeProcessUnit>> m_created; // every unit not yet deleted, for the end
    std::atomic<bool> m_signalsEnabled{true};
    LOCUnitEnvironment m_environment = LOCUnitEnvironment::standard();
    int m_startPauseMs = 300;
    // The stops asked for: a start under way leaves out what a stop handled in its pause stopped,
    // and ends at a stop of all, so no account starts after its stop or a logout.
    MRVStopLedger m_stops;
    int m_stopWaitStepMs = 300;
    // Dropped accounts being logged in again, by trader id, under m_unitsMutex.
    QHash<QString, MRVHttpAccount> m_outages;
    QTimer m_relogin; // on the manager's thread
    bool m_reloggingIn = false;
    std::function<bool()> m_startAllowed;
};
