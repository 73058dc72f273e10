/*
 * Translates between the quote protocol's message bodies and plain structs. Decoders read the
 * fields in wire order and report through the reader's ok() whether that worked; encoders append
 * them in wire order and return the bytes. The functions share no state. The order and width of
 * the reader and writer calls are the layout itself, so moving or retyping one changes what the
 * other side reads in all the fields after it.
 */
#include "sim/quotemessages.h"

#include "sim/quotewire.h"

namespace sim {

// The request is written to even when decoding fails, so its fields may be used only after a true
// result.
bool decodeQuoteLogin(const QByteArray &body, QuoteLoginRequest &request)
{
    QuoteWireReader reader(body);
    request.clientType = reader.int8();
    request.username = reader.string();
    request.password = reader.string();
    request.macAddress = reader.string();
    return reader.ok();
}

QByteArray encodeQuoteLoginReply(const QuoteLoginReply &reply)
{
    QuoteWireWriter w;
    // The port keeps its 16 bits but is written as signed: 40000 goes out as -25536, and the
    // receiver has to read it back as unsigned.
    w.int32(reply.sessionId).int16(qint16(reply.longConnectionPort)).int32(reply.extra);
    return w.bytes();
}

QByteArray encodeHeartbeatReply(const QuoteServerClock &c)
{
    QuoteWireWriter w;
    // The fields add up to the 15 bytes of the reply: 7 for date and time, then 2 + 1 + 4 + 1. The
    // reserved ones must be written too, or the status flag and the length would be off.
    w.int16(c.year).int8(c.month).int8(c.day).int8(c.hour).int8(c.minute).int8(c.second);
    w.int16(c.reserved16).int8(c.statusFlag).int32(c.reserved32).int8(c.reserved8);
    return w.bytes();
}

// Kind and on count only as a pair: 5,0 is Unknown, not a cancellation. The snapshot flag plays no
// part.
QuoteRegistRequest::Level QuoteRegistRequest::level() const
{
    if (kind == 5 && on == 1)
        return Level::Simple;
    if (kind == 10 && on == 1)
        return Level::Full;
    if (kind == 0 && on == 0)
        return Level::Cancel;
    return Level::Unknown;
}

namespace {
QStringList splitIds(const QString &joined)
{
    // Splitting an empty string would give a list with one empty id, so no ids is handled apart.
    // An empty part between two commas is kept as an empty id.
    if (joined.isEmpty())
        return QStringList();
    return joined.split(QLatin1Char(','));
}
} // namespace

bool decodeQuoteRegist(const QByteArray &body, QuoteRegistRequest &request)
{
    QuoteWireReader reader(body);
    request.kind = reader.int8();
    request.on = reader.int8();
    request.snapshot = reader.int8() != 0;
    request.instrumentIds = splitIds(reader.string());
    return reader.ok();
}

bool decodeFetchQuote(const QByteArray &body, QStringList &instrumentIds)
{
    QuoteWireReader reader(body);
    instrumentIds = splitIds(reader.string());
    return reader.ok();
}

QByteArray encodeFetchQuoteReply(const QList<SnapshotRecord> &records, bool backup)
{
    QuoteWireWriter w;
    // The count has 16 bits, so a reply can announce at most 32767 records.
    w.int16(qint16(records.size()));
    for (const SnapshotRecord &r : records) {
        w.string(r.instrumentCode);
        // Without the status a backup record is 4 bytes shorter, so the flag must match the
        // command being answered.
        if (!backup)
            w.int32(r.status);
        w.int32(r.updateTime);
        w.float32(r.openPrice).float32(r.highPrice).float32(r.lowPrice).float32(r.preClosePrice);
        w.float32(r.lastPrice).int32(r.volume).float64(r.turnover).int32(r.openInterest);
        w.float32(r.preSettlementPrice).int32(r.field41).int32(r.field42).int32(r.preOpenInterest);
        w.float32(r.field91).float32(r.field92).float32(r.settlementPrice);
        w.float32(r.buy1Price).int32(r.buy1Volume).float32(r.sell1Price).int32(r.sell1Volume);
    }
    return w.bytes();
}

// The strings are read only to check that they are there; their contents are dropped and do not
// filter the list.
bool decodeListRequest(quint8 command, const QByteArray &body)
{
    QuoteWireReader reader(body);
    const int strings = command == QuoteCommand::OptionList ? 4
                        : command == QuoteCommand::InstrumentExList ? 2 : 0;
    for (int i = 0; i < strings; ++i)
        reader.string();
    return reader.ok();
}

QByteArray encodeExchangeList(const QList<SimExchange> &exchanges)
{
    QuoteWireWriter w;
    w.int16(qint16(exchanges.size()));
    for (const SimExchange &e : exchanges)
        w.string(e.exchangeId).string(e.exchangeName);
    return w.bytes();
}

QByteArray encodeInstrumentList(const QList<SimInstrument> &instruments)
{
    QuoteWireWriter w;
    w.int16(qint16(instruments.size()));
    for (const SimInstrument &i : instruments) {
        w.string(i.exchangeId).string(i.productId).string(i.instrumentId);
        w.int32(i.volumeMultiple).string(i.instrumentName);
    }
    return w.bytes();
}

// Differs from encodeInstrumentList in more than the extra fields: the count has 32 bits and the
// name comes before the multiple.
QByteArray encodeInstrumentExList(const QList<SimInstrumentEx> &instruments)
{
    QuoteWireWriter w;
    w.int32(instruments.size());
    for (const SimInstrumentEx &x : instruments) {
        const SimInstrument &i = x.instrument;
        w.string(i.exchangeId).string(i.productId).string(i.instrumentId).string(i.instrumentName);
        w.int32(i.volumeMultiple).int32(x.extraInt1).int8(x.extraByte).int32(x.extraInt2);
    }
    return w.bytes();
}

QByteArray encodeProductList(const QList<SimProduct> &products)
{
    QuoteWireWriter w;
    w.int16(qint16(products.size()));
    for (const SimProduct &p : products) {
        w.string(p.exchangeId).string(p.productId).string(p.productName);
        w.int8(p.priceDecimals).float32(p.priceTick).int8(p.productClass);
        // Each product carries its own section count, followed by 6 bytes a section: four sections
        // take 2 + 24 = 26 bytes.
        w.int16(qint16(p.sections.size()));
        for (const SimTradingSection &s : p.sections)
            w.int16(s.start).int16(s.end).int8(s.flag).int8(s.nextDay);
    }
    return w.bytes();
}

// The numbers in the field names are positions in the record, counted from 1. Fields 14 to 22 have
// no count of their own, so all nine must be written for every option.
QByteArray encodeOptionList(const QList<SimOption> &options)
{
    QuoteWireWriter w;
    w.int32(options.size());
    for (const SimOption &o : options) {
        w.string(o.optionId).string(o.productId).string(o.optionName).string(o.text4).string(o.text5);
        w.string(o.underlyingProductId).float64(o.double7).string(o.exchangeId).int32(o.priceTick);
        w.float64(o.double10).int32(o.volumeMultiple).int32(o.int12).int32(o.int13);
        for (const QString &t : o.texts14to18)
            w.string(t);
        for (qint32 v : o.ints19to22)
            w.int32(v);
    }
    return w.bytes();
}

namespace {
// An item has no length on the wire: the receiver derives it from the field id, so both sides need
// the same table. A wrong width shifts all the items behind it. Items take 5 bytes, or 9 for field
// 12, and a value in the default branch loses its fraction: 3.7 is sent as 3.
void writeItems(QuoteWireWriter &w, const QList<QuotePushItem> &items)
{
    w.int16(qint16(items.size()));
    for (const QuotePushItem &item : items) {
        w.int8(item.fieldId);
        switch (item.fieldId) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 8:
        case 15: case 16: case 21: case 23: case 91: case 92:
            w.float32(float(item.value));
            break;
        case 12:
            w.float64(item.value);
            break;
        default:
            w.int32(qint32(item.value));
            break;
        }
    }
}
} // namespace

QByteArray encodeFuturesQuotePush(const FuturesQuotePush &p)
{
    QuoteWireWriter w;
    // The id fills a fixed field of 10 bytes, so with the time and the item count the first item
    // starts at byte 15.
    w.fixed(p.instrumentId, 10).int8(p.hour).int8(p.minute).int8(p.second);
    writeItems(w, p.items);
    return w.bytes();
}

// The id is written as a string here, so it is not bound to the 10 bytes of a futures push.
QByteArray encodeDatedQuotePush(const DatedQuotePush &p)
{
    QuoteWireWriter w;
    w.string(p.instrumentId).int16(p.year).int8(p.month).int8(p.day);
    w.int8(p.hour).int8(p.minute).int8(p.second);
    writeItems(w, p.items);
    return w.bytes();
}

QByteArray encodeInstrumentStatusPush(const StatusPush &p)
{
    QuoteWireWriter w;
    w.fixed(p.instrumentId, 10).int32(p.status);
    return w.bytes();
}

// Carries the same data as encodeInstrumentStatusPush, but with the id as a string, so the two
// bodies cannot be exchanged.
QByteArray encodeCombinationStatusPush(const StatusPush &p)
{
    QuoteWireWriter w;
    w.string(p.instrumentId).int32(p.status);
    return w.bytes();
}

} // namespace sim
