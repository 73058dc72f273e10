#pragma once

#include "model/mrvtradebrokerinfo.h"
#include "message/mrvtradeloginmessage.h"
#include "message/settlementinfoconfirmdata.h"
#include "message/quote/fetchquoteitem.h"
#include "message/tradelogindata.h"
#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "model/ctpconditionordertypes.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttpcustombroker.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvquotepricedata.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"
#include "model/mrvtradetypes.h"
#include "quote/mrvquotemanager.h"
#include "util/mrvheartbeatwatch.h"
#include "model/querysettlementinfotype.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

class MRVMessageBase;
class MRVQuoteMessageBase;
class MRVTraderManager;
class MRVTradePushOrderMessage;
class MRVTradePushOrderCancelMessage;
class MRVTradePushTradeMessage;
class MRVTradePushPositionMessage;
class MRVTradePushRiskSendRiskMessage;
class QTcpSocket;

// One cloud account's connection to the trade server: the long connection with login, heartbeats
// and pushes, the short command connections of its requests, its copy of the account's funds,
// positions, orders and trades, and their valuation from live quotes. It lives on the trader
// manager's thread and is used there only; getStatus, isStopped, isKeepConnected, isReconnecting,
// getTraderID and getAccountInfo may be read from other threads.
class MRVTrader : public QObject
{
    Q_OBJECT
public:
    // Completion of a command connection: the request message with its decoded reply, or null
    // when no reply arrived. Called exactly once per accepted request.
    using ReplyHandler = std::function<void(MRVMessageBase *)>;

    using QuotePriceData = MRVQuotePriceData;

    // Redirects followed per connection start before the login counts as refused.
    static constexpr int maxRedirects = 3;

    MRVTrader(const MRVHttpAccount &account, MRVTraderManager *traderManager, QObject *parent = nullptr);
    ~MRVTrader() override;

    bool connectStart();
    bool connectStop();
    // A started trader tries to log in again after its link dropped or its login went unanswered
    // within the command bound, until stopped (a refused login ends the tries).
    bool isReconnecting() const { return m_keepConnected && isReconnectable(); }
    // The user's stop of such a trader: its tries end and it reads disconnected. False when it
    // was not trying.
    bool stopReconnecting();
    // Whether connectStop has anything to stop: a trader logged in, trying to log in or keeping
    // its link, whatever its state. Only one stopped with nothing pending is left alone.
    bool stoppable() const { return m_keepConnected || m_loggedIn || isConnectionActive(); }
    // The timers connectStop kills, of all the traders it will stop, one kind after the other: Qt
    // finds a timer by walking its thread's timers from the soonest due, where a trader's three lie
    // far apart and one kind of the traders logged in together lies in a row. A stop of hundreds of
    // traders in turn walked most of the list three times for each.
    static void killStopTimers(const std::vector<MRVTrader *> &traders);

    MRVTraderStatus getStatus() const { return static_cast<MRVTraderStatus>(m_status.load()); }
    bool isConnectionActive() const;
    bool isStopped() const { return !isConnectionActive(); }
    bool isReconnectable() const;
    void setKeepConnected(bool keep) { m_keepConnected = keep; }
    bool isKeepConnected() const { return m_keepConnected; }
    QString getCounterCode() const { return m_brokerInfo.counterType; }
    QString getTraderID() const { return m_traderID; }
    QList<MRVOrderModel> getOrderList() const { return m_orderList; }
    MRVHttpAccount getAccountInfo() const;
    // getAccountInfo().toString(), without building it again while the account is unchanged.
    QString accountText() const;
    // Takes the edited login fields for the next connection; safe from any thread.
    void updateAccountInfo(const MRVHttpAccount &account);

    // Requests on command connections (trader manager's thread).
    bool tradeInit(bool useWorkerThread, ReplyHandler callback);
    bool settlementInfoConfirm(bool useWorkerThread, ReplyHandler callback);
    bool reqQrySettlementInfo(bool useWorkerThread, QuerySettlementInfoType type, QString tradeDay,
                              ReplyHandler callback);
    bool qryInstrumentMarginRate(bool useWorkerThread, const QString &instrumentid, MRVTradeHedgeType hedge,
                                 ReplyHandler callback);
    bool qryInstrumentCommissionRate(bool useWorkerThread, const QString &instrumentid, ReplyHandler callback);
    bool reqOrderInsert(bool useWorkerThread, const QString &instrumentid, MRVTradeDirectionType direction,
                        MRVTradeOffsetType offset, double price, int volume, int custom,
                        MRVTradeOrderType orderType, MRVTradeHedgeType hedge, ReplyHandler callback);
    bool reqOrderAction(bool useWorkerThread, const QString &orderid, ReplyHandler callback);
    bool reqCTPConditionOrderInsert(bool useWorkerThread, const QString &instrumentid,
                                    CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                                    CTPConditionOrderPriceTriggerMode condition, double condPrice,
                                    CTPConditionOrderPriceInputMode priceType, double orderPrice, int volume,
                                    CTPConditionOrderValidTimeRange validtimerange, int customNo,
                                    ReplyHandler callback);
    bool closeAndBackhand(bool useWorkerThread, const QString &instrumentid, MRVTradeDirectionType direction,
                          bool backhandFlag, ReplyHandler callback);
    bool reqFollowOrder(bool useWorkerThread, const QString &orderid, const QString &instrumentid,
                        MRVTradeDirectionType direction, MRVTradeOffsetType offset, int volume, int custom,
                        MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int pricetype, ReplyHandler callback);

    // Long connection.
    MRVMessageBase *getMessageObjectProto(qint8 opcode);
    bool processMessageFromConnection(MRVMessageBase *message);
    bool sendMessage(MRVMessageBase *message);
    bool writeBytesToConnection(const char *data, unsigned int length);
    bool needsAuthentication(const QString &serverType) const;

    void startHeartbeatTimer();
    void startPeriodCheckTimer();
    void startRefreshAccountSignalTimer();
    void killHeartbeatTimer();
    void killPeriodCheckTimer();
    void killRefreshAccountSignalTimer();
    void startLoginTimer();
    void killLoginTimer();
    // A login attempt ended without its reply (time-out, a refused, reset or closed link): said
    // once in the log view for a run of tries, which the period check repeats.
    void sayLoginUnanswered();

    void setStatus(int status);

    // Valuation (public for the valuation tests).
    bool updateInstrumentPrice(const QString &instrumentId, float price);
    bool updatePositionPrice(MRVInvestorPositionModel *position, float price);
    void recalculateAccountFunds();
    MRVAccountModel accountModel() const { return m_accountModel; }
    QMap<QString, MRVInvestorPositionModel> positionMap() const { return m_positionMap; }
    QStringList registeredInstruments() const { return m_registeredInstrumentList; }

    // Test hooks for the fixed intervals.
    void setHeartbeatIntervalMs(int ms) { m_heartbeatIntervalMs = ms; }
    void setPeriodCheckIntervalMs(int ms) { m_periodCheckIntervalMs = ms; }
    void setRefreshIntervalMs(int ms) { m_refreshIntervalMs = ms; }
    // Longest wait for a command reply before the request completes without one; also bounds a
    // login from the connection's start to its reply.
    void setCommandTimeoutMs(int ms) { m_commandTimeoutMs = ms; }
    static void setDefaultCommandTimeoutMs(int ms);
    // Intervals every trader created from now on starts with (tests shorten them; <= 0 keeps).
    struct Intervals
    {
        int heartbeatMs = 5000;
        int periodCheckMs = 10000;
        int refreshMs = 1000;
        int refreshPositionWaitMs = 300;
        // Heartbeats in a row without a frame before the long connection counts as half-open.
        int heartbeatSilenceLimit = 3;
    };
    static void setDefaultIntervals(const Intervals &intervals);

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void slotTradeConnected();
    void slotTradeDisconnected();
    void slotTradeConnectionReadyRead();
    void slotTradeConnectionError(QAbstractSocket::SocketError error);
    void slotInstrumentSimpleQuoteReceived(const MRVInstrumentQuoteModel &quote);
    void slotOptionSimpleQuoteChanged(const MRVInstrumentQuoteModel &quote);
    void slotQuoteManagetStatusChanged(MRVQuoteManager::QuoteManagerStatus status);

private:
    // Connection and login.
    bool resolveServer();
    QTcpSocket *createSocket();
    void resetConnection();
    void abortConnection(const QString &reason);
    void handleLoginReply(MRVTradeLoginMessage *message);
    void refuseLogin(const QString &userText);
    void onSettlementConfirmReply(MRVMessageBase *reply);
    void refreshAccountSignal();
    int startTimerChecked(int intervalMs, const char *failureText);

    // Sends a request on a command connection; the callback runs exactly once, with null when the
    // connector refuses to start, the connection fails or closes, or no reply comes in time.
    // With a completion context in worker mode, the callback runs on the context's thread. Outside
    // worker mode it runs on this trader's thread, wherever the exchange itself runs.
    // A query (query) is bounded by silence, an order command by the whole exchange.
    bool startCommand(bool useWorkerThread, MRVMessageBase *message, ReplyHandler callback,
                      QObject *completionContext = nullptr, bool query = false);
    // Common checks of a request: logged in and in an accepted state.
    bool checkRequest(std::initializer_list<int> states, bool refusalTextA, bool nullOnNotLoggedIn,
                      const ReplyHandler &callback);
    // An object that lives as long as the process on this trader's thread, for posted work.
    QObject *homeContext() const;

    // Pushes.
    void onFundsPush(MRVMessageBase *message);
    void onPositionListPush(MRVMessageBase *message);
    void onOrderListPush(MRVMessageBase *message);
    void onTradeListPush(MRVMessageBase *message);
    bool onTradePushOrderMessage(MRVTradePushOrderMessage *message);
    bool onTradePushOrderCancelMessage(MRVTradePushOrderCancelMessage *message);
    bool onTradePushTradeMessage(MRVTradePushTradeMessage *message);
    bool onTradePushPositionMessage(MRVTradePushPositionMessage *message);
    bool onAccountStatusPushMessage(MRVTradePushAccountStatusMessage *message);
    bool onTradePushRiskSendRiskMessage(MRVTradePushRiskSendRiskMessage *message);
    void logOrderError(int source, const MRVOrderModel &order, const QString &errorMessage);
    int findOrderIndex(const QString &orderId) const;
    // Puts a pushed order we did not have at the front of the list.
    void prependOrder(const MRVOrderModel &order);
    // withCondition: the push came in the full layout, with the trigger (a cancel push's short
    // layout has none: the kept order keeps its own).
    void updateOrderFromPush(const MRVOrderModel &pushed, int index, bool withCondition = true);

    // Emitters (only while the manager's signal switch is on).
    bool signalsOn() const;
    void sendTraderAccountChanged(const MRVAccountModel &account, bool init);
    void sendTraderPositionInit(const QList<MRVInvestorPositionModel> &positionList);
    void sendTraderOrderInit(const QList<MRVOrderModel> &orderList);
    void sendTraderTradeInit(const QList<MRVTradeModel> &tradeList);
    void sendTraderOrderUpdate(const MRVOrderModel &om, int updateType);
    void sendTraderOrderError(TradeOrderErrorSourceType errorType, int errorID, const QString &errMsg,
                              const MRVOrderModel &om);
    void sendTraderOrderAction(const MRVOrderModel &om);
    void sendTraderTrade(const MRVTradeModel &tm);
    void sendTraderPositionChanged(const QList<MRVInvestorPositionModel> &positionList, int updateType);
    void sendTraderAccountStatus(PushAccountStatusType pushType, qint64 timestamp,
                                 const QList<MRVTradePushAccountStatusMessage::AccountStatusData> &statusList);

    // Quote subscriptions and valuation.
    void connectToQuoteManager();
    void disconnectFromQuoteManager();
    bool updateQuoteRegist();
    void clearAllQuoteRegist();
    void forceRefreshPositionProfits();
    void valueSnapshot(const QList<FetchQuoteItem> &items, bool backup);
    // registQuote whose completion (the kind of outcome) runs on this trader's thread.
    void registQuoteOnThisThread(int type, bool regist, const QStringList &ids, std::function<void(int)> completion);
    void registSingleQuote(const QString &id, bool regist);
    void handleQuote(const MRVInstrumentQuoteModel &quote, bool option);
    bool valuePosition(MRVInvestorPositionModel *position, float price, bool keepOptionValueWhenMissing);

    MRVTraderManager *m_traderManager;
    int m_quoteManagerStatus = 0;
    const QString m_traderID;
    mutable QMutex m_accountMutex; // guards m_accountInfo against updateAccountInfo from other threads
    MRVHttpAccount m_accountInfo;
    // m_accountInfo's text for the log lines, made by the first line after a change (under the same
    // lock): a logout of hundreds of accounts built every one again.
    mutable QString m_accountText;
    MRVHttpCustomBroker m_customBroker;
    MRVTradeBrokerInfo m_brokerInfo;
    QTcpSocket *m_socket = nullptr;
    std::atomic<int> m_status{0};
    std::atomic<bool> m_keepConnected{false};
    bool m_loggedIn = false;
    bool m_initListsReceived = false;
    bool m_quoteRegistPending = false;
    bool m_quoteSignalsConnected = false;
    // Dropped by their handles: a disconnect by signal and slot walks every receiver of the quote
    // manager's signal, which at hundreds of accounts was a good part of each account's stop.
    QMetaObject::Connection m_quoteConnections[3];
    bool m_loginFailed = false;
    int m_redirectCount = 0;
    bool m_inRefresh = false;
    int m_session = 0; // counts the connections reset: a wait tells whether its session ended
    MRVHeartbeatWatch m_heartbeatWatch;
    // Heartbeats sent without any frame arriving before the connection counts as half-open.
    int m_heartbeatSilenceLimit = 3;
    int m_heartbeatTimerID = -1;
    int m_periodCheckTimerID = -1;
    int m_refreshAccountTimerID = -1;
    int m_loginTimerID = -1;
    bool m_loginUnansweredSaid = false;
    MRVTradeLoginMessage *m_loginMessage = nullptr;
    TradeLoginData m_loginData;
    SettlementInfoConfirmData m_settlementInfoConfirmData;
    QStringList m_registeredInstrumentList;
    QMap<QString, QuotePriceData> m_instrumentQuoteMap;
    QList<MRVTradePushAccountStatusMessage::AccountStatusData> m_accountStatusList;
    qint64 m_accountStatusTimestamp = -1;
    MRVAccountModel m_accountModel;
    bool m_accountChanged = false;
    QMap<QString, MRVInvestorPositionModel> m_positionMap;
    int m_positionSequence = 0;
    bool m_positionChanged = false;
    QList<MRVOrderModel> m_orderList;
    // The ids in m_orderList: a new order's push would otherwise walk every order of the day.
    QSet<QString> m_orderIds;
    QList<MRVTradeModel> m_tradeList;

    int m_heartbeatIntervalMs = 5000;
    int m_periodCheckIntervalMs = 10000;
    int m_refreshIntervalMs = 1000;
    int m_refreshPositionWaitMs = 300;
    int m_commandTimeoutMs;
};
