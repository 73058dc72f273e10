// A local account's book against every order in which the counter may send its returns, generated:
// each fill's trade return before or after its order return, and the login's position, order and
// trade answers and its end between any two of them, a trade return leaving as its fill is booked.
// Each order runs through a counter variant's adapter against the in-process simulated counter
// front, whose returns and answers the test holds and lets go one by one; the rows take the four
// variants and SHFE (lots kept by date) or DCE (one row of both) in turn. The book (orders, trades,
// their links, positions by date with their money and prices) then equals the front's own, and so
// does the owner's last word on each order; no line says the lots fell short.
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "localctp/jieyisi/locjieyisictpobject.h"
#include "localctp/jieyisi/locjieyisispiobject.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "localctp/quanshang/locquanshangspiobject.h"
#include "localctp/ronghang/locronghangctpobject.h"
#include "localctp/ronghang/locronghangspiobject.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/counterfront.h"
#include "support/logcapture.h"

#include <QMutex>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using sim::CounterFront;

namespace {

const QString broker = QStringLiteral("9999");
const QString user = QStringLiteral("880001");
const QString password = QStringLiteral("123456");
constexpr double price = 3100.0;
constexpr int multiple = 10;

// The exchanges of the rows: SHFE keeps today's lots in a row of their own, DCE holds both in one.
struct Market
{
    const char *exchange;
    const char *instrument;
};
const Market markets[] = {{"SHFE", "rb2505"}, {"DCE", "m2505"}};
const char *variantNames[] = {"halvard", "jieyisi", "quanshang", "ronghang"};

// What the counter does at the fill's moment, and to what it does it.
enum Scenario {
    PlainFill,          // a resting buy of 2 fills at once
    OneAndOne,          // a resting buy of 2 fills 1, then 1
    CloseYesterday,     // a resting SHFE close of 2 of yesterday's lots fills
    CloseToday,         // a resting SHFE close-today of 2 of today's lots fills
    CancelAfterPartial, // a resting buy of 2 fills 1, then is cancelled
    OtherSession,       // another session places a buy of 2 that fills at once
    Refusal,            // the exchange refuses an order the adapter sends
};

const char *scenarioName(int s)
{
    static const char *names[] = {"plain fill",     "fill of 1 + 1",     "close",
                                  "close of today's lots", "cancel after a partial fill",
                                  "order of another session",   "refusal"};
    return names[s];
}

// The counter's returns of a scenario in the order it makes them: 'O' an order return, 'T' a trade.
QString returnsOf(int s)
{
    switch (s) {
    case OneAndOne:
        return QStringLiteral("OTOT");
    case CancelAfterPartial:
        return QStringLiteral("OTO");
    case Refusal:
        return QStringLiteral("OO");
    default:
        return QStringLiteral("OT");
    }
}

// The places the login's answers leave for a return: before the position answer (0), before the
// order answer (1), before the trade answer (2), after the login's end (3).
constexpr int afterLogin = 3;

// Every order of the returns of a kind sequence: the order returns keep their own order, as do the
// trades (the counter sends each kind in sequence), interleaved in every way.
void interleavings(const QString &kinds, QStringList *out)
{
    const int orders = kinds.count(QLatin1Char('O'));
    const int trades = kinds.size() - orders;
    std::function<void(QString, int, int)> grow = [&](QString prefix, int o, int t) {
        if (o == orders && t == trades) {
            out->append(prefix);
            return;
        }
        if (o < orders)
            grow(prefix + QLatin1Char('O'), o + 1, t);
        if (t < trades)
            grow(prefix + QLatin1Char('T'), o, t + 1);
    };
    grow(QString(), 0, 0);
}

// Every place of each return, not before the fill's (firstSlot) and never back in time.
void placements(int count, int firstSlot, QList<QList<int>> *out)
{
    std::function<void(QList<int>)> grow = [&](QList<int> places) {
        if (places.size() == count) {
            out->append(places);
            return;
        }
        for (int s = places.isEmpty() ? firstSlot : places.last(); s <= afterLogin; ++s)
            grow(places + QList<int>{s});
    };
    grow({});
}

template <class Adapter>
class Probe : public Adapter
{
public:
    using Adapter::Adapter;
    LOCOrderBook &book() { return this->m_traderSpi->book; }
};

// An adapter of any variant with the book it feeds (once connected).
struct Adapter
{
    std::shared_ptr<LOCCTPObjectBase> object;
    std::function<LOCOrderBook &()> book;
};

template <class A>
Adapter makeAdapter(LOCTraderCallbackBase *owner, std::atomic<qint64> &now)
{
    auto *probe = new Probe<A>(owner);
    probe->setQueryIntervalMs(400);
    probe->setAnswerSliceMs(2000);
    probe->setLoginClock({[&now] { return now.load(); }, [&now](int msecs) { now += msecs; }});
    Adapter a;
    a.book = [probe]() -> LOCOrderBook & { return probe->book(); };
    a.object = std::shared_ptr<LOCCTPObjectBase>(probe, [](LOCCTPObjectBase *o) { delete static_cast<Probe<A> *>(o); });
    return a;
}

Adapter makeAdapter(int variant, LOCTraderCallbackBase *owner, std::atomic<qint64> &now)
{
    switch (variant) {
    case 1:
        return makeAdapter<LOCJieYiSiCTPObject>(owner, now);
    case 2:
        return makeAdapter<LOCQuanShangCTPObject>(owner, now);
    case 3:
        return makeAdapter<LOCRongHangCTPObject>(owner, now);
    default:
        return makeAdapter<LOCZovarCTPObject>(owner, now);
    }
}

// The owner: the login's lists, then each order as the returns report it.
class Owner : public LOCTraderCallbackBase
{
public:
    void onRspUserLogin(LOCCTPObjectBase *, int, int, int, LOCLoginAccountInfo info, int) override
    {
        QMutexLocker lock(&mutex);
        ++logins;
        loginResult = info.m_loginResult;
        for (const LOCOrderModel &o : info.m_orderList)
            orders.insert(o.m_orderID, o);
    }
    void onRtnOrder(LOCCTPObjectBase *, LOCOrderModel order, int) override { keep(order); }
    void onRspQryInvestorPosition(LOCCTPObjectBase *, QList<LOCInvestorPositionModel>, int, QString) override
    {
        QMutexLocker lock(&mutex);
        ++positionAnswers;
    }
    int positionAnswerCount()
    {
        QMutexLocker lock(&mutex);
        return positionAnswers;
    }
    void onRtnOrderCancel(LOCCTPObjectBase *, LOCOrderModel order) override { keep(order); }
    void onRtnErrOrder(LOCCTPObjectBase *, LOCOrderModel order, LOCRtnErrOrderType, int, QString) override
    {
        keep(order);
    }
    void keep(const LOCOrderModel &order)
    {
        QMutexLocker lock(&mutex);
        if (!order.m_orderID.isEmpty())
            orders.insert(order.m_orderID, order);
    }
    int loginCount()
    {
        QMutexLocker lock(&mutex);
        return logins;
    }
    QHash<QString, LOCOrderModel> lastOrders()
    {
        QMutexLocker lock(&mutex);
        return orders;
    }

    QMutex mutex;
    int logins = 0;
    int positionAnswers = 0;
    int loginResult = 0;
    QHash<QString, LOCOrderModel> orders;
};

// A held row: lots opened today at 3050, older lots settled at 3000.
counterwire::Message positionRow(const Market &market, char direction, int today, int older)
{
    counterwire::Message m;
    m.set("InstrumentID", market.instrument);
    m.set("ExchangeID", market.exchange);
    m.set("PosiDirection", std::string(1, direction));
    m.set("HedgeFlag", "1");
    m.set("PositionDate", today > 0 ? "1" : "2");
    m.setInt("Position", today + older);
    m.setInt("TodayPosition", today);
    m.setInt("YdPosition", older);
    const double cost = (3050.0 * today + 3000.0 * older) * multiple;
    m.setDouble("OpenCost", cost);
    m.setDouble("PositionCost", cost);
    m.setDouble("PreSettlementPrice", 3000.0);
    m.setDouble("UseMargin", cost * 0.1);
    return m;
}

// 2 older lots and 2 of today, long: two rows where the exchange keeps them by date, else one.
void holdFourLots(const Market &market, QList<counterwire::Message> &positions)
{
    if (QLatin1String(market.exchange) == QLatin1String("SHFE")) {
        positions << positionRow(market, '2', 0, 2) << positionRow(market, '2', 2, 0);
    } else {
        positions << positionRow(market, '2', 2, 2);
    }
}

// A working order of session 77 (placed before the login, or by another terminal).
counterwire::Message restingOrder(const Market &market, char direction, char offset)
{
    counterwire::Message order;
    order.set("InstrumentID", market.instrument);
    order.set("ExchangeID", market.exchange);
    for (const auto &field : std::initializer_list<std::pair<const char *, const char *>>{
             {"OrderRef", "000000000007"},
             {"CombHedgeFlag", "1"}, {"OrderSubmitStatus", "3"}, {"OrderStatus", "3"},
             {"OrderSysID", "      900001"}, {"InsertTime", "09:05:00"}})
        order.set(field.first, field.second);
    order.set("Direction", std::string(1, direction));
    order.set("CombOffsetFlag", std::string(1, offset));
    order.setDouble("LimitPrice", price);
    order.setInt("VolumeTotalOriginal", 2);
    order.setInt("VolumeTotal", 2);
    order.setInt("VolumeTraded", 0);
    order.setInt("FrontID", 1);
    order.setInt("SessionID", 77);
    order.set(counterwire::Message::recordMark, "1");
    return order;
}

QString orderKeyOf(const counterwire::Message &o)
{
    return QStringLiteral("%1|%2|%3")
        .arg(o.integer("SessionID"))
        .arg(o.integer("FrontID"))
        .arg(QString::fromStdString(o.text("OrderRef")));
}

LOCOrderStatusType expectedStatus(const counterwire::Message &o, bool refusedLive)
{
    const std::string status = o.text("OrderStatus");
    if (status == "5")
        return o.text("OrderSubmitStatus") == "4" && !refusedLive ? LOC_OST_Rejected : LOC_OST_Canceled;
    if (status == "0")
        return LOC_OST_AllTraded;
    if (status == "1")
        return LOC_OST_PartTraded;
    return LOC_OST_NoTrade;
}

} // namespace

class TestLocOrderBook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyOrderOfReturns_data();
    void everyOrderOfReturns();

private:
    // Why the book differs from the front's, empty when it does not.
    QString difference(CounterFront &counter, LOCOrderBook &book, Owner &owner, bool refusedLive);
    // Why the positions' money and prices differ from the front's rows, empty when they do not.
    // Margins are compared once a position answer brought them (a fill moves none).
    QString moneyDifference(CounterFront &counter, LOCOrderBook &book, bool margins);
};

void TestLocOrderBook::initTestCase()
{
    QList<InstrumentExData> instruments;
    for (const Market &m : markets) {
        InstrumentExData i;
        i.exchangeID = QLatin1String(m.exchange);
        i.instrumentID = QLatin1String(m.instrument);
        i.volumeMultiple = multiple;
        instruments << i;
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
}

// Rows "scenario: fill before the <answer>: <returns with their places>", e.g. "T0 O2": the trade
// return before the position answer, the order return between the order and trade answers.
void TestLocOrderBook::everyOrderOfReturns_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<int>("fillSlot");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QList<int>>("places");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("market");
    static const char *fillPlace[] = {"before the position answer", "before the order answer",
                                      "before the trade answer", "after the login"};
    for (int s = PlainFill; s <= Refusal; ++s) {
        // The rows of a scenario take the variants and exchanges in turn; a scenario of fewer rows
        // than their pairs is repeated until it has met each.
        int turn = 0;
        const auto add = [&](const QString &name, int fill, const QString &kinds, const QList<int> &places) {
            const int variant = turn % 4;
            const int market = (turn / 4) % 2;
            ++turn;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 %3").arg(name, QLatin1String(variantNames[variant]),
                                                                        QLatin1String(markets[market].exchange))))
                << s << fill << kinds << places << variant << market;
        };
        struct Row
        {
            QString name;
            int fill = 0;
            QString kinds;
            QList<int> places;
        } last;
        QStringList orders;
        interleavings(returnsOf(s), &orders);
        // The adapter sends the refused order itself: only once logged in.
        for (int fill = s == Refusal ? afterLogin : 0; fill <= afterLogin; ++fill) {
            QList<QList<int>> placings;
            placements(returnsOf(s).size(), fill, &placings);
            for (const QString &kinds : qAsConst(orders)) {
                for (const QList<int> &places : qAsConst(placings)) {
                    // A trade return leaves as the counter books the fill: every answer after it
                    // counts the fill. (An answer that counts a fill whose trade return comes
                    // later would leave no way to tell whether the position answer holds it.)
                    bool tradesAtTheFill = true;
                    for (int i = 0; i < kinds.size(); ++i)
                        tradesAtTheFill = tradesAtTheFill && (kinds.at(i) != QLatin1Char('T') || places.at(i) == fill);
                    if (!tradesAtTheFill)
                        continue;
                    QString name = QStringLiteral("%1, fill %2:").arg(QLatin1String(scenarioName(s)), QLatin1String(fillPlace[fill]));
                    for (int i = 0; i < kinds.size(); ++i)
                        name += QStringLiteral(" %1%2").arg(kinds.at(i)).arg(places.at(i));
                    add(name, fill, kinds, places);
                    last = {name, fill, kinds, places};
                }
            }
        }
        while (turn < 8)
            add(last.name, last.fill, last.kinds, last.places);
    }
}

void TestLocOrderBook::everyOrderOfReturns()
{
    QFETCH(int, scenario);
    QFETCH(int, fillSlot);
    QFETCH(QString, kinds);
    QFETCH(QList<int>, places);
    QFETCH(int, variant);
    QFETCH(int, market);
    const Market &where = markets[market];
    const QString instrument = QLatin1String(where.instrument);

    LogCapture log;
    CounterFront counter;
    QVERIFY(counter.listen(0));
    for (const Market &m : markets)
        counter.setInstrument(QLatin1String(m.instrument), QLatin1String(m.exchange), multiple);
    sim::CounterBook &book = counter.book(broker, user);
    switch (scenario) {
    case CloseYesterday:
        holdFourLots(where, book.positions);
        book.orders << restingOrder(where, '1', '1');
        break;
    case CloseToday:
        holdFourLots(where, book.positions);
        book.orders << restingOrder(where, '1', '3');
        break;
    case OtherSession:
    case Refusal:
        break;
    default:
        book.orders << restingOrder(where, '0', '0');
        break;
    }
    const quint16 queries[] = {counterwire::QryInvestorPosition, counterwire::QryOrder, counterwire::QryTrade};
    for (quint16 q : queries)
        counter.holdAnswers(q, true);
    counter.holdReturns(true);

    Owner owner;
    std::atomic<qint64> now{1000};
    const Adapter probe = makeAdapter(variant, &owner, now);
    LOCCTPObjectBase *adapter = probe.object.get();
    QVERIFY(adapter->reqConnect(broker, user, password, QStringLiteral("korvel_terminal_1.0"),
                                QStringLiteral("0000000000000000"), QStringLiteral("korvel"),
                                {QStringLiteral("tcp://127.0.0.1:%1").arg(counter.port())}));

    const auto act = [&] {
        switch (scenario) {
        case OneAndOne:
            counter.setPrice(instrument, price, 1);
            counter.setPrice(instrument, price, 1);
            break;
        case CancelAfterPartial:
            counter.setPrice(instrument, price, 1);
            QVERIFY(counter.cancelOrder(broker, user, "000000000007"));
            break;
        case OtherSession:
            book.orders << restingOrder(where, '0', '0');
            counter.setPrice(instrument, price);
            break;
        case Refusal:
            counter.rejectNextOrders(1, QStringLiteral("价格超出范围"));
            QVERIFY(adapter->reqOrderInsert(instrument, QStringLiteral("1001"), LOC_D_Buy, LOC_OF_Open, price, 1,
                                            LOC_OPT_LimitPrice, LOC_HF_Speculation, LOCOrderTerms()));
            break;
        default:
            counter.setPrice(instrument, price);
            break;
        }
    };
    int next = 0; // the next return of the row to let go
    for (int slot = 0; slot <= afterLogin; ++slot) {
        if (slot < afterLogin)
            QVERIFY2(QTest::qWaitFor([&] { return counter.heldAnswerCount() > 0; }, 20000), "query not asked");
        else
            QVERIFY2(QTest::qWaitFor([&] { return owner.loginCount() == 1; }, 20000), "no login outcome");
        if (slot == fillSlot) {
            act();
            QTRY_COMPARE(counter.heldReturnCount(), kinds.size()); // the refused order's returns come on its answer
        }
        for (; next < kinds.size() && places.at(next) == slot; ++next) {
            const quint16 type = kinds.at(next) == QLatin1Char('O') ? counterwire::RtnOrder : counterwire::RtnTrade;
            int index = 0;
            while (index < counter.heldReturnCount() && counter.heldReturnType(index) != type)
                ++index;
            QVERIFY(counter.releaseReturn(index));
        }
        if (slot < afterLogin)
            QCOMPARE(counter.releaseHeldAnswers(), 1);
    }
    QVERIFY(QTest::qWaitFor([&] { return owner.loginCount() == 1; }, 20000));
    QCOMPARE(owner.loginResult, 1);
    QCOMPARE(counter.heldReturnCount(), 0);
    QString why;
    const bool same = QTest::qWaitFor(
        [&] {
            why = difference(counter, probe.book(), owner, scenario == Refusal);
            return why.isEmpty();
        },
        20000);
    QVERIFY2(same, qPrintable(why));
    // The money and prices the fills moved, and the margins a position answer brings.
    QVERIFY2((why = moneyDifference(counter, probe.book(), false)).isEmpty(), qPrintable(why));
    counter.holdAnswers(counterwire::QryInvestorPosition, false);
    const int answers = owner.positionAnswerCount();
    QVERIFY(adapter->reqQryInvestorPosition(QString()));
    QVERIFY(QTest::qWaitFor([&] { return owner.positionAnswerCount() > answers; }, 20000));
    QVERIFY2((why = moneyDifference(counter, probe.book(), true)).isEmpty(), qPrintable(why + QStringLiteral(" (after the answer)")));
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("数量超过了")), qPrintable(line));
}

QString TestLocOrderBook::moneyDifference(CounterFront &counter, LOCOrderBook &book, bool margins)
{
    // The front's rows by instrument and side: lots, today's lots, open and position cost, the
    // older lots' settlement price, margin.
    struct Held
    {
        int lots = 0;
        int today = 0;
        double openCost = 0.0;
        double positionCost = 0.0;
        double settlement = 0.0;
        double margin = 0.0;
    };
    QMap<QPair<QString, int>, Held> theirs;
    for (const counterwire::Message &row : counter.book(broker, user).positions) {
        if (row.integer("Position") <= 0)
            continue;
        Held &h = theirs[{QString::fromStdString(row.text("InstrumentID")), row.text("PosiDirection") == "3" ? 1 : 0}];
        h.lots += int(row.integer("Position"));
        h.today += int(row.integer("TodayPosition"));
        h.openCost += row.real("OpenCost");
        h.positionCost += row.real("PositionCost");
        h.margin += row.real("UseMargin");
        if (row.integer("Position") > row.integer("TodayPosition"))
            h.settlement = row.real("PreSettlementPrice");
    }
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
    for (const LOCInvestorPositionModel &p : book.positions()) {
        const QPair<QString, int> key{p.m_instrumentID, p.m_directionType == LOC_D_Sell ? 1 : 0};
        if (!theirs.contains(key))
            return QStringLiteral("position %1 the front does not hold").arg(p.m_instrumentID);
        const Held &h = theirs.value(key);
        const int older = h.lots - h.today;
        const double todayCost = h.positionCost - older * h.settlement * multiple;
        QStringList wrong;
        if (!near(p.m_openCost, h.openCost))
            wrong << QStringLiteral("open cost %1 (%2)").arg(p.m_openCost).arg(h.openCost);
        if (!near(p.m_positionCost, h.positionCost))
            wrong << QStringLiteral("position cost %1 (%2)").arg(p.m_positionCost).arg(h.positionCost);
        if (!near(p.m_price, h.openCost / (h.lots * multiple)))
            wrong << QStringLiteral("price %1 (%2)").arg(p.m_price).arg(h.openCost / (h.lots * multiple));
        if (h.today > 0 && !near(p.m_tdPrice, todayCost / h.today / multiple))
            wrong << QStringLiteral("today's price %1 (%2)").arg(p.m_tdPrice).arg(todayCost / h.today / multiple);
        if (older > 0 && !near(p.m_ydPrice, h.settlement))
            wrong << QStringLiteral("older price %1 (%2)").arg(p.m_ydPrice).arg(h.settlement);
        if (margins && !near(p.m_margin, h.margin))
            wrong << QStringLiteral("margin %1 (%2)").arg(p.m_margin).arg(h.margin);
        if (!wrong.isEmpty())
            return QStringLiteral("position %1: %2").arg(p.m_instrumentID, wrong.join(QStringLiteral(", ")));
    }
    return QString();
}

QString TestLocOrderBook::difference(CounterFront &counter, LOCOrderBook &book, Owner &owner, bool refusedLive)
{
    const sim::CounterBook &theirs = counter.book(broker, user);
    const QList<LOCOrderModel> orders = book.orders();
    const QList<LOCTradeModel> trades = book.trades();
    const QHash<QString, LOCOrderModel> told = owner.lastOrders();
    if (orders.size() != theirs.orders.size())
        return QStringLiteral("%1 orders, the front %2").arg(orders.size()).arg(theirs.orders.size());
    for (const counterwire::Message &o : theirs.orders) {
        const QString key = orderKeyOf(o);
        const auto mine = std::find_if(orders.cbegin(), orders.cend(), [&](const LOCOrderModel &m) { return m.m_orderID == key; });
        if (mine == orders.cend())
            return QStringLiteral("order %1 missing").arg(key);
        const LOCOrderStatusType status = expectedStatus(o, refusedLive);
        const int traded = int(o.integer("VolumeTraded"));
        if (mine->m_orderStatus != status || mine->m_volume != int(o.integer("VolumeTotalOriginal"))
            || mine->m_volumeLeft != int(o.integer("VolumeTotal")) || mine->m_tradeVolume != traded
            || mine->m_unfilledVolume != mine->m_volume - traded)
            return QStringLiteral("order %1: status %2 (front %3), volume left %4 (%5), traded %6 (%7), unfilled %8")
                .arg(key)
                .arg(QChar(char(mine->m_orderStatus)))
                .arg(QChar(char(status)))
                .arg(mine->m_volumeLeft)
                .arg(o.integer("VolumeTotal"))
                .arg(mine->m_tradeVolume)
                .arg(traded)
                .arg(mine->m_unfilledVolume);
        if (!told.contains(key) || told.value(key).m_orderStatus != status || told.value(key).m_volumeLeft != mine->m_volumeLeft)
            return QStringLiteral("the owner was last told %1 of order %2")
                .arg(told.contains(key) ? QString(QChar(char(told.value(key).m_orderStatus))) : QStringLiteral("nothing"), key);
        double amount = 0.0;
        int lots = 0;
        for (const counterwire::Message &t : theirs.trades) {
            if (t.text("OrderSysID") == o.text("OrderSysID")) {
                amount += t.real("Price") * double(t.integer("Volume"));
                lots += int(t.integer("Volume"));
            }
        }
        const double average = lots > 0 ? amount / lots : 0.0;
        if (std::abs(mine->m_averagePrice - average) > 1e-9)
            return QStringLiteral("order %1: average %2, the front's %3").arg(key).arg(mine->m_averagePrice).arg(average);
    }
    if (trades.size() != theirs.trades.size())
        return QStringLiteral("%1 trades, the front %2").arg(trades.size()).arg(theirs.trades.size());
    for (const counterwire::Message &t : theirs.trades) {
        const QString id = QString::fromStdString(t.text("TradeID"));
        const auto mine = std::find_if(trades.cbegin(), trades.cend(), [&](const LOCTradeModel &m) { return m.m_tradeID == id; });
        if (mine == trades.cend())
            return QStringLiteral("trade %1 missing").arg(id);
        QString key;
        for (const counterwire::Message &o : theirs.orders)
            if (o.text("OrderSysID") == t.text("OrderSysID"))
                key = orderKeyOf(o);
        if (mine->m_orderID != key)
            return QStringLiteral("trade %1 linked to \"%2\", not %3").arg(id, mine->m_orderID, key);
    }
    // Positions by instrument and side: all lots, today's lots.
    QMap<QPair<QString, int>, QPair<int, int>> held;
    for (const counterwire::Message &row : theirs.positions) {
        if (row.integer("Position") <= 0)
            continue;
        QPair<int, int> &lots = held[{QString::fromStdString(row.text("InstrumentID")), row.text("PosiDirection") == "3" ? 1 : 0}];
        lots.first += int(row.integer("Position"));
        lots.second += int(row.integer("TodayPosition"));
    }
    QMap<QPair<QString, int>, QPair<int, int>> mine;
    for (const LOCInvestorPositionModel &p : book.positions()) {
        if (p.m_position != p.m_tdPosition + p.m_ydPosition)
            return QStringLiteral("position %1: %2 lots, %3 today and %4 older").arg(p.m_instrumentID).arg(p.m_position).arg(p.m_tdPosition).arg(p.m_ydPosition);
        QPair<int, int> &lots = mine[{p.m_instrumentID, p.m_directionType == LOC_D_Sell ? 1 : 0}];
        lots.first += p.m_position;
        lots.second += p.m_tdPosition;
    }
    if (mine != held) {
        QStringList a, b;
        for (auto it = mine.cbegin(); it != mine.cend(); ++it)
            a << QStringLiteral("%1/%2: %3 (%4 today)").arg(it.key().first).arg(it.key().second).arg(it.value().first).arg(it.value().second);
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            b << QStringLiteral("%1/%2: %3 (%4 today)").arg(it.key().first).arg(it.key().second).arg(it.value().first).arg(it.value().second);
        return QStringLiteral("positions %1, the front's %2").arg(a.join(QStringLiteral(", ")), b.join(QStringLiteral(", ")));
    }
    if (book.heldTradeCount() != 0)
        return QStringLiteral("%1 trades still held").arg(book.heldTradeCount());
    return QString();
}

QTEST_GUILESS_MAIN(TestLocOrderBook)
#include "tst_locorderbook.moc"
