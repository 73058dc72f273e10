#pragma once

#include "model/ctpconditionordertypes.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvtradetypes.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QThread;
class QTimer;

// Holds the orders that the order windows delay (ordinary orders, counter-side conditional orders
// and close-and-reverse requests), counts them down on a 500 ms tick on its own thread and sends
// each one along its account's road when it is due. What happens to them reaches the user through
// the in-app log only.
class MRVOrderInsertTimer : public QObject
{
    Q_OBJECT
public:
    struct DelayedOrderData
    {
        QString traderId;
        QString accountName;
        MRVInstrumentResolution instrument; // the order's, as resolved where it was made
        MRVTradeDirectionType direction = TradeDirectionBuy;
        MRVTradeOffsetType offset = TradeOffsetOpen;
        double price = -1.0;
        int volume = -1;
        int customNo = 0;
        MRVTradeOrderType orderType = TradeOrderLimitPrice;
        MRVTradeHedgeType hedge = TradeHedgeSpeculation;
        int timingMode = 0;
        int delay = 0;
        MRVHttpAccount account;
        bool conditional = false;
        CTPConditionOrderPriceTriggerMode triggerMode = ConditionTriggerLess;
        double triggerPrice = 0.0;
        CTPConditionOrderPriceInputMode priceInputMode = ConditionPriceOver;
        double limitPrice = 0.0;
        CTPConditionOrderValidTimeRange validTimeRange = ConditionValidToday;
        int remainingTicks = -1;
    };

    struct DelayedBackhandData
    {
        QString traderId;
        QString accountName;
        MRVInstrumentResolution instrument; // the order's, as resolved where it was made
        int direction = 0; // 0 reverse the long position, 1 the short one
        int volume = -1;   // kept, not sent: the reverse takes the whole position
        int timingMode = 0;
        int delay = 0;
        int remainingTicks = -1;
    };

    static constexpr int defaultTickIntervalMs = 500;

    static MRVOrderInsertTimer *getInstance();

    void addDelayedOrder(QString traderId, QString accountName, const MRVInstrumentResolution &instrument,
                         MRVTradeDirectionType direction,
                         MRVTradeOffsetType offset, double price, int volume, int customNo,
                         MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int timingMode, int delay,
                         MRVHttpAccount account);
    void addDelayedCTPCondOrder(QString traderId, QString accountName, const MRVInstrumentResolution &instrument,
                                MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                                int customNo, MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int timingMode,
                                int delay, CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                                CTPConditionOrderPriceInputMode priceInputMode, double limitPrice,
                                CTPConditionOrderValidTimeRange validTimeRange, MRVHttpAccount account);
    void addDelayedCloseAndBackhand(QString traderId, QString accountName, const MRVInstrumentResolution &instrument,
                                    int direction,
                                    int volume, int timingMode, int delay);

    // Custom numbers repeat across the accounts of one fan-out, so a waiting order is named by its
    // account's trader id and its custom number.
    bool cancelDelayedOrder(const QString &traderId, int number);
    bool cancelDelayedCTPCondOrder(const QString &traderId, int number);
    // Whether an ordinary (or a conditional) order still waits here to be sent.
    bool holdsDelayedOrder(const QString &traderId, int number, bool conditional = false) const;

    // Withdraws what waits for these accounts (for every account: withdrawAll), so that nothing
    // delayed in one session goes out in a later one; each item gets a log-view line starting with
    // the reason, and the windows' rows of a withdrawn order learn of it as of a refusal. Returns
    // how many items went.
    int withdrawAccounts(const QList<MRVHttpAccount> &accounts, const QString &reason);
    int withdrawAll(const QString &reason);

    // Tests shorten the tick, or stop it (0) and drive timerTriggered themselves.
    void setTickInterval(int ms);
    int waitingOrderCount() const;
    int waitingBackhandCount() const;

    // The ticks an item waits for: 2 x delay after the delay, a draw from 1 to 2 x delay at a random
    // moment within it (the same draw for every item added in the same second), else -1.
    static int ticksFor(int timingMode, int delay, qint64 secondsSinceEpoch);

signals:
    // A delayed order fell due and was refused (the account not ready, the road, the server): its
    // trader id, custom number, whether it was a conditional order, and the refusal's text. Emitted
    // on the timer's thread.
    void delayedOrderRefused(const QString &traderId, int customNo, bool conditional, const QString &text);
    // A delayed order fell due and leaves for its road now. Emitted on the timer's thread.
    void delayedOrderSent(const QString &traderId, int customNo, bool conditional);
    // A delayed order went out and nothing answered (MRVAccountCommandResult::unanswered): it may
    // rest at the server all the same. Emitted on the timer's thread.
    void delayedOrderUnanswered(const QString &traderId, int customNo, bool conditional);

public slots:
    void timerTriggered();

private:
    explicit MRVOrderInsertTimer(QObject *parent = nullptr);
    ~MRVOrderInsertTimer() override;
    friend struct MRVOrderInsertTimerGuard;

    bool cancel(const QString &traderId, int number, bool conditional);
    // An empty list of trader ids takes every item.
    int withdraw(const QStringList &traderIds, const QString &reason);
    // A log-view line for each item, starting with the reason; the windows' rows of an order learn
    // of it as of a refusal.
    void tellWithdrawn(const QList<DelayedOrderData> &orders, const QList<DelayedBackhandData> &backhands,
                       const QString &reason);
    void sendOrder(const DelayedOrderData &item);
    void sendBackhand(const DelayedBackhandData &item);

    QThread *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    mutable QMutex m_mutex; // guards the two lists only
    QList<DelayedOrderData> m_orders;
    QList<DelayedBackhandData> m_backhands;
};
