#pragma once

#include "manager/mrvaccountcommands.h"

class LOCTradeCommandBase;

// The local road of the account port: the local trade process manager's requests and the
// close-and-reverse manager, each answer turned into the port's record. Starts and stops run on
// the thread that owns the units, close-and-reverse on the data hub's; a call from another thread
// is handed over there and answered through the context.
class MRVLocalAccountCommands : public MRVAccountCommands
{
public:
    MRVAccountRoad road() const override { return MRVAccountRoad::Local; }

    void startAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler) override;
    void startSingleAccount(const MRVHttpAccount &account, QObject *context, Handler handler) override;
    void stopAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler) override;
    void insertOrder(const QString &traderId, const MRVInstrumentResolution &instrument,
                     MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                     int customNo, MRVTradeOrderType orderType, MRVTradeHedgeType hedge, QObject *context,
                     Handler handler) override;
    void cancelOrder(const QString &traderId, const QString &orderId, QObject *context, Handler handler) override;
    void insertConditionOrder(const QString &traderId, const MRVInstrumentResolution &instrument,
                              CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                              CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                              CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
                              CTPConditionOrderValidTimeRange validTimeRange, int customNo, QObject *context,
                              Handler handler) override;
    void closeAndReverse(const QString &traderId, const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                         bool reverse, const MRVCustomNoStamp &stamp, QObject *context, Handler handler) override;
    void querySettlementInfo(const QString &traderId, QuerySettlementInfoType type, const QString &date,
                             QObject *context, Handler handler) override;
    void queryMarginRate(const QString &traderId, const QString &instrumentId, MRVTradeHedgeType hedge,
                         QObject *context, Handler handler) override;
    void queryCommissionRate(const QString &traderId, const QString &instrumentId, QObject *context,
                             Handler handler) override;
    void queryUnfinishedOrders(QObject *context, Handler handler) override;

    int liveState(const QString &traderId) const override;
    bool isReady(int state) const override;
    QString stateText(int state) const override;
    int counterVariant(const QString &traderId) const override;
    // A local unit whose counter dropped it waits for the user's start.
    bool isReconnecting(const QString &traderId) const override;
    using MRVAccountCommands::isReady;

    // The port's record of a local command (null: nothing came back, -2 as for no unit).
    static MRVAccountCommandResult toResult(MRVAccountCommandResult::Command command,
                                            const LOCTradeCommandBase *answer);
};
