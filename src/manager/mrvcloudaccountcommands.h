/*
 * Puts the trader manager behind the common account interface, so that callers can treat cloud
 * accounts like those of another road. The class adds no data members, and accounts are told apart
 * by the trader id passed to each call. Requests answer later through a handler tied to a context
 * object, while questions about state answer through their return value. The result conversion is
 * public and static because the free function that wraps handlers in the source file calls it from
 * outside the class.
 */
#pragma once

#include "manager/mrvaccountcommands.h"

// A forward declaration is enough, as only a pointer to it is used here.
class MRVBaseCommandResult;

// The cloud road of the account port: the trader manager's requests, each answer turned into the
// port's record.
class MRVCloudAccountCommands : public MRVAccountCommands
{
public:
    // The same value stands in the road field of each answer, so a handler serving both roads can
    // tell them apart.
    MRVAccountRoad road() const override { return MRVAccountRoad::Cloud; }

    void startAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler) override;
    void startSingleAccount(const MRVHttpAccount &account, QObject *context, Handler handler) override;
    // Ends the held orders of these accounts first, then asks for the stop.
    void stopAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler) override;
    // May answer without having sent anything: while the login is taken over, the handler gets
    // code -999 from the event loop.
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
    // The stamp has no effect on this road.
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
    // Overriding this overload would hide any others the base class has under the same name; the
    // using declaration below keeps them reachable.
    bool isReady(int state) const override;
    QString stateText(int state) const override;
    int counterVariant(const QString &traderId) const override;
    bool isReconnecting(const QString &traderId) const override;
    using MRVAccountCommands::isReady;

    // The port's record of a trader manager result (null: nothing came back, -9999).
    static MRVAccountCommandResult toResult(MRVAccountCommandResult::Command command,
                                            const MRVBaseCommandResult *result);
};
