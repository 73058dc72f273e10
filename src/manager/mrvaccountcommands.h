#pragma once

#include "manager/mrvaccountcommandresult.h"
#include "model/ctpconditionordertypes.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvordermodel.h"
#include "model/mrvtradetypes.h"
#include "model/querysettlementinfotype.h"
#include "util/mrvcustomnosequencer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// The one port through which windows and services act on accounts. Each road (the cloud trader
// manager, the local engine) has its implementation; which one carries an account is decided by
// forAccount alone, so no caller tests the road or touches the engines' command objects.
//
// Every request takes a context object and a handler. The handler runs on the context's thread
// with one typed result, at most once, and never after the context is gone: a window that closed
// before the answer came gets nothing. A null context or an empty handler asks for no answer. A
// request may answer before it returns (the local engine's refusals, starts and stops do).
class MRVAccountCommands
{
public:
    using Handler = std::function<void(const MRVAccountCommandResult &)>;
    static constexpr int noVariant = -1;

    virtual ~MRVAccountCommands();

    // The implementation of a road, or null for none.
    static MRVAccountCommands *forRoad(MRVAccountRoad road);
    static MRVAccountCommands *forAccount(const MRVHttpAccount &account) { return forRoad(account.road()); }
    // The accounts of a list that trade on a road, in list order.
    static QList<MRVHttpAccount> onRoad(const QList<MRVHttpAccount> &accounts, MRVAccountRoad road);
    // Calls work once for each road that carries some of the accounts (local first, then cloud),
    // with that road's accounts; accounts of no road are left out.
    static void forEachRoad(const QList<MRVHttpAccount> &accounts,
                            const std::function<void(MRVAccountCommands *, const QList<MRVHttpAccount> &)> &work);

    // Whether an account can take a counter-side conditional order: only the maker's counter ("DEZ",
    // or its simulation "VAVUDU") holds them. A local account is judged by its unit's counter, a
    // cloud account by its custom broker when it names one, else by the broker list.
    enum class ConditionOrderEligibility { Eligible, Ineligible, NotStarted /* local, no unit */ };
    static ConditionOrderEligibility conditionOrderEligibility(const MRVHttpAccount &account);
    // Whether a cancel can still reach the order of an account of the road: one working (no fill
    // yet or partly filled), or on the local road a conditional order the counter has triggered,
    // which then rests unfilled under its own key with the triggered state. The one rule of a
    // working order: every window that counts, lists or cancels working orders reads it.
    static bool isCancellable(const MRVOrderModel &order, MRVAccountRoad road);
    // The same for an order of the account (the data hub's road of it; none when it is gone).
    static bool isCancellable(const MRVOrderModel &order, qint64 accountId);
    static bool isMakersCounter(const QString &counterCode);
    // Whether a broker's counter wants a client app id and authentication code at login (which a
    // typed single account does not carry).
    static bool needsClientAuthentication(const QString &counterCode);
    // What a refused login of a local account says: the counter's own words, else those of its code.
    static QString loginRefusalText(int errorId, const QString &reason);

    virtual MRVAccountRoad road() const = 0;

    virtual void startAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler) = 0;
    // The single-account login's start: a local unit that failed before is not replaced.
    virtual void startSingleAccount(const MRVHttpAccount &account, QObject *context, Handler handler) = 0;
    virtual void stopAccounts(const QList<MRVHttpAccount> &accounts, QObject *context, Handler handler) = 0;

    // An order names its instrument as its maker resolved it: below the port nothing looks the id up
    // again (the local road reads the exchange from it to send a market order as the exchange takes one).
    virtual void insertOrder(const QString &traderId, const MRVInstrumentResolution &instrument,
                             MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                             int customNo, MRVTradeOrderType orderType, MRVTradeHedgeType hedge, QObject *context,
                             Handler handler) = 0;
    virtual void cancelOrder(const QString &traderId, const QString &orderId, QObject *context, Handler handler) = 0;
    virtual void insertConditionOrder(const QString &traderId, const MRVInstrumentResolution &instrument,
                                      CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                                      CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                                      CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
                                      CTPConditionOrderValidTimeRange validTimeRange, int customNo,
                                      QObject *context, Handler handler) = 0;
    // Closes the whole position of a direction and, with reverse, opens it the other way. The local
    // road builds its legs' custom numbers from stamp (MRVCustomNoSequencer, so that they repeat no
    // other send's); the trade server numbers the legs itself.
    virtual void closeAndReverse(const QString &traderId, const MRVInstrumentResolution &instrument,
                                 MRVTradeDirectionType direction, bool reverse, const MRVCustomNoStamp &stamp,
                                 QObject *context, Handler handler) = 0;

    // A local account's statement reaches the data hub's listeners; a cloud account's the result.
    virtual void querySettlementInfo(const QString &traderId, QuerySettlementInfoType type, const QString &date,
                                     QObject *context, Handler handler) = 0;
    virtual void queryMarginRate(const QString &traderId, const QString &instrumentId, MRVTradeHedgeType hedge,
                                 QObject *context, Handler handler) = 0;
    virtual void queryCommissionRate(const QString &traderId, const QString &instrumentId, QObject *context,
                                     Handler handler) = 0;
    // The road's accounts' unfinished orders; the local road keeps none to report (an empty map).
    virtual void queryUnfinishedOrders(QObject *context, Handler handler) = 0;

    // The live state of an account: the cloud trader's status (10 without a trader) or the local
    // unit's state (6 without a unit).
    virtual int liveState(const QString &traderId) const = 0;
    virtual bool isReady(int state) const = 0; // 5 cloud, 2 local
    virtual QString stateText(int state) const = 0;
    // The counter variant of a local account's unit (1 the maker's counter, 2 "QS", 3 "RH", 4 "JYS"),
    // noVariant without a unit and on the cloud road.
    virtual int counterVariant(const QString &traderId) const = 0;
    // Whether an account whose link dropped is logging in again by itself until the user stops it
    // (a cloud trader that had logged in); such an account is the user's to stop in any state.
    virtual bool isReconnecting(const QString &traderId) const = 0;
    bool isReady(const QString &traderId) const { return isReady(liveState(traderId)); }

protected:
    // The guarded answer: a callable for the engine's completion, called on any thread at most
    // once; the handler then runs on the context's thread unless the context is gone. Null when
    // no answer is asked for.
    using Deliver = std::function<void(const MRVAccountCommandResult &)>;
    static Deliver guarded(QObject *context, Handler handler);
    // Every stop ends what the terminal still holds for its accounts (delayed orders, local
    // close-and-reverse records): it belongs to the session ending.
    static void endHeldOrders(const QList<MRVHttpAccount> &accounts);
};
