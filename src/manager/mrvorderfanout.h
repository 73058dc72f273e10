#pragma once

#include "manager/mrvaccountcommandresult.h"
#include "manager/mrvtraderdatamanager.h"
#include "model/ctpconditionorderconfirminfo.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvlogmanagerdata.h"
#include "model/mrvtradetypes.h"
#include "model/orderconfirminfo.h"
#include "util/mrvcustomnosequencer.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// One order of a fan-out as it goes to an account's road or to the delayed-order timer.
struct MRVFanOutLeg
{
    QString accountId; // decimal, the trader id of both roads
    QString accountName;
    MRVInstrumentResolution instrument; // the order's, as resolved where it was made
    MRVTradeDirectionType direction = TradeDirectionBuy;
    MRVTradeOffsetType offset = TradeOffsetOpen;
    double price = 0;
    int volume = 0;
    int customNo = 0;
    MRVTradeOrderType orderType = TradeOrderLimitPrice;
    MRVTradeHedgeType hedge = TradeHedgeSpeculation;
    QString batchId; // the send's batch, shared by every leg of one click
    bool delayed = false;
    // A counter-side conditional order: held at the counter until the last price meets the
    // trigger; price is the order price (-1 unless the price input mode is 3).
    bool conditional = false;
    CTPConditionOrderPriceTriggerMode triggerMode = ConditionTriggerLess;
    double triggerPrice = 0;
    CTPConditionOrderPriceInputMode priceInputMode = ConditionPriceOpponent;
    CTPConditionOrderValidTimeRange validTimeRange = ConditionValidToday;
};

// Fans one order of an order window out over its chosen accounts: the confirm flow (the
// confirmation dialog, then each confirmed row sent at once or handed to the delayed-order timer)
// and the fast flow (the entered volume to every account at once); the per-account send with its
// look-up, state check, start line, stamp and request; the close split into close-today and close
// on "SHFE" and "INE"; the per-account close-and-reverse; the cancel of one working order; the
// price check; and the completions with each leg's texts. Every request goes through the account
// port. What differs between the windows that use it comes in Params. GUI thread only.
class MRVOrderFanOut : public QObject
{
    Q_OBJECT
public:
    // The user-log texts of one kind of leg: start (%1 account name, %2 instrument, %3 side,
    // %4 offset word, %5 price, %6 volume) and the two completion errors (%1 name, %2 reason). An
    // open leg's offset word is "开仓" unless offsetWord names another.
    struct LegTexts
    {
        QString start;
        QString offsetWord;
        QString serverError;
        QString replyError;
    };
    // A close-and-reverse of one position side: start (%1 name, %2 instrument, %3 "反手"), the
    // cloud completion's two errors and the level at which a not-ready account is refused.
    struct ReverseTexts
    {
        QString start;
        QString serverError;
        QString replyError;
        MRVLogDataLevel notReadyLevel = LogError;
    };

    // The texts of a conditional-order send: the refusal boxes (title, text) in the order they are
    // checked, the start line (%1 name, %2 instrument, %3 trigger word, %4 trigger price, %5 side,
    // %6 offset word, %7 price word, %8 order price, %9 volume, %10 validity), the line of an account
    // the hub no longer has (%1 name) and the two completion errors (%1 name, %2 reason).
    struct ConditionTexts
    {
        QString noInstrumentTitle, noInstrumentText;
        QString triggerPriceTitle, triggerPriceText;
        QString noVolumeTitle, noVolumeText;
        QString offsetTitle, offsetText;
        QString ineligibleTitle, ineligibleText, noneEligibleText;
        QString start;
        QString noData;
        QString serverError;
        QString replyError;
    };

    // A text left empty writes no line.
    struct Params
    {
        MRVTradeOrderType orderType = TradeOrderLimitPrice;
        MRVTradeHedgeType hedge = TradeHedgeSpeculation;
        // Whether a close is split into close-today and close by the account's positions; without
        // the split a close goes out as one leg with the offset given.
        bool splitCloses = true;
        LegTexts open;
        LegTexts closeToday;
        LegTexts close;
        ReverseTexts reverseLong;
        ReverseTexts reverseShort;
        QString unknownAccount;    // %1 name
        QString notReady;          // %1 name, %2 status text
        QString reverseNoData;     // %1 name
        QString reverseLocalError; // %1 name, %2 the local service's answer
        QString cancelServerError; // %1 name, %2 reason
        QString cancelReplyError;  // %1 name, %2 reason
        QString cancelNoRoad;      // %1 name
        QString delayedNotCancelled; // %1 name
        QString priceErrorTitle;
        QString priceErrorText;
        // The most one account's row of a confirmation takes (the window's volume maximum). A share
        // above it is refused before the dialog, so the rows never offer less than the window's
        // total: opens and conditional orders; a close's row is held to the closable lots instead.
        int maxShare = orderWindowMaxVolume;
        // Whether the cancel of an account of no road goes to the cloud, where its orders went; by
        // default it is refused with cancelNoRoad.
        bool cancelNoRoadOnCloud = false;

        // Whether an account may be sent to now; by default its hub state is 5.
        std::function<bool(const MRVTraderDataManager::TraderData &)> isReady;
        // The state a not-ready line names (%2 of notReady); by default the hub state's text. A
        // caller whose isReady reads another state names that one.
        std::function<QString(const MRVTraderDataManager::TraderData &)> stateText;
        // The volume the confirmation dialog offers an account for an entered volume; by default
        // its ratio share.
        std::function<int(const MRVTraderDataManager::TraderData &, int volume)> share;
        // The volume the fast flow sends an account; by default the entered volume itself.
        std::function<int(const MRVTraderDataManager::TraderData &, int volume)> fastVolume;
        // The custom number of a leg from its send's stamp and the leg's flag (the close-today leg
        // sets it); by default the stamp's type 0 number.
        std::function<int(const MRVCustomNoStamp &, bool flag)> customNo;
        // Runs before each leg is sent or handed to the timer (a window adds its row here).
        std::function<void(const MRVFanOutLeg &)> beforeRequest;
        // Runs the confirmation dialog: true with the checked rows when the user confirmed.
        std::function<bool(const OrderConfirmInfo &, QList<OrderConfirmAccountResult> *)> confirm;
        // Shows a refusal box (title, text).
        std::function<void(const QString &, const QString &)> refuse;
        // Conditional orders: their texts and their confirmation dialog (true with its rows, one per
        // account, when the user confirmed).
        ConditionTexts condition;
        std::function<bool(const CTPConditionOrderConfirmInfo &, QList<CTPConditionOrderConfirmAccountResult> *)>
            confirmCondition;
        // Told each leg's answer, after its log line (optional).
        std::function<void(const MRVFanOutLeg &, const MRVAccountCommandResult &)> answered;
    };

    // What one click sends: the instrument as the window resolved it when the trader chose it.
    struct Order
    {
        MRVInstrumentResolution instrument;
        MRVTradeDirectionType direction = TradeDirectionBuy;
        MRVTradeOffsetType offset = TradeOffsetOpen; // open, or close (split per account)
        double price = 0;
        bool priceHasValue = true; // whether the quote field behind the price had a value
        bool priceTyped = false;   // read from typed text: exactly on the grid or refused
        int volume = 0;            // the entered volume
        // The order type, and the hedge of open legs, of this order; the params' when unset.
        // Close legs always carry the params' hedge.
        std::optional<MRVTradeOrderType> orderType;
        std::optional<MRVTradeHedgeType> openHedge;
        // False for an order that carries no price to check (a market order).
        bool priceChecked = true;
    };

    // What one click of a conditional-order form sends.
    struct ConditionOrder
    {
        MRVInstrumentResolution instrument; // an empty id: none chosen
        int triggerMode = ConditionTriggerLess;
        double triggerPrice = 0; // NaN: the box shows none
        int direction = 0; // 0 buy, 1 sell
        int offset = 0;    // the form's 0 open, 2 close
        int priceInputMode = ConditionPriceOpponent;
        QString priceText; // the order-price box: a price word, or the explicit price in mode 3
        int volume = 0;    // as entered, before the ratios
        int validTimeRange = ConditionValidToday;
    };

    // The stand-alone order window's texts, order type 0, hedge 0 and the default rules; the
    // caller still supplies confirm, refuse and beforeRequest.
    static Params orderWindowParams();
    // The conditional-order forms' texts; the caller supplies confirmCondition, refuse and, for a
    // form that lists its orders, beforeRequest.
    static Params conditionFormParams();

    explicit MRVOrderFanOut(const Params &params, QObject *parent = nullptr);
    const Params &params() const { return m_params; }

    // (close-today, close) volumes of a close of volume on an exchange with todayVolume lots
    // of today: only "SHFE" and "INE" close today's lots apart.
    static QPair<int, int> splitClose(const QString &exchangeId, int todayVolume, int volume);

    // What refused an insert, for the row of the order: the road's text when it could not send, else
    // the text of the server's reply code; empty for an accepted insert (a counter's own refusal
    // comes later, as an order error with its text) and for one nobody answered, which may rest at
    // the server all the same.
    static QString refusalText(const MRVAccountCommandResult &r);
    // The log view's line for a command whose reply never came (time-out, dropped link): it may
    // have reached the server, and the order returns tell; never worded as the server's refusal.
    static QString unansweredLine(MRVAccountCommandResult::Command command, const QString &accountName);
    // What an account's whole order list (a reconnect's) brings to a window's rows: for each row
    // rowOf finds for a listed order (-1 none), the first such order, unless the order shown(row)
    // gives (null before its first push) already has its status and volume left.
    static QList<MRVOrderModel> listChanges(const QList<MRVOrderModel> &orders,
                                            const std::function<int(const MRVOrderModel &)> &rowOf,
                                            const std::function<const MRVOrderModel *(int row)> &shown);
    // The rows of rowCount whose working order (working(row): the row's order while it works at
    // the peer, null otherwise) the peer's whole list of the account no longer holds: the peer
    // ended it while nobody heard (a day change while the terminal was stopped).
    static QList<int> unlistedRows(const QList<MRVOrderModel> &orders, int rowCount,
                                   const std::function<const MRVOrderModel *(int row)> &working);
    // Whether a report found by its custom number belongs to the row of a send of (instrument,
    // direction, volume) whose last report is shown (null before the first). Another terminal of
    // the same user numbers its orders in the same layout: once a row holds an order id, only
    // reports of that id are its own; before, a report of another instrument, side or volume than
    // the send's is another order's.
    static bool isReportOfRow(const MRVOrderModel &report, const QString &instrumentId,
                              MRVTradeDirectionType direction, int volume, const MRVOrderModel *shown);

    // The lots one order of volume asks of the accounts: their ratio shares through the dialog
    // (confirm), what the fast flow sends otherwise. What a window's check of an order of no lots
    // reads.
    int totalVolume(const QList<MRVTraderDataManager::TraderData *> &accounts, int volume, bool confirm) const;
    // Why an account's order would be refused now: the text of its state when it is not ready,
    // empty when it is ready. What a confirmation names for an account it leaves out.
    QString notReadyState(const MRVTraderDataManager::TraderData &account) const;

    // Of those, the lots that go out: an account that is not ready has its order refused. What a
    // window's total shows.
    int goingOutVolume(const QList<MRVTraderDataManager::TraderData *> &accounts, int volume, bool confirm) const;

    // The refusal of a confirmation whose shares one order cannot take: empty when every account's
    // volume is within maximum, else the text naming the others.
    static QString shareAboveMaximumText(const QList<OrderConfirmAccountInfo> &accounts, int maximum);

    // Plain instruments need a valid price with a quote behind it; a combination's spread may be
    // 0 or below; either lies on the instrument's grid (exactly, when typed). Shows the refusal box
    // and returns false otherwise. Prices leave the fan-out moved onto the grid by
    // MRVInstrumentResolution::priceOnGrid.
    bool checkPrice(const MRVInstrumentResolution &instrument, double price, bool hasValue, bool typed = false) const;
    // The rule of checkPrice for a typed price, without the box: for the editors that store prices.
    static bool isTypedPriceValid(const MRVInstrumentResolution &instrument, double price);

    // Opens or closes for the accounts, through the dialog (confirm) or at once with fastVolume (through
    // sendAccounts: a long list goes out a slice per turn).
    // False when nothing was sent: price refused, dialog cancelled, no rows.
    bool send(const Order &order, const QList<MRVTraderDataManager::TraderData *> &accounts, bool confirm);
    // One counter-side conditional order per eligible account: the checks with their boxes, the
    // eligible accounts with their shares, the dialog, then each confirmed row with a volume at once
    // on its road or to the delayed-order timer. False when nothing was handed over.
    bool sendCondition(const ConditionOrder &order, const QList<MRVTraderDataManager::TraderData *> &accounts);
    // The accounts of a list that can take a conditional order, and the names of those that cannot
    // (a local account that was never started is in neither).
    static QList<MRVTraderDataManager::TraderData *> conditionEligible(
        const QList<MRVTraderDataManager::TraderData *> &accounts, QStringList *ineligibleNames);

    // Close-and-reverse of the position side (0 long, 1 short) for the accounts; the dialog shows
    // price, the closing side's best price. The reverse is always confirmed in the dialog.
    bool reverse(const MRVInstrumentResolution &instrument, int positionDirection, double price, int volume,
                 const QList<MRVTraderDataManager::TraderData *> &accounts);

    // The per-account send (steps of one account): look-up, state check, then each leg with
    // volume above 0, close-today first. The legs share stamp. False when the account was refused.
    bool sendAccount(const QString &accountId, const QString &accountName, const MRVInstrumentResolution &instrument,
                     MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                     const MRVCustomNoStamp &stamp, const QString &batchId);
    // One account's order for sendAccounts: sendAccount's arguments.
    struct AccountOrder
    {
        QString accountId;
        QString accountName;
        MRVInstrumentResolution instrument;
        MRVTradeDirectionType direction = TradeDirectionBuy;
        MRVTradeOffsetType offset = TradeOffsetOpen;
        double price = 0;
        int volume = 0;
        MRVCustomNoStamp stamp;
        QString batchId;
    };
    // One working order for cancelOrders: cancelOrder's arguments.
    struct AccountCancel
    {
        QString accountId;
        QString accountName;
        QString orderId;
    };
    // How many requests sendAccounts and cancelOrders send in one turn of the event loop.
    static constexpr int accountsPerTurn = 25;
    // sendAccount for each order, in order: the first accountsPerTurn now, the rest a slice per later
    // turn of the event loop, so that a long list (a row of many accounts, an imported file) leaves
    // the GUI thread answering meanwhile; each slice runs ahead of the events posted since the
    // previous one (its answers, the fills' pushes). Requests of a later call (orders or cancels) go
    // out after those still waiting; sendCondition's confirmed rows share the same queue.
    void sendAccounts(const QList<AccountOrder> &orders);
    // cancelOrder for each, in order, in the same slices and queue as sendAccounts.
    void cancelOrders(const QList<AccountCancel> &cancels);
    int waitingAccounts() const { return m_waiting.size(); }
    // A delayed row: its legs to the timer with the row's timing; refused with the unknown-account
    // line when the hub no longer knows the account.
    bool delayAccount(const QString &accountId, const QString &accountName, const MRVInstrumentResolution &instrument,
                      MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                      int timingMode, int delaySeconds, const MRVCustomNoStamp &stamp, const QString &batchId);
    // One account's close-and-reverse on its road.
    bool reverseAccount(const QString &accountId, const QString &accountName,
                        const MRVInstrumentResolution &instrument, int positionDirection);

    // Withdraws a working order on its account's road; false (logged) when the account has no road.
    bool cancelOrder(const QString &accountId, const QString &accountName, const QString &orderId);
    // Takes a delayed order back from the timer; false (logged) when the timer no longer holds it.
    bool cancelDelayed(const QString &accountId, const QString &accountName, int customNo);
    // The same for a delayed conditional order; false, without a line, when the timer no longer holds it.
    bool cancelDelayedCondition(const QString &accountId, int customNo);

protected:
    void customEvent(QEvent *event) override;

private:
    // Every leg just before it leaves (at once or to the delayed-order timer).
    void leaving(const MRVFanOutLeg &leg);
    // What the legs of one order carry besides their account, side and volume.
    struct LegKind
    {
        MRVTradeOrderType orderType;
        MRVTradeHedgeType openHedge;
    };
    LegKind paramsKind() const { return {m_params.orderType, m_params.hedge}; }
    bool sendAccountOf(const LegKind &kind, const QString &accountId, const QString &accountName,
                       const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                       MRVTradeOffsetType offset, double price, int volume, const MRVCustomNoStamp &stamp,
                       const QString &batchId);
    bool delayAccountOf(const LegKind &kind, const QString &accountId, const QString &accountName,
                        const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                        MRVTradeOffsetType offset, double price, int volume, int timingMode, int delaySeconds,
                        const MRVCustomNoStamp &stamp, const QString &batchId);
    // Fills the dialog's accounts (and, for positionDirection 0 or 1, their closable lots) and
    // runs it; true with at least one confirmed row. An open (positionDirection -1) with a share
    // above maxShare is refused first.
    bool confirmRows(OrderConfirmInfo *info, const QList<MRVTraderDataManager::TraderData *> &accounts, int volume,
                     int positionDirection, QList<OrderConfirmAccountResult> *rows) const;
    // The legs of one account's order: an open whole, a close split by the exchange and today's lots.
    QList<MRVFanOutLeg> legsOf(const LegKind &kind, const QString &accountId, const QString &accountName,
                               const MRVInstrumentResolution &instrument,
                               MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price, int volume,
                               const MRVCustomNoStamp &stamp, const QString &batchId, bool delayed) const;
    void sendLeg(MRVTraderDataManager::TraderData *account, const MRVFanOutLeg &leg);
    void sendConditionLeg(const MRVHttpAccount &record, const MRVFanOutLeg &leg);
    // One confirmed row of sendCondition: delayed to the timer or sent now; false when refused.
    bool sendConditionRow(const ConditionOrder &order, MRVFanOutLeg leg, const CTPConditionOrderConfirmAccountResult &row);
    bool refuseCondition(const QString &title, const QString &text) const;
    // Shows the box of the accounts whose share is above maxShare; true when there is one. Only
    // the accounts an order can go to now count: a stopped account's share blocks nothing.
    bool refusedShareAboveMaximum(const QList<OrderConfirmAccountInfo> &accounts) const;
    const LegTexts &textsOf(MRVTradeOffsetType offset) const;
    static int closableOf(const MRVTraderDataManager::AccountPositionDataDetail &d, int positionDirection);
    bool ready(const MRVTraderDataManager::TraderData &account) const;
    // A confirmation's entry of an account: its share, and the state of one that is not ready,
    // which the confirmation leaves out.
    OrderConfirmAccountInfo confirmAccount(const MRVTraderDataManager::TraderData &account, int share) const;
    // The user log's line for each account a confirmation left out, as a refused send writes it;
    // an account among the confirmed rows (confirmed(id)) is left to its send.
    void sayLeftOut(const QList<OrderConfirmAccountInfo> &accounts, int level,
                    const std::function<bool(const QString &accountId)> &confirmed) const;

    // Appends one request per account to the waiting queue and sends the first slice at once.
    void queue(QList<std::function<void()>> requests);
    // Runs the next accountsPerTurn waiting requests and schedules the rest for the next turn.
    void sendWaitingSlice();

    Params m_params;
    QList<std::function<void()>> m_waiting; // one account's request each
    bool m_sliceScheduled = false;
};
