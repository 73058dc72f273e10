/*
 * Drives a quote server from a fixture and a price generator. The constructor hands the server the
 * fixture's lists and replaces its clock and snapshot callbacks, so those replies come from this
 * object's state. Quotes to subscribers are built by quoteFrame and sent by the server to the long
 * connection of a session, while snapshots take the generator's current quote directly. The
 * generator's index is the key to all of this: ids are looked up first, and a negative index means
 * the id is skipped. The server keeps callbacks that capture this object, so it must not answer
 * requests after the market is gone.
 */
#include "sim/quotemarket.h"

namespace sim {

namespace {
// The quote server's mark for a price field without a value.
constexpr double noValue = 100000000.0;
} // namespace

// The timer is only configured here: no round runs until start() is called. At 500 ms that makes
// two rounds a second unless setPushIntervalMs changes it.
QuoteMarket::QuoteMarket(QuoteServer &server, const MarketFixture &fixture, quint32 seed, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_fixture(fixture)
    , m_generator(fixture, seed)
    , m_clock(std::make_shared<MarketClock>(QDateTime(QDate(2024, 1, 2), QTime(9, 30, 0)), false))
{
    installReferenceData();
    m_server.setClockProvider([this] { return serverClock(); });
    // The records follow the order of the ids asked for. An unknown id gets no record, so the
    // reply can be shorter than the request, and an id sent twice gets two. The session is not
    // looked at, so a snapshot needs no login.
    m_server.setSnapshotHandler([this](const QStringList &ids, bool, const QuoteRequestContext &) {
        QList<SnapshotRecord> records;
        for (const QString &id : ids) {
            const int index = m_generator.indexOf(id);
            if (index >= 0)
                records.append(snapshotOf(index));
        }
        return records;
    });
    // A new subscription gets the instrument's whole quote at once, as the real server does.
    connect(&m_server, &QuoteServer::subscriptionChanged, this,
            [this](qint32 sessionId, const QStringList &ids, int level) {
                if (level == int(QuoteRegistRequest::Level::Cancel))
                    return;
                for (const QString &id : ids) {
                    const int index = m_generator.indexOf(id);
                    // push() refuses while the session has no open long connection, and one is
                    // bound only by a heartbeat. A subscription made before that gets no full
                    // quote from here and is not counted.
                    if (index >= 0 && m_server.push(sessionId, quoteFrame(index, m_generator.fullItems(index))))
                        ++m_pushed;
                }
            });
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { pushRound(); });
}

// Subscriptions, untraded marks and the clock outlive the change. Indexes do not: they belong to
// the generator that gave them, so look ids up again afterwards. The lists are built from
// m_fixture, so it has to be assigned first.
void QuoteMarket::setFixture(const MarketFixture &fixture)
{
    m_fixture = fixture;
    m_generator = MarketGenerator(fixture);
    installReferenceData();
}

// Builds a complete new set and hands it over in one call, so nothing of an earlier fixture is
// mixed in.
void QuoteMarket::installReferenceData()
{
    QuoteReferenceData data;
    for (const FixtureExchange &e : m_fixture.exchanges)
        data.exchanges.append({e.id, e.name});
    for (const FixtureProduct &p : m_fixture.products) {
        SimProduct product;
        product.exchangeId = p.exchange;
        product.productId = p.id;
        product.productName = p.name;
        product.priceDecimals = p.decimals;
        product.priceTick = float(p.tick);
        product.productClass = p.productClass;
        for (const FixtureSection &s : p.sections)
            product.sections.append({s.start, s.end, 0, s.nextDay});
        data.products.append(product);
    }
    const QStringList night = m_fixture.nightInstruments();
    // The main and night lists are filled while walking all instruments, so they keep the
    // fixture's listing order, and an id named as main but not listed as an instrument gets no
    // entry.
    for (const FixtureInstrument &i : m_fixture.instruments) {
        const SimInstrument plain{i.exchange, i.product, i.id, i.name, i.multiple};
        data.instruments.append(plain);
        data.instrumentsEx.append({plain, 0, 0, 0});
        if (m_fixture.mainInstruments.contains(i.id))
            data.mainInstruments.append(plain);
        if (night.contains(i.id))
            data.nightInstruments.append(plain);
    }
    for (const FixtureOption &o : m_fixture.options) {
        SimOption option;
        option.optionId = o.id;
        option.productId = o.product;
        option.optionName = o.name;
        option.underlyingProductId = o.underlyingProduct;
        option.exchangeId = o.exchange;
        // An option's tick travels as a whole number of ten-thousandths, unlike a product's float
        // tick: 0.5 is sent as 5000.
        option.priceTick = o.tickTenThousandths;
        option.volumeMultiple = o.multiple;
        option.double7 = o.strike;
        option.text4 = o.underlying;
        option.text5 = o.call ? QStringLiteral("C") : QStringLiteral("P");
        data.options.append(option);
    }
    m_server.setReferenceData(data);
}

void QuoteMarket::setClock(const QDateTime &time)
{
    m_clock->set(time);
}

void QuoteMarket::setClockRunning(bool running)
{
    m_clock->setRunning(running);
}

void QuoteMarket::advanceClock(int seconds)
{
    m_clock->advance(seconds);
}

QDateTime QuoteMarket::clock() const
{
    return m_clock->now();
}

// The clock is read once, so that all fields belong to the same instant even while it runs. The
// reserved fields keep their zeros.
QuoteServerClock QuoteMarket::serverClock() const
{
    const QDateTime now = clock();
    QuoteServerClock c;
    c.year = qint16(now.date().year());
    c.month = qint8(now.date().month());
    c.day = qint8(now.date().day());
    c.hour = qint8(now.time().hour());
    c.minute = qint8(now.time().minute());
    c.second = qint8(now.time().second());
    c.statusFlag = m_statusFlag;
    return c;
}

void QuoteMarket::setPushIntervalMs(int ms)
{
    m_timer.setInterval(ms);
}

void QuoteMarket::start()
{
    m_timer.start();
}

void QuoteMarket::stop()
{
    m_timer.stop();
}

// Counts a session by its subscription alone, whether or not its long connection is open, so the
// list can be longer than the number of frames a push sends.
QList<qint32> QuoteMarket::subscribers(const QString &id) const
{
    QList<qint32> result;
    for (const QuoteSession &s : m_server.sessions()) {
        if (s.subscriptions.contains(id))
            result.append(s.id);
    }
    return result;
}

// The number is that of QuoteRegistRequest::Level: 1 for Simple, 2 for Full. The server's own
// regist handler removes a cancelled id, which therefore reads as -1.
int QuoteMarket::subscriptionLevel(qint32 sessionId, const QString &id) const
{
    const QuoteSession s = m_server.session(sessionId);
    const auto found = s.subscriptions.constFind(id);
    return found == s.subscriptions.constEnd() ? -1 : int(*found);
}

// Only a mark by id: the walk goes on underneath, so removing the mark shows whatever last price
// it has reached by then.
void QuoteMarket::setUntraded(const QString &id, bool untraded)
{
    if (untraded)
        m_untraded.insert(id);
    else
        m_untraded.remove(id);
}

ReplyFrame QuoteMarket::quoteFrame(int index, const PushItems &items) const
{
    const MarketQuote &q = m_generator.quote(index);
    const QTime time = clock().time();
    QList<QuotePushItem> wireItems;
    wireItems.reserve(items.size());
    for (const auto &item : items) {
        // Only the last price is replaced. The item itself stays in the frame, and the other
        // fields keep their values.
        const bool noLast = item.first == PushField::Last && m_untraded.contains(q.id);
        wireItems.append({item.first, noLast ? noValue : item.second});
    }
    // Options and combinations use the dated layout and differ in the opcode alone. Everything
    // else is sent as a futures push, whose id must fit in 10 bytes.
    if (m_fixture.optionIndex(q.id) >= 0 || q.combination) {
        DatedQuotePush push;
        push.instrumentId = q.id;
        push.year = qint16(clock().date().year());
        push.month = qint8(clock().date().month());
        push.day = qint8(clock().date().day());
        push.hour = qint8(time.hour());
        push.minute = qint8(time.minute());
        push.second = qint8(time.second());
        push.items = wireItems;
        return q.combination ? QuoteServer::combinationQuotePush(push) : QuoteServer::optionQuotePush(push);
    }
    FuturesQuotePush push;
    push.instrumentId = q.id;
    push.hour = qint8(time.hour());
    push.minute = qint8(time.minute());
    push.second = qint8(time.second());
    push.items = wireItems;
    return QuoteServer::quotePush(push);
}

// One frame serves all subscribers, so Simple and Full sessions receive the same fields. Only
// frames the server accepted for an open long connection are counted.
int QuoteMarket::sendToSubscribers(const QString &id, const ReplyFrame &frame)
{
    int sent = 0;
    for (qint32 session : subscribers(id)) {
        if (m_server.push(session, frame))
            ++sent;
    }
    m_pushed += sent;
    return sent;
}

int QuoteMarket::pushRound()
{
    // The ids are gathered into a set first so that an instrument moves one step a round however
    // many sessions hold it: three sessions on one id give one step and up to three frames.
    // Instruments without a subscription are not stepped.
    QSet<QString> subscribed;
    for (const QuoteSession &s : m_server.sessions()) {
        for (auto it = s.subscriptions.cbegin(); it != s.subscriptions.cend(); ++it)
            subscribed.insert(it.key());
    }
    int sent = 0;
    for (const QString &id : qAsConst(subscribed)) {
        const int index = m_generator.indexOf(id);
        if (index >= 0)
            sent += sendToSubscribers(id, quoteFrame(index, m_generator.step(index)));
    }
    return sent;
}

int QuoteMarket::pushFull(const QString &id)
{
    const int index = m_generator.indexOf(id);
    return index < 0 ? 0 : sendToSubscribers(id, quoteFrame(index, m_generator.fullItems(index)));
}

// The items go out as given and are not written back to the generator, so a later snapshot does
// not show them. An untraded mark still replaces a last price among them.
int QuoteMarket::pushItems(const QString &id, const PushItems &items)
{
    const int index = m_generator.indexOf(id);
    return index < 0 ? 0 : sendToSubscribers(id, quoteFrame(index, items));
}

SnapshotRecord QuoteMarket::snapshotOf(int index) const
{
    const MarketQuote &q = m_generator.quote(index);
    const QTime time = clock().time();
    SnapshotRecord r;
    r.instrumentCode = q.id;
    // The time is packed as HHMMSS in decimal: 09:30:05 becomes 93005.
    r.updateTime = time.hour() * 10000 + time.minute() * 100 + time.second();
    r.openPrice = float(q.price(q.openTicks));
    r.highPrice = float(q.price(q.highTicks));
    r.lowPrice = float(q.price(q.lowTicks));
    // The previous close is filled with the previous settlement price, so the two fields always
    // agree.
    r.preClosePrice = float(q.price(q.preSettlementTicks));
    r.lastPrice = m_untraded.contains(q.id) ? float(noValue) : float(q.last());
    r.volume = q.volume;
    r.turnover = q.turnover;
    r.openInterest = q.openInterest;
    r.preSettlementPrice = float(q.price(q.preSettlementTicks));
    r.preOpenInterest = q.preOpenInterest;
    r.field91 = float(q.price(q.upperLimitTicks));
    r.field92 = float(q.price(q.lowerLimitTicks));
    r.settlementPrice = float(noValue);
    // The best bid and ask are held inside the day's limits: with a lower limit of 90 and a bid of
    // 89, 90 is sent. The volumes are not adjusted.
    r.buy1Price = float(qMax(q.price(q.lowerLimitTicks), q.bid()));
    r.buy1Volume = q.bidVolume;
    r.sell1Price = float(qMin(q.price(q.upperLimitTicks), q.ask()));
    r.sell1Volume = q.askVolume;
    return r;
}

// Session id 0 stands for all sessions. Nothing here removes a session or its subscriptions; only
// the connection is cut, and only open ones are counted.
int QuoteMarket::dropLongConnections(qint32 sessionId)
{
    int dropped = 0;
    for (const QuoteSession &s : m_server.sessions()) {
        if ((sessionId == 0 || s.id == sessionId) && s.longConnection && s.longConnection->isOpen()) {
            s.longConnection->abort();
            ++dropped;
        }
    }
    return dropped;
}

// The new script takes the place of the command's earlier one, so an error code set for it before
// is dropped.
void QuoteMarket::setCommandFault(quint8 command, Fault fault, int delayMs)
{
    QuoteReplyScript script;
    script.fault = fault;
    script.faultDelayMs = delayMs;
    m_server.setScript(command, script);
}

// Only the reply is changed. The command's handler still runs, so a login answered with a forced
// error can still have created its session.
void QuoteMarket::setCommandError(quint8 command, qint8 errorID)
{
    QuoteReplyScript script;
    script.errorID = errorID;
    m_server.setScript(command, script);
}

void QuoteMarket::clearFaults()
{
    m_server.clearScripts();
}

// The body stays complete beside the error code, unlike a scripted error reply, where the server
// empties it.
int QuoteMarket::pushWithError(const QString &id, qint8 errorID)
{
    const int index = m_generator.indexOf(id);
    if (index < 0)
        return 0;
    ReplyFrame frame = quoteFrame(index, m_generator.fullItems(index));
    frame.errorID = errorID;
    return sendToSubscribers(id, frame);
}

// With a 4-byte last value one byte of it remains, while the item count in the body still
// announces the whole item.
int QuoteMarket::pushShortBody(const QString &id)
{
    const int index = m_generator.indexOf(id);
    if (index < 0)
        return 0;
    ReplyFrame frame = quoteFrame(index, m_generator.fullItems(index));
    frame.body.chop(3); // the last item's value is cut; the frame's length still matches its body
    return sendToSubscribers(id, frame);
}

// Goes to each session with an open long connection, whatever it subscribed, and is not added to
// the pushed count.
int QuoteMarket::pushUnknownOpcode(quint8 opcode)
{
    ReplyFrame frame;
    frame.opcode = opcode;
    frame.body = QByteArray(5, '\x01');
    return m_server.pushToAll(frame);
}

} // namespace sim
