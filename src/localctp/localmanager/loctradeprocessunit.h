#pragma once

#include "localctp/localmanager/loctradecommandqueue.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "localctp/loccustomnumberbook.h"
#include "localctp/localunit/loctradercallbackbase.h"
#include "model/mrvtradebrokerinfo.h"
#include "model/ctpconditionordertypes.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttpcustombroker.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvquotepricedata.h"
#include "message/quote/fetchquoteitem.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteregisttype.h"
#include "model/querysettlementinfotype.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LOCTradeCommandBase;
class QTimer;
class LOCTradeProcessManager;

// One local account: logs in through its counter adapter on a thread of its own and then works
// through its command queue. The unit thread is the only one that touches the account's data;
// requests, answers and returns reach it as commands. A stop abandons the run: the thread ends on
// its own soon after, reports nothing more and is deleted only once finished.
class LOCTradeProcessUnit : public QThread, public LOCTraderCallbackBase
{
    Q_OBJECT
public:
    using Completion = std::function<void(LOCTradeCommandBase *)>;

    using QuotePriceData = MRVQuotePriceData;

    explicit LOCTradeProcessUnit(LOCTradeProcessManager *manager, QObject *parent = nullptr,
                                 LOCUnitEnvironment environment = LOCUnitEnvironment::standard());
    ~LOCTradeProcessUnit() override;

    bool setCTPLoginInfo(const MRVHttpAccount &account);
    // The account's custom numbers of the trading day, kept by the manager across the account's
    // units; before the start. A unit given none keeps its own.
    void setCustomNumbers(std::shared_ptr<LOCCustomNumberBook> book);
    bool startProcessUnit();
    bool stopProcessUnit();

    // 0 not connected, 1 logging in, 2 confirmed, 3 disconnecting, 4 disconnected, 5 login failed.
    int getStatus() const { return m_status.load(); }
    QString getTraderID() const { return m_traderID; }
    int getCTPObjectType() const { return m_ctpObjectType; }
    QStringList frontAddresses() const { return m_frontAddressList; }
    bool isStopped() const;
    bool isWorking() const;
    bool isConfirmed() const { return getStatus() == 2; }
    // How the last run ended: the manager logs a dropped account in again, never a refused one.
    enum class RunEnd { None, Dropped, Refused, Failed };
    RunEnd runEnd() const { return RunEnd(m_runEnd.load()); }
    // The account as given to setCTPLoginInfo (owning thread).
    MRVHttpAccount account() const { return m_accountInfo; }
    // The counter left a request unanswered for the answer bound and has said nothing since: new
    // orders are refused with that reason until it speaks again.
    bool isNotAnswering() const { return m_notAnswering.load(); }
    void addCommand(LOCTradeCommandBase *command, bool toFront);

    int getQueryInterval() const;
    int getOrderInsertInterval() const;

    bool reqSettlementInfoConfirm(Completion completion);
    bool reqQrySettlementInfo(Completion completion);
    bool reqQryDayOrMonthSettlementInfo(const QString &date, QuerySettlementInfoType type, Completion completion);
    bool reqQryTradingAccount(Completion completion);
    bool reqQryInstrumentMarginRate(const QString &instrumentID, LOCTradeHedgeType hedge, Completion completion);
    bool reqQryInstrumentCommissionRate(const QString &instrumentID, Completion completion);
    bool reqOrderInsert(const MRVInstrumentResolution &instrument, LOCTradeDirectionType direction,
                        LOCTradeOffsetType offset, double price, int volume, int customNo,
                        LOCTradeOrderPriceType priceType, LOCTradeHedgeType hedge, Completion completion);
    bool reqOrderAction(const QString &orderID, Completion completion);
    bool reqCTPConditionOrderInsert(const MRVInstrumentResolution &instrument, CTPConditionOrderDirection direction,
                                    CTPConditionOrderOffset offset, CTPConditionOrderPriceTriggerMode triggerMode,
                                    double triggerPrice, CTPConditionOrderPriceInputMode priceInputMode,
                                    double limitPrice, int volume, CTPConditionOrderValidTimeRange validTimeRange,
                                    int customNo, CTPConditionTradeHedgeType hedge, Completion completion);

    // The adapter's reports, on the counter library's threads.
    void onRspUserLogin(LOCCTPObjectBase *, int sessionID, int frontID, int maxOrderRef, LOCLoginAccountInfo info,
                        int errorID) override;
    void onFrontDisconnected(LOCCTPObjectBase *, int reason) override;
    void onRspSettlementInfoConfirm(LOCCTPObjectBase *, LOCSettlementInfoConfirm, int, QString) override;
    void OnRspQrySettlementInfo(LOCCTPObjectBase *, LOCSettlementInfo, int, QString) override;
    void onRspQryTradingAccount(LOCCTPObjectBase *, LOCTradingAccountModel, int, QString) override;
    void onRspQryInvestorPosition(LOCCTPObjectBase *, QList<LOCInvestorPositionModel>, int, QString) override;
    void onRspQryInstrumentMarginRate(LOCCTPObjectBase *, LOCInstrumentMarginRateModel, int, QString) override;
    void OnRspQryInstrumentCommissionRate(LOCCTPObjectBase *, LOCInstrumentCommissionRateModel, int,
                                          QString) override;
    void onRtnErrOrder(LOCCTPObjectBase *, LOCOrderModel, LOCRtnErrOrderType, int, QString) override;
    void onRtnOrderCancel(LOCCTPObjectBase *, LOCOrderModel) override;
    void onRtnOrder(LOCCTPObjectBase *, LOCOrderModel, int updateType) override;
    void onRtnPosition(LOCCTPObjectBase *, LOCInvestorPositionModel, int updateType) override;
    void onRtnTrade(LOCCTPObjectBase *, LOCTradeModel) override;
    void onRtnErrCancel(LOCCTPObjectBase *, LOCOrderModel, LOCRtnErrOrderType, int, QString) override;

protected:
    void run() override;

private slots:
    // Quote manager signals, on the thread that owns the unit object: each becomes a command.
    void slotQuoteManagetStatusChanged(MRVQuoteManager::QuoteManagerStatus status);
    void slotInstrumentSimpleQuoteReceived(const MRVInstrumentQuoteModel &quote);
    void slotOptionSimpleQuoteReceived(const MRVInstrumentQuoteModel &quote);

private:
    struct LoginAnswer
    {
        bool arrived = false;
        int sessionID = 0;
        int frontID = 0;
        int maxOrderRef = 0;
        LOCLoginAccountInfo info;
    };

    // An order or a cancel sent and not yet returned by the counter: said unknown once the bound
    // passes, and again if the link ends before its return.
    struct AwaitedOrder
    {
        int customNo = 0;
        QString cancelOf; // a cancel: the id of the order it withdraws; empty for an order
        qint64 sentMs = 0;
        QString words; // what the log lines name it by
        bool said = false;
    };
    void awaitReturn(int customNo, const QString &words);
    void awaitCancelReturn(const QString &orderID, const QString &words);
    // A return (or refusal) of the order: its own wait and that of a cancel of it end.
    void returned(int customNo, const QString &orderID = QString());
    // A request reached the counter: it waits for the counter to speak.
    void wentOut();
    // The counter spoke (an answer or a return).
    void heard();
    // The bounds of the counter's answers, at every turn of the loop.
    void watchCounter();
    void sayUnreturnedAtDrop();
    // The refusal of an order while the counter does not answer; false when it answers.
    bool refuseWhileNotAnswering(LOCTradeCommandBase *command);
    QString notAnsweringText() const;

    bool checkCTPObjectData() const;
    bool abandoned() const { return m_abandoned.load(); }
    // A positions query (the silent counter's probe, or one after a fill) still queued when the
    // unit stops: nobody waits for it, and its refusal is no fault.
    bool isQueryLeftAtStop(int type) const;
    void reportUnitStatus(int state);
    // The login's one outcome; reason says why a failed one failed, for the user (may be empty).
    void emitLoginErrorId(int errorID, const QString &reason = QString());
    template <class Emit>
    void emitUnlessAbandoned(Emit emitter);
    bool waitCTPLogin();
    void mainLoop();
    bool dispatch(LOCTradeCommandBase *command);
    void clearUnitData();
    // Completes a command: through its wrapper with the code, or deletes a command nobody waits for.
    static void complete(LOCTradeCommandBase *command, int code);
    void waitRequestInterval(int interval);
    // A query's wait for its turn: the query interval since the last query and interval since the
    // last request. False, at once, when an order or cancel is queued meanwhile.
    bool waitQueryTurn(int interval);
    bool refuseAtEntry(const char *text, LOCTradeCommandBase *temporary, const Completion &completion);
    bool refuseAtEntryWhileNotAnswering(LOCTradeCommandBase *temporary, const Completion &completion);
    bool queueRequest(LOCTradeCommandBase *command, Completion completion);
    // The handlers' common head: state, pacing, adapter. Null when the command was completed.
    LOCCTPObjectBase *beginRequest(LOCTradeCommandBase *command, const char *stateText, int interval);
    bool sendQuery(LOCTradeCommandBase *command, bool sent, const char *refusedText);
    // Completes a request the adapter refused with -3 and the adapter's reason.
    void refuseRequest(LOCTradeCommandBase *command, const char *refusedText);
    bool sendOrder(LOCTradeCommandBase *command, bool sent, const char *refusedText);
    void addPositionQuery(const QString &instrumentID);
    // Completes the given query with the answer, else the waiting query of the type; with none the
    // answer is dropped.
    template <class Rsp>
    bool completePending(Rsp *answer, int expectedType, LOCTradeCommandBase *pending = nullptr);
    // The waiting margin (9) or commission (17) query an answer for the instrument and hedge flag
    // (0 any) is for, taken from the waiting list; an empty id takes the oldest of the type.
    LOCTradeCommandBase *takeRateQuery(int type, const QString &instrumentID, char hedge);
    LOCTradeCommandBase *takePendingQuery(int type);

    // A market order as the instrument's exchange (as the order's maker resolved it, empty for an
    // instrument nobody lists) takes it: false when it cannot be priced.
    bool marketOrder(const QString &instrumentID, const QString &exchangeID, char direction,
                     LOCTradeOrderPriceType &priceType, double &price) const;
    // Completes a market order that cannot be priced with -3 and the reason.
    void refuseUnpricedMarketOrder(LOCTradeCommandBase *command, const QString &instrumentID);
    bool processReqOrderInsert(LOCTradeCommandBase *command);
    bool processReqOrderAction(LOCTradeCommandBase *command);
    bool processReqCTPCondOrderInsert(LOCTradeCommandBase *command);
    bool processReqQuery(LOCTradeCommandBase *command);
    bool processOnRtnOrder(LOCTradeCommandBase *command);
    bool processOnRtnTrade(LOCTradeCommandBase *command);
    bool processOnRtnPosition(LOCTradeCommandBase *command);
    bool processOnRsp(LOCTradeCommandBase *command);
    bool processOnRtnOrderCancel(LOCTradeCommandBase *command);
    bool processOnRtnErrOrder(LOCTradeCommandBase *command);
    bool processOnRtnErrCancel(LOCTradeCommandBase *command);
    bool processRefreshTick(LOCTradeCommandBase *command);
    // Funds from the positions' profits: money in double, risk 0 without a fund.
    void recalculateAccountFunds();
    void startRefreshAccountAndPositionTimer();
    void stopRefreshAccountAndPositionTimer();

    // Quote subscriptions and valuation (unit thread).
    void connectToQuoteManager();
    void disconnectFromQuoteManager();
    bool updateQuoteRegist();
    int releaseAllQuoteRegist();
    void forceRefreshPositionProfits();
    bool updateInstrumentPrice(const QString &instrumentID, float price);
    bool updateOptionInstrumentPrice(const QString &instrumentID, float price);
    // Both of the above: the held rows of one instrument valued at a price (an option also by its
    // market value).
    bool valuePositions(const QString &instrumentID, float price, bool option);
    // The valuation of one held position from the quote kept for its instrument (position returns
    // and position answers), so that a fill's new volume is valued before it is reported.
    void valuePositionFromQuoteMap(const QString &instrumentID);
    void setRegisteredInstruments(const QStringList &ids);
    // registQuote whose outcome (a RegistKind) is handled on the unit thread.
    void registQuoteOnUnitThread(MRVQuoteRegistType type, bool regist, const QStringList &ids,
                                 std::function<void(int)> done);
    void valueSnapshot(const QList<FetchQuoteItem> &items, bool backup);
    void onQuoteStatus(int status);
    void onQuote(const MRVInstrumentQuoteModel &quote, bool option);

    LOCTradeProcessManager *m_manager;
    LOCUnitEnvironment m_env;
    int m_ctpObjectType = 0;
    std::unique_ptr<LOCCTPAdapterHandle> m_adapter; // guarded by m_adapterMutex once the thread runs
    std::shared_ptr<LOCCustomNumberBook> m_customNumbers = std::make_shared<LOCCustomNumberBook>();
    mutable QMutex m_adapterMutex;
    std::atomic<int> m_status{0};
    QString m_traderID;
    MRVHttpAccount m_accountInfo;
    MRVTradeBrokerInfo m_brokerInfo;
    MRVHttpCustomBroker m_customBroker;
    QString m_userID;
    QString m_password;
    QString m_brokerID;
    QString m_authCode;
    QString m_appID;
    QString m_userProductInfo;
    QStringList m_frontAddressList;
    LOCTradeCommandQueue m_commandQueue;
    bool m_exitMainLoop = false;
    qint64 m_lastRequestTime = -1;
    qint64 m_lastQueryTime = -1;
    std::vector<LOCTradeCommandBase *> m_pendingQueries; // at most one of each kind
    int m_loginResult = 0;
    int m_sessionID = 0;
    int m_frontID = 0;
    int m_maxOrderRef = 0;
    // The reference of the next order sent: it rises within every counter session, as the counter
    // refuses one that does not (the terminal's own numbers are taken at the click, in no order).
    int m_nextOrderRef = 0;
    LOCTradingAccountModel m_accountModel;
    QList<LOCInvestorPositionModel> m_positionList;
    QList<LOCOrderModel> m_orderList;
    // The login answer as the counter thread leaves it, and whether the attempt was reported.
    QMutex m_loginMutex;
    LoginAnswer m_loginAnswer;
    bool m_loginReported = false;
    // Set by a stop: the run ends quietly and reports nothing more. Emissions take m_emitMutex.
    std::atomic<bool> m_abandoned{false};
    mutable QMutex m_emitMutex;
    std::atomic<bool> m_started{false};
    // Set by a stop of a unit logging in or logged in: the run releases the adapter as it ends.
    std::atomic<bool> m_releaseOnExit{false};
    std::atomic<int> m_runPhase{0};
    bool m_loggedIn = false;
    bool m_positionChanged = false;
    bool m_accountChanged = false;
    QTimer *m_refreshTimer = nullptr; // lives on the owning thread

    // Quote side; unit thread only, except the published filter.
    bool m_running = false;
    int m_quoteManagerStatus = 0;
    bool m_quoteRegistPending = false;
    std::atomic<bool> m_quoteSignalsConnected{false};
    // Dropped by their handles (set and dropped on the unit's thread): a disconnect by signal and
    // slot walks every receiver of the quote manager's signal.
    QMetaObject::Connection m_quoteConnections[3];
    QStringList m_registeredInstrumentList;
    QMap<QString, QuotePriceData> m_instrumentQuoteMap;
    // The subscribed ids in lower case, read by the quote slots to drop quotes of other instruments.
    mutable QMutex m_quoteFilterMutex;
    QSet<QString> m_quoteFilter;
    // Completions from connector threads reach the unit through this gate; closed at destruction.
    struct Gate
    {
        QMutex mutex;
        LOCTradeProcessUnit *unit = nullptr;
    };
    std::shared_ptr<Gate> m_gate;
    int m_positionFlushDue = 0; // the tick whose list is still to go out, 0 none
    // Unit thread: the orders awaiting their first return and when the counter last spoke.
    std::vector<AwaitedOrder> m_awaited;
    qint64 m_lastHeardMs = -1;
    // When the oldest request sent since the counter last spoke went out (-1 none), and the latest
    // one; a request the adapter refused never went out. Not the pacing's m_lastRequestTime.
    qint64 m_waitingSinceMs = -1;
    qint64 m_lastSentMs = -1;
    std::atomic<bool> m_notAnswering{false};
    qint64 m_notAnsweringSinceMs = -1; // on the unit's thread
    std::atomic<int> m_runEnd{0};
    // Runs work on the unit thread through its queue, as long as the unit exists; false when it
    // is gone.
    static bool postToUnit(const std::weak_ptr<Gate> &gate, std::function<void(LOCTradeProcessUnit *)> work);
};
