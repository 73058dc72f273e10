#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sim {

// The quote server's command codes and push opcodes. The same numbers mean other things on the
// trade server, so its table is kept apart.
namespace QuoteCommand {
constexpr quint8 Login = 100;
constexpr quint8 Regist = 101;
constexpr quint8 OptionList = 105;
constexpr quint8 InstrumentExList = 106;
constexpr quint8 InstrumentList = 107;
constexpr quint8 MainInstrumentList = 108;
constexpr quint8 NightInstrumentList = 109;
constexpr quint8 Heartbeat = 120;      // 'x', also the opcode of its reply on the long connection
constexpr quint8 Fetch = 123;
constexpr quint8 FetchBackup = 124;
constexpr quint8 ExchangeList = 129;   // 0x81
constexpr quint8 ProductList = 130;    // 0x82
constexpr quint8 PushQuote = 50;               // '2'
constexpr quint8 PushInstrumentStatus = 59;    // ';'
constexpr quint8 PushCombinationQuote = 60;    // '<'
constexpr quint8 PushCombinationStatus = 69;   // 'E'
constexpr quint8 PushOptionQuote = 70;         // 'F'
} // namespace QuoteCommand

// Login request. The password is handed to the login check and then dropped; it is never kept.
struct QuoteLoginRequest
{
    qint8 clientType = 0;
    QString username;
    QString password;
    QString macAddress;
};
bool decodeQuoteLogin(const QByteArray &body, QuoteLoginRequest &request);

struct QuoteLoginReply
{
    qint32 sessionId = 0;
    quint16 longConnectionPort = 0;
    qint32 extra = 0;
};
QByteArray encodeQuoteLoginReply(const QuoteLoginReply &reply);

// The body of a heartbeat reply: the server clock and its status flag (15 bytes).
struct QuoteServerClock
{
    qint16 year = 0;
    qint8 month = 0;
    qint8 day = 0;
    qint8 hour = 0;
    qint8 minute = 0;
    qint8 second = 0;
    qint16 reserved16 = 0;
    qint8 statusFlag = 1;
    qint32 reserved32 = 0;
    qint8 reserved8 = 0;
};
QByteArray encodeHeartbeatReply(const QuoteServerClock &clock);

// A subscription request: kind 5,1 is simple, 10,1 full, 0,0 a cancellation.
struct QuoteRegistRequest
{
    enum class Level { Cancel, Simple, Full, Unknown };
    qint8 kind = 0;
    qint8 on = 0;
    bool snapshot = false;
    QStringList instrumentIds;

    Level level() const;
};
bool decodeQuoteRegist(const QByteArray &body, QuoteRegistRequest &request);

// A snapshot request (123 and 124): the comma-joined ids, in the order sent.
bool decodeFetchQuote(const QByteArray &body, QStringList &instrumentIds);

// One snapshot record; the backup source (124) leaves status off the wire.
struct SnapshotRecord
{
    QString instrumentCode;
    qint32 status = 0;
    qint32 updateTime = 0;
    float openPrice = 0;
    float highPrice = 0;
    float lowPrice = 0;
    float preClosePrice = 0;
    float lastPrice = 0;
    qint32 volume = 0;
    double turnover = 0;
    qint32 openInterest = 0;
    float preSettlementPrice = 0;
    qint32 field41 = 0;
    qint32 field42 = 0;
    qint32 preOpenInterest = 0;
    float field91 = 0;
    float field92 = 0;
    float settlementPrice = 0;
    float buy1Price = 0;
    qint32 buy1Volume = 0;
    float sell1Price = 0;
    qint32 sell1Volume = 0;
};
QByteArray encodeFetchQuoteReply(const QList<SnapshotRecord> &records, bool backup);

// The reference-list requests: 105 carries four strings, 106 two, the others nothing.
bool decodeListRequest(quint8 command, const QByteArray &body);

struct SimExchange
{
    QString exchangeId;
    QString exchangeName;
};
struct SimInstrument
{
    QString exchangeId;
    QString productId;
    QString instrumentId;
    QString instrumentName;
    qint32 volumeMultiple = 0;
};
struct SimInstrumentEx
{
    SimInstrument instrument;
    qint32 extraInt1 = 0;
    qint8 extraByte = 0;
    qint32 extraInt2 = 0;
};
struct SimTradingSection
{
    qint16 start = 0; // HHMM
    qint16 end = 0;   // HHMM
    qint8 flag = 0;
    qint8 nextDay = 0;
};
struct SimProduct
{
    QString exchangeId;
    QString productId;
    QString productName;
    qint8 priceDecimals = 0;
    float priceTick = 0;
    qint8 productClass = 0;
    QList<SimTradingSection> sections;
};
struct SimOption
{
    QString optionId;
    QString productId;
    QString optionName;
    QString text4;
    QString text5;
    QString underlyingProductId;
    double double7 = 0;
    QString exchangeId;
    qint32 priceTick = 0; // ten-thousandths of a price unit
    double double10 = 0;
    qint32 volumeMultiple = 0;
    qint32 int12 = 0;
    qint32 int13 = 0;
    QString texts14to18[5];
    qint32 ints19to22[4] = {0, 0, 0, 0};
};

QByteArray encodeExchangeList(const QList<SimExchange> &exchanges);
// 107, 108 and 109 share this layout (the multiple before the name).
QByteArray encodeInstrumentList(const QList<SimInstrument> &instruments);
QByteArray encodeInstrumentExList(const QList<SimInstrumentEx> &instruments);
QByteArray encodeProductList(const QList<SimProduct> &products);
QByteArray encodeOptionList(const QList<SimOption> &options);

// One changed field of a quote push; the field id decides how the value travels.
struct QuotePushItem
{
    qint8 fieldId = 0;
    double value = 0;
};
struct FuturesQuotePush
{
    QString instrumentId; // at most 10 bytes
    qint8 hour = 0;
    qint8 minute = 0;
    qint8 second = 0;
    QList<QuotePushItem> items;
};
struct DatedQuotePush
{
    QString instrumentId;
    qint16 year = 0;
    qint8 month = 0;
    qint8 day = 0;
    qint8 hour = 0;
    qint8 minute = 0;
    qint8 second = 0;
    QList<QuotePushItem> items;
};
struct StatusPush
{
    QString instrumentId;
    qint32 status = 0;
};
QByteArray encodeFuturesQuotePush(const FuturesQuotePush &push);
// Option (70) and combination (60) quotes share the dated layout.
QByteArray encodeDatedQuotePush(const DatedQuotePush &push);
QByteArray encodeInstrumentStatusPush(const StatusPush &push);
QByteArray encodeCombinationStatusPush(const StatusPush &push);

} // namespace sim
