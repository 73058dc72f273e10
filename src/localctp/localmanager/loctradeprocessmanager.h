#pragma once

#include "model/ctpconditionordertypes.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/loctrademodel.h"
#include "model/loctradingaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvtradetypes.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>

class LOCTradeCommandBase;
class LOCTradeProcessUnit;

// Entry point of the local trading road: one process unit per started local account, keyed by its
// trader id (the account id in decimal). This build has no local trading engine, so no unit ever
// exists and every call answers as for an account without a unit: requests complete with -2,
// the status is 6 and a start fails for every account. The signals are the ones the units would
// report through; the data hub connects to them.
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
    // Off: the manager's signals are no longer emitted (the shut-down silences the local road).
    void setSignalsEnabled(bool enabled) { m_signalsEnabled = enabled; }
    bool signalsEnabled() const { return m_signalsEnabled; }

    void reqOrderInsert(const QString &traderId, const QString &instrumentId, MRVTradeDirectionType direction,
                        MRVTradeOffsetType offset, double price, int volume, int custom, MRVTradeOrderType orderType,
                        MRVTradeHedgeType hedge, Completion completion);
    void reqCTPConditionOrderInsert(const QString &traderId, const QString &instrumentId,
                                    CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                                    CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                                    CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
                                    CTPConditionOrderValidTimeRange validTimeRange, int customNo,
                                    Completion completion);

signals:
    void signalLOCTraderStatusChanged(QString traderid, MRVTraderStatus ts);
    void signalLOCTraderAccountChanged(QString traderid, LOCTradingAccountModel account, bool init);
    void signalLOCTraderPositionInit(QString traderid, QList<LOCInvestorPositionModel> positionList);
    void signalLOCTraderOrderInit(QString traderid, QList<LOCOrderModel> orderList);
    void signalLOCTraderTradeInit(QString traderid, QList<LOCTradeModel> tradeList);
    void signalLOCTraderOrderUpdate(QString traderid, LOCOrderModel om, int updateType);
    void signalLOCTraderOrderError(QString traderid, LOCRtnErrOrderType errorType, int errorID, QString errMsg,
                                   LOCOrderModel om);
    void signalLOCTraderOrderAction(QString traderid, LOCOrderModel om);
    void signalLOCTraderTrade(QString traderid, LOCTradeModel tm);
    void signalLOCTraderPositionChanged(QString traderid, QList<LOCInvestorPositionModel> positionList,
                                        int updateType);
    void signalLOCSettlementInfoQuery(QString traderid, LOCSettlementInfo settlementInfo);
    void signalLOCLoginErrorId(QString traderid, int errorID);

private:
    explicit LOCTradeProcessManager(QObject *parent = nullptr);

    // The unit of a trader id, or null; takes the list mutex.
    LOCTradeProcessUnit *findUnit(const QString &traderId) const;
    void startAccounts(const char *logLine, const QList<MRVHttpAccount> &accounts, Completion completion);
    // The immediate refusal of a request: -2 without a unit, -1 with an unconfirmed one.
    // True when the request was refused.
    bool refuse(const QString &traderId, LOCTradeCommandBase &command, const Completion &completion) const;

    mutable QMutex m_unitsMutex;
    std::atomic<bool> m_signalsEnabled{true};
    QList<LOCTradeProcessUnit *> m_units;
};
