#pragma once

#include "sim/frameconnection.h"
#include "sim/tradewire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The trade server's side of every trade message: requests it decodes, replies and pushes it
// encodes. Plain structs with the server's own names; none of the terminal's classes are used.
namespace sim {

namespace tradecmd {
constexpr quint8 login = 10;
constexpr quint8 heartbeat = 11;
constexpr quint8 marginRate = 30;
constexpr quint8 commissionRate = 40;
constexpr quint8 orderInsert = 70;
constexpr quint8 orderAction = 71;
constexpr quint8 closeAndBackhand = 75;
constexpr quint8 conditionOrder = 86;
constexpr quint8 tradeInit = 105;
constexpr quint8 settlementConfirm = 111;
constexpr quint8 settlementInfo = 114;
} // namespace tradecmd

namespace tradepush {
constexpr quint8 accountStatus = '1';
constexpr quint8 tradingAccount = '2';
constexpr quint8 positionList = '3';
constexpr quint8 orderList = '4';
constexpr quint8 tradeList = '5';
constexpr quint8 order = 'F';
constexpr quint8 orderCancel = 'G';
constexpr quint8 trade = 'H';
constexpr quint8 position = 'I';
constexpr quint8 risk = 'M';
} // namespace tradepush

// Prices in order requests travel as the price times 10000 in an int64.
double priceFromTicks(qint64 ticks);

// ---- requests -------------------------------------------------------------------------------

// The password is held only while the login handler runs; describe() leaves it and the auth code out.
struct TradeLoginRequest
{
    qint8 clientType = 0;
    QString accountName;
    QString password;
    QString brokerId;
    qint8 reservedFlag = 0;
    QString reservedText;
    bool authFlag = false;
    QString appId;
    QString authCode;
    QString productInfo;
    QStringList frontAddresses;
    QStringList relayAddresses;

    QString describe() const;
};

struct OrderInsertRequest
{
    QString instrumentId;
    qint8 direction = 0;
    qint8 offset = 0;
    qint64 priceTicks = 0;
    qint32 volume = 0;
    qint32 custom = 0;
    qint8 orderType = 0;
    qint8 hedge = 0;

    double price() const { return priceFromTicks(priceTicks); }
};

struct OrderActionRequest
{
    QString orderId;
};

struct CloseAndBackhandRequest
{
    QString instrumentId;
    qint8 direction = 0;
    bool backhand = false;
    qint32 reserved[4] = {0, 0, 0, 0};
    QString reservedText1;
    QString reservedText2;
};

struct ConditionOrderRequest
{
    QString instrumentId;
    qint8 condition = 0;      // 0 <, 1 >, 2 <=, 3 >=
    qint64 condPriceTicks = 0;
    qint8 direction = 0;      // 0 buy, 1 sell
    qint8 offset = 0;         // 0 open, 1 close
    qint8 priceCode = 0;      // 0 explicit price, 1 opponent, 2 market, 3 over-price
    qint64 orderPriceTicks = 0;
    qint32 volume = 0;
    qint8 validity = 0;       // 0 today, 1 long-lived
    qint32 customNo = 0;
};

struct MarginRateQuery
{
    QString instrumentId;
    qint8 hedge = 0;
};

struct CommissionRateQuery
{
    QString instrumentId;
};

struct SettlementInfoQuery
{
    QString tradeDay;
};

// Each returns false when the body is shorter than its fields. Counts from the wire never reserve
// room before their items have been read.
bool decodeLogin(const QByteArray &body, TradeLoginRequest &out);
bool decodeOrderInsert(const QByteArray &body, OrderInsertRequest &out);
bool decodeOrderAction(const QByteArray &body, OrderActionRequest &out);
bool decodeCloseAndBackhand(const QByteArray &body, CloseAndBackhandRequest &out);
bool decodeConditionOrder(const QByteArray &body, ConditionOrderRequest &out);
bool decodeMarginRateQuery(const QByteArray &body, MarginRateQuery &out);
bool decodeCommissionRateQuery(const QByteArray &body, CommissionRateQuery &out);
bool decodeSettlementInfoQuery(const QByteArray &body, SettlementInfoQuery &out);

// ---- replies --------------------------------------------------------------------------------

struct TradeLoginReply
{
    qint32 loginResult = 0;  // 0 logged in, -10 redirect, -20 counter error, other < 0 refused
    qint32 newSessionId = 0;
    QString lastSettlementDate;
    QString lastSettlementTime;
    QString settlementInfo;
    qint32 counterErrorId = 0;
    QString counterErrorMessage;
    QString redirectHost;
    qint32 redirectPort = 0;
    qint32 redirectCommandPort = 0;
};

struct MarginRateReply
{
    qint32 errorCode = 0;
    QString errorMessage;
    QString instrumentId;
    qint8 investorRange = 1;
    QString brokerId;
    QString investorId;
    qint8 hedgeFlag = '1';
    double longByMoney = 0.1;
    double longByVolume = 0.0;
    double shortByMoney = 0.1;
    double shortByVolume = 0.0;
};

struct CommissionRateReply
{
    qint32 errorCode = 0;
    QString errorMessage;
    QString instrumentId;
    qint8 investorRange = 1;
    QString brokerId;
    QString investorId;
    double openByMoney = 0.0001;
    double openByVolume = 0.0;
    double closeByMoney = 0.0001;
    double closeByVolume = 0.0;
    double closeTodayByMoney = 0.0001;
    double closeTodayByVolume = 0.0;
};

struct SettlementConfirmReply
{
    qint32 errorCode = 0;
    QString errorMessage;
    QString brokerId;
    QString investorId;
    QString confirmDate;
    QString confirmTime;
};

struct SettlementInfoReply
{
    qint32 errorCode = 0;
    QString errorMessage;
    qint32 infoNumber = 1;
    QString infoText1;
    QString infoText2;
    QString content;
};

QByteArray encodeLoginReply(const TradeLoginReply &reply);
QByteArray encodeResultReply(qint32 result);
QByteArray encodeMarginRateReply(const MarginRateReply &reply);
QByteArray encodeCommissionRateReply(const CommissionRateReply &reply);
QByteArray encodeSettlementConfirmReply(const SettlementConfirmReply &reply);
QByteArray encodeSettlementInfoReply(const SettlementInfoReply &reply);

// ---- pushes ---------------------------------------------------------------------------------

struct SimOrder
{
    QString orderId;
    QString instrumentId;
    qint8 direction = 0;
    qint8 offset = 0;
    double price = 0.0;
    double averagePrice = 0.0;
    QString insertTime;
    QString tradeTime;
    qint32 tradedVolume = 0;
    qint32 volume = 0;
    qint32 volumeLeft = 0;
    qint8 hedge = 0;
    qint8 status = 0;        // 0 not traded, 1 partly, 2 traded, 3 cancelled, 4 error, 5 triggered
    QString statusMessage;
    bool isLocal = false;
    qint32 custom = 0;
    QString sysId;
    qint8 conditionType = '1';
    double stopPrice = 0.0;
    qint8 priceType = '2';
};

struct SimTrade
{
    QString tradeId;
    QString instrumentId;
    qint8 exchange = 0;
    qint8 direction = 0;
    qint8 offset = 0;
    qint8 hedge = 0;
    double price = 0.0;
    qint32 volume = 0;
    QString tradeTime;
    QString tradeDay;
    QString orderId;
    QString sysId;
};

struct SimPosition
{
    QString instrumentId;
    qint8 direction = 0;
    double price = 0.0;
    qint32 position = 0;
    qint32 ydPosition = 0;
    qint32 tdPosition = 0;
    qint8 hedge = 0;
    double closeProfit = 0.0;
    double positionProfit = 0.0;
    double commission = 0.0;
    double margin = 0.0;
    double positionCost = 0.0;
    double openCost = 0.0;
    double tdPrice = 0.0;
    double ydPrice = 0.0;
};

struct SimFunds
{
    QString tradingDay;
    QString currencyId = QStringLiteral("CNY");
    double deposit = 0.0;
    double withdraw = 0.0;
    double preBalance = 1000000.0;
    double positionProfit = 0.0;
    double closeProfit = 0.0;
    double commission = 0.0;
    double fund = 1000000.0;
    double currentMargin = 0.0;
    double frozenMargin = 0.0;
    double frozenCash = 0.0;
    double frozenCommission = 0.0;
    double available = 1000000.0;
    double risk = 0.0;
    double cashin = 0.0;
};

struct SimStatusItem
{
    qint8 kind = 1;          // 1 open permission, 2 close permission, 3 warning
    qint8 flag = 0;
    qint16 code = 0;
    qint32 value = 2;        // kinds 1, 2: 0 forbidden, 1 partly, 2 allowed; kind 3: 0 none, 1 present
    QString text;
};

struct SimRiskNotice
{
    qint64 accountId = 0;
    qint64 riskTime = 0;
    QString bigType;
    QString subType;
    QString text;
};

// The order push's error part: present only when isError is set.
struct SimOrderError
{
    bool isError = false;
    qint8 source = 0;        // 1 exchange order, 2 counter order, 3 exchange check, 4 counter cancel
    qint32 code = 0;
    QString message;
};

// The funds, position and order list pushes start with an error code and text; a non-zero code
// ends the body there. The frame's errorID stays 0: callers that test refusals set it themselves.
ReplyFrame pushAccountStatus(qint64 timestamp, qint8 pushType, const QList<SimStatusItem> &items);
ReplyFrame pushTradingAccount(const SimFunds &funds, qint32 errorCode = 0,
                              const QString &errorMessage = QString());
ReplyFrame pushPositionList(const QList<SimPosition> &positions, qint32 errorCode = 0,
                            const QString &errorMessage = QString());
ReplyFrame pushOrderList(const QList<SimOrder> &orders, qint32 errorCode = 0,
                         const QString &errorMessage = QString());
ReplyFrame pushTradeList(const QList<SimTrade> &trades);
ReplyFrame pushOrder(const SimOrder &order, const SimOrderError &error = SimOrderError());
ReplyFrame pushOrderCancel(const SimOrder &order);
ReplyFrame pushTrade(const SimTrade &trade);
ReplyFrame pushPosition(const SimPosition &position);
ReplyFrame pushRisk(const SimRiskNotice &notice);

// The record layouts, for tests that shape bodies by hand.
void writeOrder(TradeWireWriter &writer, const SimOrder &order, bool full);
void writeTrade(TradeWireWriter &writer, const SimTrade &trade);
void writePosition(TradeWireWriter &writer, const SimPosition &position);

} // namespace sim
