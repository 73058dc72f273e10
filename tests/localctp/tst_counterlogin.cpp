// A local account through a counter adapter against the simulated counter front (in-process, port
// 0): the login with its snapshots, the result of each failing step, orders with their returns and
// fills, cancels, refusals and statements, on the four counter variants.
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
#include "localctp/locctpfields.h"
#include "sim/brokerlist.h"
#include "sim/counterfront.h"
#include "sim/marketclock.h"
#include "sim/marketgenerator.h"
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"
#include "support/logcapture.h"

#include <QMutex>
#include <QSemaphore>
#include <QTextCodec>
#include <QtTest>

#include <cmath>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using sim::CounterFront;

namespace {

// The default account of these tests. Broker and user also name the counter's book and appear as
// expected bytes in the record images below.
const QString broker = QStringLiteral("9999");
const QString user = QStringLiteral("880001");
const QString password = QStringLiteral("123456");

// The owner: keeps what reaches it, from any thread.
class Owner : public LOCTraderCallbackBase
{
public:
    // One type for refused inserts and refused cancels. The kind tells them apart, so a test can
    // check the order in which both arrived.
    struct Error
    {
        LOCOrderModel order;
        int kind;
        int errorId;
    };

    // All fields of one outcome are stored under one lock, so a test that sees the login counted
    // also finds its error, session and front.
    void onRspUserLogin(LOCCTPObjectBase *, int session, int front, int, LOCLoginAccountInfo info, int error) override
    {
        QMutexLocker lock(&mutex);
        logins << info;
        loginErrors << error;
        sessionId = session;
        frontId = front;
    }
    // The order and its type go in under one lock, so entry i of orderTypes always belongs to
    // entry i of orders.
    void onRtnOrder(LOCCTPObjectBase *, LOCOrderModel order, int type) override
    {
        QMutexLocker lock(&mutex);
        orders << order;
        orderTypes << type;
    }
    void onRtnTrade(LOCCTPObjectBase *, LOCTradeModel trade) override
    {
        QMutexLocker lock(&mutex);
        trades << trade;
    }
    // Positions and their types share an index in the same way. The tests see type 1 when a
    // position appears, 2 when it changes and 3 when it is closed out.
    void onRtnPosition(LOCCTPObjectBase *, LOCInvestorPositionModel position, int type) override
    {
        QMutexLocker lock(&mutex);
        positions << position;
        positionTypes << type;
    }
    // Cancelled orders come by a callback of their own and are kept apart, so the orders list
    // holds no cancel.
    void onRtnOrderCancel(LOCCTPObjectBase *, LOCOrderModel order) override
    {
        QMutexLocker lock(&mutex);
        cancels << order;
    }
    // Goes to the same list as the cancel errors, so a count over errors covers both.
    void onRtnErrOrder(LOCCTPObjectBase *, LOCOrderModel order, LOCRtnErrOrderType kind, int id, QString) override
    {
        QMutexLocker lock(&mutex);
        errors << Error{order, int(kind), id};
    }
    void onRtnErrCancel(LOCCTPObjectBase *, LOCOrderModel order, LOCRtnErrOrderType kind, int id, QString) override
    {
        QMutexLocker lock(&mutex);
        errors << Error{order, int(kind), id};
    }
    // The answer is kept as one entry, however many positions it holds, so the number of entries
    // is the number of answers.
    void onRspQryInvestorPosition(LOCCTPObjectBase *, QList<LOCInvestorPositionModel> list, int, QString) override
    {
        QMutexLocker lock(&mutex);
        positionAnswers << list;
    }
    void onRspQryTradingAccount(LOCCTPObjectBase *, LOCTradingAccountModel account, int, QString) override
    {
        QMutexLocker lock(&mutex);
        funds << account;
    }
    // Margin and commission answers write into one text list, which keeps their order relative to
    // each other.
    void onRspQryInstrumentMarginRate(LOCCTPObjectBase *, LOCInstrumentMarginRateModel rate, int error,
                                      QString message) override
    {
        QMutexLocker lock(&mutex);
        marginRates << rate;
        rateAnswers << QStringLiteral("margin %1 %2").arg(error).arg(message);
    }
    void OnRspQryInstrumentCommissionRate(LOCCTPObjectBase *, LOCInstrumentCommissionRateModel rate, int error,
                                          QString message) override
    {
        QMutexLocker lock(&mutex);
        commissionRates << rate;
        rateAnswers << QStringLiteral("commission %1 %2").arg(error).arg(message);
    }
    // Record, error and message go into three lists with a common index. A failed query adds an
    // entry too, with whatever record the adapter hands over.
    void OnRspQrySettlementInfo(LOCCTPObjectBase *, LOCSettlementInfo info, int error, QString message) override
    {
        QMutexLocker lock(&mutex);
        statements << info;
        statementErrors << error;
        statementMessages << message;
    }

    // Takes one of the owner's lists by reference and reads its size under the lock, so the test
    // thread can poll while callbacks append.
    template <class T>
    int count(const QList<T> &list)
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }
    // Returns a copy, since the list may change once the lock is gone. An empty list gives a
    // default value, so a polled comparison simply fails until something arrives.
    template <class T>
    T last(const QList<T> &list)
    {
        QMutexLocker lock(&mutex);
        return list.isEmpty() ? T() : list.last();
    }

    // Not recursive: a thread that holds it must not call count() or last(), or it waits for
    // itself.
    QMutex mutex;
    QList<LOCLoginAccountInfo> logins;
    QList<int> loginErrors;
    // Stays 0 until a login outcome brings a session, which the failing-step cases use to show
    // that none was handed over.
    int sessionId = 0;
    int frontId = 0;
    QList<LOCOrderModel> orders;
    QList<int> orderTypes;
    QList<LOCTradeModel> trades;
    QList<LOCInvestorPositionModel> positions;
    QList<int> positionTypes;
    QList<LOCOrderModel> cancels;
    QList<Error> errors;
    QList<LOCSettlementInfo> statements;
    QList<LOCTradingAccountModel> funds;
    // A list of answers, each a list of positions: the first index picks the query, the second the
    // position in its answer.
    QList<QList<LOCInvestorPositionModel>> positionAnswers;
    QList<int> statementErrors;
    QStringList statementMessages;
    QList<LOCInstrumentMarginRateModel> marginRates;
    QList<LOCInstrumentCommissionRateModel> commissionRates;
    QStringList rateAnswers;
};

// The address is built at run time because the front's port is only known once it listens.
QString front(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// Direction '2' is a long row and '3' a short one. PositionDate is left unset; tests that need
// SHFE's separate rows for today and for older lots set it themselves.
counterwire::Message positionRow(const char *instrument, char direction, int position, int today, double openCost,
                                 double positionCost, double preSettlement)
{
    counterwire::Message m;
    m.set("InstrumentID", instrument);
    m.set("PosiDirection", std::string(1, direction));
    m.set("HedgeFlag", "1");
    m.setInt("Position", position);
    m.setInt("TodayPosition", today);
    // The older lots are what remains: a position of 6 with 2 of today gives 4.
    m.setInt("YdPosition", position - today);
    m.setDouble("OpenCost", openCost);
    m.setDouble("PositionCost", positionCost);
    m.setDouble("PreSettlementPrice", preSettlement);
    // A fixed margin for each row, so a merged position shows how many rows went into it: two rows
    // give 200.
    m.setDouble("UseMargin", 100.0);
    return m;
}

// The pacing is shortened; each answer of the login may take up to six slices of answerSliceMs,
// which hold on a loaded machine.
template <class Adapter>
std::unique_ptr<Adapter> startLogin(Owner &owner, CounterFront &counter, int interval = 150, int answerSliceMs = 1000,
                                    std::shared_ptr<LOCCustomNumberBook> customNumbers = {})
{
    // The adapter keeps reporting to the owner until it is destroyed, so callers declare the owner
    // first and the adapter after it. Pacing, slices and number book are set before reqConnect,
    // because the login runs on by itself from there.
    std::unique_ptr<Adapter> adapter(new Adapter(&owner));
    adapter->setQueryIntervalMs(interval);
    adapter->setAnswerSliceMs(answerSliceMs);
    adapter->setCustomNumbers(std::move(customNumbers));
    const bool connected = adapter->reqConnect(broker, user, password, QStringLiteral("korvel_terminal_1.0"),
                                               QStringLiteral("0000000000000000"), QStringLiteral("korvel"),
                                               {front(counter.port())});
    // A refused connect gives a null pointer and destroys the adapter on return. Callers test for
    // null before they use it.
    return connected ? std::move(adapter) : nullptr;
}

// Waits for the login on the test's thread while the front serves the sessions.
template <class Adapter>
bool loggedIn(Owner &owner, Adapter &adapter, int timeoutMs = 10000)
{
    // Waits for exactly one outcome. A failed login ends the wait too and is told apart below.
    if (!QTest::qWaitFor([&] { return owner.count(owner.logins) == 1; }, timeoutMs))
        return false;
    // Both must agree: the adapter is ready (state 2) and the outcome says success (1). The
    // failure results run from 3 to 10.
    return adapter.state() == 2 && owner.last(owner.logins).m_loginResult == 1;
}

} // namespace

// Each test function and each data row starts with a new front, so faults, books, prices and the
// request log never carry over. The instrument list is set once for the whole run.
class TestCounterLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginHandsOneOutcome();
    void loginThreadPacesItsQueries();
    void fillDuringTheLoginReachesTheLists_data();
    void fillDuringTheLoginReachesTheLists();
    void loginResultByFailingStep_data();
    void loginResultByFailingStep();
    void stopDuringLogin();
    void rateAnswersReachTheOwner();
    void authenticationErrorAfterAReconnectReleasesTheInterface();
    void callbacksStopBeforeTheAdapterIsTornDown();
    void orderLifeCycleCancelAndRefusals();
    void tradeBeforeOrderNumberAppliedOnce();
    void counterTakesRisingReferencesAndExchangeOrderTypes();
    void closeRefusedBeyondItsLots_data();
    void closeRefusedBeyondItsLots();
    void counterBooksFillsByDate();
    void closeFillsTakeTheCounterBookedLots_data();
    void closeFillsTakeTheCounterBookedLots();
    void counterFollowsTheMarket();
    void loginWithReplayBurst();
    void lateFundsAnswerAtTheProgramsPacing();
    void statementPiecesDecodedOneByOne();
    void statementErrorDropsGatheredPieces_data();
    void statementErrorDropsGatheredPieces();
    void dayAndMonthStatementsAskByTradingDay_data();
    void dayAndMonthStatementsAskByTradingDay();
    void inputOrderRecord_data();
    void inputOrderRecord();
    void inputOrderRecordBytes();
    void productInfoInTheLogin_data();
    void productInfoInTheLogin();
    void cancelRecordBytes_data();
    void cancelRecordBytes();
    void conditionOrderRecord();
    void conditionOrderHeldUntilTouched();
    void heldOrdersReadBackWithTheirTerms_data();
    void heldOrdersReadBackWithTheirTerms();
    void aSentHeldOrderReadsBackAtTheNextLogin();
    void aKeptLongTermOrderKeepsItsNumberOverTheDay();
    void variantsTradeTheSameScenario_data();
    void variantsTradeTheSameScenario();
    void userCentreLocalAccountsFillOnEachVariant();

private:
    // fullCounter selects what the variant offers beyond plain trading, word is its name in the
    // log, and touchedStatus tells whether it reports a touched conditional order as such.
    template <class Adapter>
    void tradeScenario(bool fullCounter, const QString &word, bool touchedStatus = true);

    // Created on the test's thread. Calls queued to it from other threads run when that thread's
    // event loop turns, for instance inside a QTRY wait.
    std::unique_ptr<CounterFront> m_counter;
};

void TestCounterLogin::initTestCase()
{
    // The libraries read it when their interface starts, so it has to be set before the first
    // adapter connects. A wait of 100 ms then covers five reconnects.
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QList<InstrumentExData> instruments;
    // The second value is the contract multiplier. Prices are derived by it from the counter's
    // cost sums: one lot of ag2506 at 5000 costs 5000 * 15 = 75000.
    for (const auto &row : {std::make_pair("rb2505", 10), std::make_pair("ag2506", 15), std::make_pair("m2509", 10)}) {
        InstrumentExData i;
        i.exchangeID = QStringLiteral("SHFE");
        i.instrumentID = QString::fromLatin1(row.first);
        i.volumeMultiple = row.second;
        instruments << i;
    }
    // The manager is a singleton that the adapters read. Instruments missing here, such as zz9999,
    // are unknown to the terminal.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
}

void TestCounterLogin::init()
{
    // Listening on port 0 lets the system pick a free port, so tests running side by side do not
    // meet.
    m_counter.reset(new CounterFront);
    QVERIFY(m_counter->listen(0));
}

void TestCounterLogin::cleanup()
{
    m_counter.reset();
}

// After the statement the login thread waits one pacing unit of quiet, then paces each of its
// queries (funds, positions, orders, trades) one unit apart. Driven by the test's clock: the
// pacing the front sees is the same on a loaded machine.
void TestCounterLogin::loginThreadPacesItsQueries()
{
    // Any value would do, since no real time passes; it only has to be recognisable in the
    // recorded pauses.
    constexpr int interval = 400;
    // Atomic because the login thread moves it on while the request handler reads it. The start
    // value of 1000 keeps real stamps apart from the -1 used for a missing request.
    std::atomic<qint64> now{1000};
    QMutex mutex;
    QList<int> paces;
    QList<QPair<quint16, qint64>> seen; // request type, the login's clock as it arrived
    // Each request is stamped with the login's own time as it arrives, which tells how many pauses
    // the login had made before sending it.
    connect(m_counter.get(), &CounterFront::requestReceived, this,
            [&](quint16 type) {
                QMutexLocker lock(&mutex);
                seen << qMakePair(type, now.load());
            });
    Owner owner;
    std::unique_ptr<LOCZovarCTPObject> adapter(new LOCZovarCTPObject(&owner));
    adapter->setQueryIntervalMs(interval);
    adapter->setAnswerSliceMs(1000);
    // Two functions replace the clock: one reads the time, the other stands for a pause. The pause
    // returns at once, so the four waits of 400 cost no real time.
    adapter->setLoginClock({[&] { return now.load(); },
                            [&](int msecs) {
                                {
                                    QMutexLocker lock(&mutex);
                                    paces << msecs;
                                }
                                // Time moves on only here. Two requests with the same stamp
                                // therefore had no pause between them.
                                now += msecs;
                            }});
    QVERIFY(adapter->reqConnect(broker, user, password, QStringLiteral("korvel_terminal_1.0"),
                                QStringLiteral("0000000000000000"), QStringLiteral("korvel"), {front(m_counter->port())}));
    QVERIFY(loggedIn(owner, *adapter));
    QMutexLocker lock(&mutex);
    // Four pauses of one unit, one before each of the funds, positions, orders and trades queries,
    // and none elsewhere in the login.
    QCOMPARE(paces, (QList<int>{interval, interval, interval, interval}));
    // Later entries replace earlier ones of the same type, so the time kept is that of the last
    // request of each type.
    QHash<quint16, qint64> at;
    for (const auto &request : seen)
        at.insert(request.first, request.second);
    // The default of -1 tells a statement query that was never sent from one sent at some time of
    // the clock.
    const qint64 statement = at.value(counterwire::QrySettlementInfo, -1);
    QVERIFY(statement >= 0);
    // If the statement was asked at 1000, funds follow at 1400, positions at 1800, orders at 2200
    // and trades at 2600.
    QCOMPARE(at.value(counterwire::QryTradingAccount), statement + interval);
    QCOMPARE(at.value(counterwire::QryInvestorPosition), statement + 2 * interval);
    QCOMPARE(at.value(counterwire::QryOrder), statement + 3 * interval);
    QCOMPARE(at.value(counterwire::QryTrade), statement + 4 * interval);
}

// A resting order fills while the login thread paces its snapshots (driven by the test's clock):
// after the position snapshot, or after the order snapshot too, or a lot in each; the counter
// sends each fill's order return before or after its trades; the order is an open, a close of
// yesterday's lots on SHFE, or one another session placed during the login, which the order
// snapshot lacks. The login's lists agree with the counter's book: the lots are held, the order is
// filled with its volumes and average, each trade listed once and linked to it.
void TestCounterLogin::fillDuringTheLoginReachesTheLists_data()
{
    // Each entry names the query after whose answer one fill happens, so the length of the list is
    // the number of fills.
    QTest::addColumn<QList<quint16>>("answeredBefore"); // a fill of one lot after each answer
    QTest::addColumn<bool>("tradesFirst");
    QTest::addColumn<char>("offset");
    QTest::addColumn<bool>("placedMeanwhile");
    const QList<quint16> positions{counterwire::QryInvestorPosition};
    const QList<quint16> orders{counterwire::QryOrder};
    const QList<quint16> both{counterwire::QryInvestorPosition, counterwire::QryOrder};
    // Every situation is run with both orders of arrival, which gives ten rows.
    for (const bool tradesFirst : {false, true}) {
        const char *first = tradesFirst ? ", trades first" : "";
        QTest::addRow("before the order snapshot%s", first) << positions << tradesFirst << '0' << false;
        QTest::addRow("before the trade snapshot%s", first) << orders << tradesFirst << '0' << false;
        QTest::addRow("a lot before each%s", first) << both << tradesFirst << '0' << false;
        // Offset '1' makes the order a sell that closes yesterday's two lots, so the book must end
        // empty instead of at four lots.
        QTest::addRow("a close before the trade snapshot%s", first) << orders << tradesFirst << '1' << false;
        QTest::addRow("placed by another session%s", first) << orders << tradesFirst << '0' << true;
    }
}

void TestCounterLogin::fillDuringTheLoginReachesTheLists()
{
    QFETCH(QList<quint16>, answeredBefore);
    QFETCH(bool, tradesFirst);
    QFETCH(char, offset);
    QFETCH(bool, placedMeanwhile);
    m_counter->setTradesBeforeOrderNumber(tradesFirst);
    // A reference into the front's own book: rows added here are what the snapshots report, and
    // fills change them during the login.
    sim::CounterBook &book = m_counter->book(broker, user);
    // Two long lots of yesterday, opened and settled at 3000: 3000 * 2 * 10 = 60000 for both
    // costs.
    book.positions << positionRow("rb2505", '2', 2, 0, 3000.0 * 2 * 10, 3000.0 * 2 * 10, 3000.0);
    // Marks the row as older lots. SHFE keeps them apart from today's, and the plain close in one
    // of the cases draws on this row.
    book.positions.last().set("PositionDate", "2");
    counterwire::Message order;
    for (const auto &field : std::initializer_list<std::pair<const char *, const char *>>{
             {"InstrumentID", "rb2505"}, {"ExchangeID", "SHFE"}, {"OrderRef", "000000000007"},
             {"CombHedgeFlag", "1"}, {"OrderSubmitStatus", "3"}, {"OrderStatus", "3"},
             {"OrderSysID", "      900001"}, {"InsertTime", "09:05:00"}})
        order.set(field.first, field.second);
    // An open buys and a close sells, because the position to be closed is long.
    order.set("Direction", offset == '0' ? "0" : "1");
    order.set("CombOffsetFlag", std::string(1, offset));
    order.setDouble("LimitPrice", 3100.0);
    order.setInt("VolumeTotalOriginal", 2);
    order.setInt("VolumeTotal", 2);
    order.setInt("VolumeTraded", 0);
    order.setInt("FrontID", 1);
    // A session number of another login, so the order is not one the adapter under test has sent
    // itself.
    order.setInt("SessionID", 77);
    // Otherwise the order enters the book together with the first fill, too late for the order
    // snapshot.
    if (!placedMeanwhile)
        book.orders << order;

    std::atomic<qint64> now{1000};
    QMutex mutex;
    QSet<quint16> seen;
    QList<quint16> asked; // in the login's order
    connect(m_counter.get(), &CounterFront::requestReceived, this, [&](quint16 type) {
        QMutexLocker lock(&mutex);
        seen << type;
        asked << type;
    });
    std::atomic<int> fills{0};
    // The order's two lots are spread over the planned fills: one fill takes 2, two fills take 1
    // each, so the order is always filled at the end.
    const int lots = 2 / answeredBefore.size();
    Owner owner;
    std::unique_ptr<LOCZovarCTPObject> adapter(new LOCZovarCTPObject(&owner));
    adapter->setQueryIntervalMs(400);
    adapter->setAnswerSliceMs(1000);
    // The pause of the login thread is used as the moment for the fill: an answer is in and the
    // next query has not been sent.
    adapter->setLoginClock({[&] { return now.load(); },
                            [&](int msecs) {
                                bool due = false;
                                {
                                    QMutexLocker lock(&mutex);
                                    // The next query after the answer is not asked yet.
                                    const int fill = fills;
                                    if (fill < answeredBefore.size()) {
                                        // Due only when the awaited query is the latest one asked,
                                        // so a fill cannot slip to a later pause.
                                        const int at = asked.lastIndexOf(answeredBefore.at(fill));
                                        due = at >= 0 && at == asked.size() - 1;
                                    }
                                }
                                // The mutex has been released by here. The counter's thread takes
                                // it for each request it reports, so holding it across the
                                // blocking call could lock both threads.
                                if (due) { // the counter's thread matches the order inside the pace
                                    // The other session's order is added only once, just before
                                    // the first fill.
                                    const bool place = placedMeanwhile && fills == 0;
                                    ++fills;
                                    // Holds the login thread in its pause until the fill is
                                    // booked. The front belongs to the test's thread, which is
                                    // waiting inside loggedIn() and so can run the call.
                                    QMetaObject::invokeMethod(
                                        m_counter.get(),
                                        [&, place] {
                                            if (place)
                                                book.orders << order;
                                            // 3100 meets the order's limit, and the third argument
                                            // caps how many lots trade at this price step.
                                            m_counter->setPrice(QStringLiteral("rb2505"), 3100.0, lots);
                                        },
                                        Qt::BlockingQueuedConnection);
                                }
                                // Moves on with or without a fill, so the login sees the same
                                // pacing in every row.
                                now += msecs;
                            }});
    QVERIFY(adapter->reqConnect(broker, user, password, QStringLiteral("korvel_terminal_1.0"),
                                QStringLiteral("0000000000000000"), QStringLiteral("korvel"), {front(m_counter->port())}));
    QVERIFY(loggedIn(owner, *adapter));
    // Shows that each planned fill really took place; without it a missed moment would make the
    // remaining checks prove nothing.
    QCOMPARE(fills.load(), answeredBefore.size());
    QCOMPARE(book.trades.size(), answeredBefore.size());
    QCOMPARE(book.orders.size(), 1);
    QCOMPARE(int(book.orders.constFirst().integer("VolumeTotal")), 0);
    const LOCLoginAccountInfo info = owner.logins.constFirst();
    // Summed over the rows, because the counter may hold today's and older lots of one position in
    // separate rows.
    int position = 0;
    int today = 0;
    double openCost = 0;
    for (const counterwire::Message &row : book.positions) {
        position += int(row.integer("Position"));
        today += int(row.integer("TodayPosition"));
        openCost += row.real("OpenCost");
    }
    // Opening adds 2 lots to the 2 held. Closing takes those 2 away.
    QCOMPARE(position, offset == '0' ? 4 : 0);
    int heldLots = 0;
    for (const LOCInvestorPositionModel &held : info.m_positionList) {
        heldLots += held.m_position;
        // A position without lots may still be listed, so its day split and cost are compared only
        // while lots are held.
        if (held.m_position > 0) {
            QCOMPARE(held.m_tdPosition, today);
            // After the open this is 60000 for the old lots plus 3100 * 2 * 10 = 62000 for the new
            // ones, 122000 in all, however the fill fell between the snapshots.
            QCOMPARE(held.m_openCost, openCost);
        }
    }
    QCOMPARE(heldLots, position);
    QCOMPARE(info.m_orderList.size(), 1);
    const LOCOrderModel filled = info.m_orderList.constFirst();
    QCOMPARE(filled.m_orderStatus, LOC_OST_AllTraded);
    QCOMPARE(filled.m_volumeLeft, 0);
    QCOMPARE(filled.m_unfilledVolume, 0);
    // All lots traded at 3100, so the average shows whether each fill was counted once with its
    // right price.
    QCOMPARE(filled.m_averagePrice, 3100.0);
    QCOMPARE(info.m_tradeList.size(), answeredBefore.size());
    // The link must also be there when the trade came before the order's number or when the order
    // was missing from the snapshot.
    for (const LOCTradeModel &trade : info.m_tradeList)
        QCOMPARE(trade.m_orderID, filled.m_orderID);
    // Nothing of it reaches the owner again after the login.
    QTest::qWait(50);
    QCOMPARE(owner.count(owner.trades), 0);
    // A second report would let the owner count lots twice that the login's position list already
    // holds.
    QCOMPARE(owner.count(owner.positions), 0);
}

void TestCounterLogin::loginHandsOneOutcome()
{
    // The book is prepared before the login so that each snapshot has something to carry: funds,
    // merged positions, and an order with its trade.
    sim::CounterBook &book = m_counter->book(broker, user);
    book.funds.setDouble("Deposit", 500.0);
    book.funds.setDouble("CloseProfit", 20.0);
    book.funds.setDouble("PositionProfit", -10.0);
    book.funds.setDouble("Commission", 5.0);
    book.funds.setDouble("CashIn", 7.0);
    book.funds.setDouble("CurrMargin", 100050.25);
    // Two rows of one instrument and direction (today and yesterday), one short row, and a row of an
    // instrument the terminal does not know.
    book.positions << positionRow("rb2505", '2', 2, 2, 2080.0, 2040.0, 50.0)
                   << positionRow("rb2505", '2', 3, 0, 3120.0, 3060.0, 50.0)
                   << positionRow("rb2505", '3', 1, 1, 510.0, 525.0, 50.0)
                   << positionRow("zz9999", '2', 1, 1, 1.0, 1.0, 1.0);
    // An order of the day, filled 2 of 5 at 100 before the login, and its trade.
    counterwire::Message order;
    order.set("InstrumentID", "rb2505");
    order.set("ExchangeID", "SHFE");
    order.set("OrderRef", "000000000007");
    order.set("Direction", "0");
    order.set("CombOffsetFlag", "0");
    order.set("CombHedgeFlag", "1");
    order.setDouble("LimitPrice", 110.0);
    order.setInt("VolumeTotalOriginal", 5);
    order.setInt("VolumeTotal", 3);
    order.setInt("VolumeTraded", 2);
    // The submit status stays '3' in all prepared orders; the order status '1' set next is what
    // the login reads as partly traded.
    order.set("OrderSubmitStatus", "3");
    order.set("OrderStatus", "1");
    // The exchange's number is padded with spaces to twelve characters. The trade below carries
    // the same text, which links it to this order.
    order.set("OrderSysID", "      900001");
    order.set("InsertTime", "21:05:00");
    order.setInt("FrontID", 1);
    // Session 77 and front 1 become the first two parts of the order's key, checked below as
    // 77|1|000000000007.
    order.setInt("SessionID", 77);
    book.orders << order;
    counterwire::Message trade;
    trade.set("InstrumentID", "rb2505");
    trade.set("ExchangeID", "SHFE");
    trade.set("TradeID", "      500001");
    trade.set("OrderSysID", "      900001");
    trade.set("Direction", "0");
    trade.set("OffsetFlag", "0");
    trade.set("HedgeFlag", "1");
    trade.setDouble("Price", 100.0);
    trade.setInt("Volume", 2);
    trade.set("TradeTime", "21:05:01");
    book.trades << trade;

    // Declared before the login so that the warning about the unknown instrument is caught.
    LogCapture log;
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // The login has finished, so a wait of 0 ms must succeed at once.
    QVERIFY(adapter->waitLogin(0));
    QCOMPARE(owner.loginErrors.constFirst(), 0);
    QVERIFY(owner.sessionId > 0);

    const LOCLoginAccountInfo info = owner.logins.constFirst();
    QCOMPARE(info.m_account.m_accountID, user);
    // The 500 deposited is part of this figure.
    QCOMPARE(info.m_account.m_preBalance, 1000500.0);
    // Adds up to 1000512: close profit 20, position profit -10, commission 5 and cash-in 7 on top
    // of 1000500.
    QCOMPARE(info.m_account.m_fund, 1000500.0 + 20.0 - 10.0 - 5.0 + 7.0); // the cash-in counts here
    QCOMPARE(info.m_account.m_cashIn, 7.0);
    // The margin in use divided by the fund, here 100050.25 / 1000512, about 0.1.
    QCOMPARE(info.m_account.m_risk, 100050.25 / info.m_account.m_fund);

    // The unknown instrument's lots are held too, their prices unknown.
    QCOMPARE(info.m_positionList.size(), 3);
    const LOCInvestorPositionModel longs = info.m_positionList.at(0);
    QCOMPARE(longs.m_directionType, LOC_D_Buy);
    // The two long rows of 2 and 3 lots have become one position, and the day split keeps their
    // origin.
    QCOMPARE(longs.m_position, 5);
    QCOMPARE(longs.m_tdPosition, 2);
    QCOMPARE(longs.m_ydPosition, 3);
    // The open price: the open costs 2080 + 3120 = 5200 over 5 lots times the multiplier 10 give
    // 104.
    QCOMPARE(longs.m_price, 5200.0 / 50.0);
    // Older lots are valued at the previous settlement price of the rows, not at the price they
    // were opened at.
    QCOMPARE(longs.m_ydPrice, 50.0);
    // What the older lots cost at settlement, 50 * 3 * 10 = 1500, is taken from the position cost
    // 5100. The remaining 3600 over 2 lots and 10 give 180.
    QCOMPARE(longs.m_tdPrice, (5100.0 - 50.0 * 3 * 10) / 2 / 10);
    // 100 from each of the two merged rows.
    QCOMPARE(longs.m_margin, 200.0);
    const LOCInvestorPositionModel shorts = info.m_positionList.at(1);
    QCOMPARE(shorts.m_directionType, LOC_D_Sell);
    // Built on the position cost: 525 / 1 / 10 = 52.5. The open cost of 510 would have given 51.
    QCOMPARE(shorts.m_tdPrice, 52.5);
    const LOCInvestorPositionModel unknown = info.m_positionList.at(2);
    QCOMPARE(unknown.m_instrumentID, QStringLiteral("zz9999"));
    QCOMPARE(unknown.m_position, 1);
    // NaN equals nothing, itself included, so the check needs isnan() and cannot be written as a
    // comparison.
    QVERIFY(std::isnan(unknown.m_price));
    QVERIFY(log.contains(QStringLiteral("无法获取合约zz9999的乘数，持仓价格未知")));

    QCOMPARE(info.m_orderList.size(), 1);
    const LOCOrderModel snapshot = info.m_orderList.constFirst();
    QCOMPARE(snapshot.m_orderID, QStringLiteral("77|1|000000000007"));
    QCOMPARE(snapshot.m_orderStatus, LOC_OST_PartTraded);
    // No number book knows this order, so its number is read from the reference 000000000007.
    QCOMPARE(snapshot.m_custom, 7);
    QCOMPARE(snapshot.m_sequence, 1);
    // The order record has only the limit of 110. The average of 100 can come from nowhere but the
    // order's trade.
    QCOMPARE(snapshot.m_averagePrice, 100.0);
    QCOMPARE(info.m_tradeList.size(), 1);
    // The trade record names no session or reference. The key is found through the exchange's
    // number shared with the order.
    QCOMPARE(info.m_tradeList.constFirst().m_orderID, snapshot.m_orderID);
    QCOMPARE(info.m_tradeList.constFirst().m_sequence, 0);

    // The rest of that order fills at 110: the average runs on from the snapshot's fills.
    m_counter->setPrice(QStringLiteral("rb2505"), 110.0);
    QTRY_COMPARE(owner.count(owner.trades), 1);
    QTRY_COMPARE(owner.last(owner.orders).m_orderStatus, LOC_OST_AllTraded);
    // (200 + 330) / 5 = 106. An average started afresh after the login would show 110.
    QCOMPARE(owner.last(owner.orders).m_averagePrice, (2 * 100.0 + 3 * 110.0) / 5);
}

void TestCounterLogin::loginResultByFailingStep_data()
{
    // result is the login result of the failed step: 3 authentication, 4 login, 5 confirmation or
    // statement, 6 funds, 7 positions, 8 orders, 9 trades.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    // The id handed to the owner beside the outcome. Only the login step passes on the counter's
    // own number, 42; the other steps give -1.
    QTest::addColumn<int>("ownerError");
    QTest::addColumn<bool>("counterRefusal"); // the counter's error record comes with the outcome
    const int error = int(CounterFront::FaultKind::ErrorAnswer);
    const int silent = int(CounterFront::FaultKind::NeverAnswer);
    QTest::newRow("authentication") << int(counterwire::Authenticate) << error << 3 << -1 << true;
    QTest::newRow("login") << int(counterwire::UserLogin) << error << 4 << 42 << true;
    QTest::newRow("confirmation") << int(counterwire::SettlementInfoConfirm) << error << 5 << -1 << true;
    QTest::newRow("statement") << int(counterwire::QrySettlementInfo) << error << 5 << -1 << true;
    QTest::newRow("statement after a piece")
        << int(counterwire::QrySettlementInfo) << int(CounterFront::FaultKind::ErrorAfterPieces) << 5 << -1 << true;
    // From here on the failing step is a snapshot query. The counter's error record does not come
    // with the outcome, so id and message stay empty.
    QTest::newRow("funds") << int(counterwire::QryTradingAccount) << error << 6 << -1 << false;
    QTest::newRow("funds unanswered") << int(counterwire::QryTradingAccount) << silent << 6 << -1 << false;
    QTest::newRow("positions") << int(counterwire::QryInvestorPosition) << error << 7 << -1 << false;
    QTest::newRow("orders") << int(counterwire::QryOrder) << error << 8 << -1 << false;
    QTest::newRow("trades") << int(counterwire::QryTrade) << error << 9 << -1 << false;
    QTest::newRow("trades unanswered") << int(counterwire::QryTrade) << silent << 9 << -1 << false;
}

void TestCounterLogin::loginResultByFailingStep()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(int, ownerError);
    QFETCH(bool, counterRefusal);
    // The same id and words are used for every row. The number of pieces matters only for the
    // fault that breaks off a statement.
    CounterFront::Fault fault;
    fault.kind = CounterFront::FaultKind(kind);
    fault.errorId = 42;
    fault.errorMessage = QStringLiteral("CTP:拒绝");
    fault.pieces = 1;
    m_counter->setFault(quint16(type), fault);
    Owner owner;
    // A query left unanswered fails after its six slices: short ones here.
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter, 150,
                                                 fault.kind == CounterFront::FaultKind::NeverAnswer ? 50 : 1000);
    QVERIFY(adapter);
    // With slices of 50 ms an unanswered query is given up after about 300 ms, with 1000 ms after
    // about 6 s. The limit of 10 s covers both.
    QTRY_VERIFY_WITH_TIMEOUT(owner.count(owner.logins) >= 1, 10000);
    QVERIFY(adapter->waitLogin(0));
    const LOCLoginAccountInfo info = owner.last(owner.logins);
    QCOMPARE(info.m_loginResult, result);
    // A failed login hands over no account, even when the funds snapshot had already been answered
    // before the failing step.
    QVERIFY(info.m_account.m_accountID.isEmpty());
    QCOMPARE(owner.loginErrors.constFirst(), ownerError);
    // The counter's own code and words (GB18030 on the wire), whatever id the owner gets.
    QCOMPARE(info.m_errorID, counterRefusal ? 42 : 0);
    // Compared as text, so the message must have been decoded from the counter's encoding and not
    // merely passed through.
    QCOMPARE(info.m_errorMessage, counterRefusal ? QStringLiteral("CTP:拒绝") : QString());
    // Holds for the later steps as well, where the counter had already opened a session.
    QCOMPARE(owner.sessionId, 0);
    // State 3 is the failed state. A later connection loss would be needed to leave it.
    QCOMPARE(adapter->state(), 3);
}

void TestCounterLogin::stopDuringLogin()
{
    CounterFront::Fault fault;
    fault.kind = CounterFront::FaultKind::NeverAnswer;
    // The order query is the step at which the login will hang, after funds and positions have
    // been answered.
    m_counter->setFault(counterwire::QryOrder, fault);
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    // Looks for the query in the front's log, so the stop below falls into the wait for its answer
    // and not before it.
    const auto orderQuerySent = [this] {
        for (const sim::CounterRequest &r : m_counter->requests())
            if (r.type == counterwire::QryOrder)
                return true;
        return false;
    };
    QTRY_VERIFY(orderQuerySent());
    adapter->reqRelease(); // the owner stops the adapter: joins the login thread
    // Checked without waiting: reqRelease returns only after the login thread has ended, and that
    // thread reports its outcome first.
    QCOMPARE(owner.count(owner.logins), 1);
    // Result 10 stands for a stopped login and differs from 8, which a failed order query would
    // give.
    QCOMPARE(owner.logins.constFirst().m_loginResult, 10);
    // The same state a lost connection leaves.
    QCOMPARE(adapter->state(), 4);
}

// Margin and commission rates after the login: the answer's record read back, a query without a
// record answered with the adapter's error.
void TestCounterLogin::rateAnswersReachTheOwner()
{
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // The queries go out one at a time, each after the previous answer, so the order of the
    // entries in rateAnswers is fixed.
    QVERIFY(adapter->reqQryInstrumentMarginRate(QStringLiteral("rb2505"), LOC_HF_Hedge));
    QTRY_COMPARE(owner.count(owner.marginRates), 1);
    QVERIFY(adapter->reqQryInstrumentCommissionRate(QStringLiteral("rb2505")));
    QTRY_COMPARE(owner.count(owner.commissionRates), 1);
    // The counter knows no such instrument and answers without a record, which the adapter turns
    // into error -1 with a text of its own.
    QVERIFY(adapter->reqQryInstrumentMarginRate(QStringLiteral("zz9999"), LOC_HF_Speculation));
    QTRY_COMPARE(owner.count(owner.marginRates), 2);
    // The first two entries end in a blank because their message is empty.
    QCOMPARE(owner.rateAnswers, (QStringList{"margin 0 ", "commission 0 ", "margin -1 服务器端错误"}));

    const LOCInstrumentMarginRateModel margin = owner.marginRates.constFirst();
    QCOMPARE(margin.m_instrumentID, QStringLiteral("rb2505"));
    QCOMPARE(margin.m_brokerID, broker);
    QCOMPARE(margin.m_investorID, user);
    // The hedge type asked for must come back. The type of the third query is a different one, so
    // a fixed value would not pass for both.
    QCOMPARE(margin.m_hedgeType, LOC_HF_Hedge);
    // The range arrives as the counter's character, so it is compared by its code.
    QCOMPARE(int(margin.m_investorRange), int('1'));
    // A tenth of the contract value. The trade scenario below relies on the same rate when it
    // expects a margin of 7500 on 75000.
    QCOMPARE(margin.m_longMarginRatioByMoney, 0.1);
    QCOMPARE(margin.m_shortMarginRatioByMoney, 0.1);
    QCOMPARE(margin.m_longMarginRatioByVolume, 0.0);
    const LOCInstrumentCommissionRateModel commission = owner.commissionRates.constFirst();
    QCOMPARE(commission.m_instrumentID, QStringLiteral("rb2505"));
    QCOMPARE(commission.m_exchangeID, QStringLiteral("SHFE"));
    QCOMPARE(commission.m_investorID, user);
    QCOMPARE(commission.m_openRatioByMoney, 0.0001);
    QCOMPARE(commission.m_closeRatioByMoney, 0.0001);
    // Twice the rate of the other two, so a mix-up between close and close-today shows.
    QCOMPARE(commission.m_closeTodayRatioByMoney, 0.0002);
    QCOMPARE(commission.m_openRatioByVolume, 0.0);
}

// Giving up from a callback in state 4 releases the interface without waiting for that callback:
// the failed authentication after a reconnect is reported once, and no reconnection follows.
void TestCounterLogin::authenticationErrorAfterAReconnectReleasesTheInterface()
{
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    // A first complete login is needed, because the case is about an adapter that was ready before
    // it lost its connection.
    QVERIFY(loggedIn(owner, *adapter));
    CounterFront::Fault fault;
    fault.kind = CounterFront::FaultKind::ErrorAnswer;
    fault.errorId = 63;
    // Set only now, so the first authentication passed and the one after the reconnect is the
    // first to fail.
    m_counter->setFault(counterwire::Authenticate, fault);
    m_counter->disconnectAll();
    // The second outcome is the failed authentication: a reconnect that cannot authenticate is
    // reported like a failed login.
    QTRY_COMPARE(owner.count(owner.logins), 2);
    QCOMPARE(owner.last(owner.logins).m_loginResult, 3);
    QTRY_COMPARE(m_counter->sessionCount(), 0);
    // The baseline for the quiet period: neither a new session nor another request may follow once
    // the interface is released.
    const int requests = m_counter->requests().size();
    QTest::qWait(100); // five reconnect intervals
    QCOMPARE(m_counter->sessionCount(), 0);
    QCOMPARE(m_counter->requests().size(), requests);
    QCOMPARE(owner.count(owner.logins), 2);
    QCOMPARE(adapter->state(), 3);
    // Each of the two outcomes lets one wait through, and the third call finds none left.
    QVERIFY(adapter->waitLogin(0));
    QVERIFY(adapter->waitLogin(0));
    QVERIFY(!adapter->waitLogin(0));
}

// The callback object reaches the adapter as its most-derived type: destroying the adapter while a
// callback runs waits for it before any part of the adapter is gone.
void TestCounterLogin::callbacksStopBeforeTheAdapterIsTornDown()
{
    // An owner that stops inside its first order callback, so the test can start the destruction
    // while a library thread is still in the adapter.
    class HoldingOwner : public Owner
    {
    public:
        void onRtnOrder(LOCCTPObjectBase *adapter, LOCOrderModel order, int type) override
        {
            // The exchange disarms the trap in the same step, so only the first order return is
            // held and later ones pass.
            if (hold.exchange(false)) {
                held = true;
                // Waits until the test has launched the destroying thread. Without this the
                // callback might finish before the destruction begins.
                release.acquire();
                QThread::msleep(100); // the destruction runs on meanwhile, as far as it may
                // While an object is being destroyed its dynamic type falls back to the base whose
                // destructor runs. The cast then gives null, which shows that the derived part had
                // already gone.
                whole = dynamic_cast<LOCZovarCTPObject *>(adapter) != nullptr;
                done = true;
            }
            Owner::onRtnOrder(adapter, std::move(order), type);
        }
        // Armed only after the login, so no order return before that can fall into the trap.
        std::atomic<bool> hold{false};
        std::atomic<bool> held{false};
        std::atomic<bool> whole{false};
        std::atomic<bool> done{false};
        QSemaphore release;
    };
    HoldingOwner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    owner.hold = true;
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000001"), LOC_D_Buy, LOC_OF_Open,
                                    100.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_VERIFY(owner.held.load());
    // The destruction blocks until the callback returns, so it runs on a second thread while this
    // one lets the callback go.
    std::thread destroyer([&adapter] { adapter.reset(); });
    owner.release.release();
    destroyer.join();
    // After the join the adapter is gone. If the callback is done by then, the destruction waited
    // for it.
    QVERIFY(owner.done.load());
    QVERIFY(owner.whole.load());
}

void TestCounterLogin::orderLifeCycleCancelAndRefusals()
{
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // The session and front of this login start every key the adapter builds. Only the
    // twelve-digit reference is left to add.
    const QString prefix = QStringLiteral("%1|%2|").arg(owner.sessionId).arg(owner.frontId);

    // New, partly filled, filled.
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000001"), LOC_D_Buy, LOC_OF_Open,
                                    100.0, 5, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(owner.count(owner.orders), 2); // submitted, then queued with the exchange's number
    QCOMPARE(owner.orders.at(0).m_orderID, prefix + QStringLiteral("000000000001"));
    // Type 1 marks an order the owner has not seen before.
    QCOMPARE(owner.orderTypes.at(0), 1);
    QCOMPARE(owner.orders.at(0).m_orderStatus, LOC_OST_NoTrade);
    // The exchange's number comes with the second return, once the order is queued.
    QVERIFY(!owner.orders.at(1).m_sysID.isEmpty());
    // A price of 99 is below the buy limit of 100, so the order trades at 99, and the cap of 2
    // leaves 3 lots working.
    QMetaObject::invokeMethod(m_counter.get(), [this] { m_counter->setPrice(QStringLiteral("rb2505"), 99.0, 2); });
    QTRY_COMPARE(owner.count(owner.trades), 1);
    // The trade and the order's new status come in separate returns, so each is waited for.
    QTRY_COMPARE(owner.last(owner.orders).m_orderStatus, LOC_OST_PartTraded);
    QCOMPARE(owner.last(owner.positions).m_position, 2);
    QCOMPARE(owner.positionTypes.constLast(), 1);
    // Without a cap the remaining 3 lots fill in one trade at 98.
    QMetaObject::invokeMethod(m_counter.get(), [this] { m_counter->setPrice(QStringLiteral("rb2505"), 98.0); });
    QTRY_COMPARE(owner.count(owner.trades), 2);
    QTRY_COMPARE(owner.last(owner.orders).m_orderStatus, LOC_OST_AllTraded);
    // (198 + 294) / 5 = 98.4, the average over both fills weighted by lots.
    QCOMPARE(owner.last(owner.orders).m_averagePrice, (99.0 * 2 + 98.0 * 3) / 5);
    QCOMPARE(owner.last(owner.positions).m_position, 5);
    // Type 2 because the position from the first fill grew from 2 to 5 lots.
    QCOMPARE(owner.positionTypes.constLast(), 2);

    // A resting order cancelled by its key (today's SHFE lots close with close-today).
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000002"), LOC_D_Sell,
                                    LOC_OF_CloseToday, 200.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    const int before = owner.count(owner.orders);
    // The sell limit of 200 is far above the last price of 98, so the order only rests: one return
    // as submitted, one as queued.
    QTRY_COMPARE(owner.count(owner.orders), before + 2);
    // The key the adapter built for the order cancels it at the counter: the round trip of the key.
    const QString key = owner.last(owner.orders).m_orderID;
    QCOMPARE(key, prefix + QStringLiteral("000000000002"));
    QVERIFY(adapter->reqOrderAction(key, QStringLiteral("rb2505")));
    QTRY_COMPARE(owner.count(owner.cancels), 1);
    QCOMPARE(owner.cancels.constFirst().m_orderStatus, LOC_OST_Canceled);
    // The cancel return must carry the same key the owner knows the order by, or its row would not
    // be found.
    QCOMPARE(owner.cancels.constFirst().m_orderID, key);

    // Refusals: the counter's (both callbacks arrive, the owner hears once), the exchange's, and
    // a cancel of a finished order (both callbacks, each heard).
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("xx0000"), QStringLiteral("000000000003"), LOC_D_Buy, LOC_OF_Open,
                                    1.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    // An instrument the counter does not know is refused with id 16, and the count must stop at
    // one although two callbacks carry it.
    QTRY_COMPARE(owner.count(owner.errors), 1);
    QCOMPARE(owner.errors.at(0).kind, int(LOC_REO_InsertRejectedByCounter));
    QCOMPARE(owner.errors.at(0).errorId, 16);
    QCOMPARE(owner.errors.at(0).order.m_orderStatus, LOC_OST_Rejected);
    // Only the next order is affected. The counter accepts it and the refusal comes from the
    // exchange side.
    m_counter->rejectNextOrders(1, QStringLiteral("交易所拒绝"));
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000004"), LOC_D_Buy, LOC_OF_Open,
                                    1.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(owner.count(owner.errors), 2);
    QCOMPARE(owner.errors.at(1).kind, int(LOC_REO_InsertRejectedByExchange));
    // The reason of an exchange refusal is taken from the order's status message.
    QCOMPARE(owner.errors.at(1).order.m_statusMessage, QStringLiteral("交易所拒绝"));
    QVERIFY(adapter->reqOrderAction(prefix + QStringLiteral("000000000001"), QStringLiteral("rb2505")));
    // Two refusals so far and two callbacks for this cancel make 4.
    QTRY_COMPARE(owner.count(owner.errors), 4);
    QCOMPARE(owner.errors.at(2).kind, int(LOC_REO_ActionRejectedByCounter));
    QCOMPARE(owner.errors.at(3).kind, int(LOC_REO_ActionErrorReturn));
    QCOMPARE(owner.errors.at(3).order.m_orderID, prefix + QStringLiteral("000000000001"));
    // A count that must not grow needs a fixed wait; the QTRY above would have stopped at the
    // first moment it was right.
    QTest::qWait(50);
    QCOMPARE(owner.count(owner.errors), 4);
    // A cancel of an order the counter does not list (one of an earlier session it dropped) is
    // refused; the owner hears it with the key the cancel named.
    const QString dropped = QStringLiteral("7|1|000000000099");
    QVERIFY(adapter->reqOrderAction(dropped, QStringLiteral("rb2505")));
    // Again two callbacks, which makes 6.
    QTRY_COMPARE(owner.count(owner.errors), 6);
    QCOMPARE(owner.errors.at(4).kind, int(LOC_REO_ActionRejectedByCounter));
    QCOMPARE(owner.errors.at(5).order.m_orderID, dropped);
    // With no stored order to look at, the number is read from the reference part of the key.
    QCOMPARE(owner.errors.at(5).order.m_custom, 99);
    // A key has three parts. With two the call returns false, so the caller knows at once that
    // nothing was sent.
    QVERIFY(!adapter->reqOrderAction(QStringLiteral("1|2"), QString())); // not a key
}

// The counter refuses a reference not above the session's highest (from the login's on), and
// what the exchange would: a market order that is not immediate-or-cancel, and any on SHFE. The
// rows know an order by the custom number it was sent with.
void TestCounterLogin::counterTakesRisingReferencesAndExchangeOrderTypes()
{
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // Both markets stand at the limits used below or under them, so an accepted buy fills at once
    // and its trade can be counted.
    m_counter->setPrice(QStringLiteral("m2509"), 3000.0);
    m_counter->setPrice(QStringLiteral("rb2505"), 4000.0);
    struct Step
    {
        // The references are given as numbers and padded to twelve digits when sent.
        int ref;
        const char *instrument;
        LOCTradeOrderPriceType type;
        bool immediate;
        double price;
        int errorId; // 0: accepted
    };
    // 5 is accepted and becomes the highest reference, so 5 again and 4 are refused with 22. A
    // market order without immediate-or-cancel (6) and one on SHFE (8) are refused with 15.
    const Step steps[] = {
        {5, "m2509", LOC_OPT_LimitPrice, false, 3000.0, 0},
        {5, "m2509", LOC_OPT_LimitPrice, false, 3000.0, 22},
        {4, "m2509", LOC_OPT_LimitPrice, false, 3000.0, 22},
        {6, "m2509", LOC_OPT_AnyPrice, false, 0.0, 15},
        {7, "m2509", LOC_OPT_AnyPrice, true, 0.0, 0},
        {8, "rb2505", LOC_OPT_AnyPrice, true, 0.0, 15},
        {9, "rb2505", LOC_OPT_LimitPrice, true, 4100.0, 0},
    };
    // Counts the inserts the front has received, accepted or not.
    const auto inserts = [this] {
        const QList<sim::CounterRequest> requests = m_counter->requests();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const sim::CounterRequest &r) { return r.type == counterwire::OrderInsert; });
    };
    int errors = 0;
    int trades = 0;
    // References already used. They tell whether the adapter holds an order for a refused one.
    QSet<int> refs;
    for (const Step &step : steps) {
        const QString ref = QString::number(step.ref).rightJustified(12, QLatin1Char('0'));
        const auto sent = inserts();
        const int booked = m_counter->book(broker, user).orders.size();
        // The last argument holds the custom number, 0 here, and the immediate-or-cancel flag.
        QVERIFY(adapter->reqOrderInsert(QLatin1String(step.instrument), ref, LOC_D_Buy, LOC_OF_Open, step.price, 1,
                                        step.type, LOC_HF_Speculation, {0, step.immediate}));
        QTRY_COMPARE(inserts(), sent + 1);
        // A refused order leaves no trace in the counter's book; an accepted one adds exactly one
        // record, even if it has already filled.
        QCOMPARE(m_counter->book(broker, user).orders.size(), booked + (step.errorId == 0 ? 1 : 0));
        if (step.errorId != 0) {
            // The refusal of a reference the adapter already holds an order of is not an order's.
            if (!refs.contains(step.ref)) {
                ++errors;
                // Owner errors are expected for 4, 6 and 8. The repeated 5 raises none, as an
                // order with that reference exists.
                QTRY_COMPARE(owner.count(owner.errors), errors);
                QCOMPARE(owner.last(owner.errors).errorId, step.errorId);
            }
        } else {
            ++trades;
            QTRY_COMPARE(owner.count(owner.trades), trades);
        }
        // Refused references are noted too, because the adapter has seen an order under them.
        refs.insert(step.ref);
    }
    // Immediate-or-cancel: what does not fill at once is cancelled, not left working.
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000010"), LOC_D_Buy, LOC_OF_Open,
                                    3900.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {4242, true}));
    // The limit of 3900 lies below the market at 4000, so nothing fills and the whole order comes
    // back cancelled.
    QTRY_COMPARE(owner.count(owner.cancels), 1);
    // The custom number sent, 4242, wins over the 10 its reference would give.
    QCOMPARE(owner.last(owner.cancels).m_custom, 4242);
    QCOMPARE(owner.last(owner.orders).m_custom, 4242);
    QCOMPARE(owner.count(owner.trades), trades);
    QCOMPARE(owner.count(owner.errors), errors);

    // A new session starts above the highest reference the day's orders used. The account's book,
    // which outlives the adapter, gives the day's order the number it was sent with, also as the
    // counter replays it to the session of the next adapter.
    const std::shared_ptr<LOCCustomNumberBook> book = adapter->customNumbers();
    // Finds the order by the end of its key, since session and front are those of the earlier
    // login. -1 means it was not replayed.
    const auto replayedNumber = [](Owner &owner) {
        for (const LOCOrderModel &o : owner.last(owner.logins).m_orderList)
            if (o.m_orderID.endsWith(QLatin1String("|000000000010")))
                return o.m_custom;
        return -1;
    };
    // The first adapter has to be gone before the next logs in. The number book lives on through
    // the shared pointer held here.
    adapter.reset();
    Owner again;
    adapter = startLogin<LOCZovarCTPObject>(again, *m_counter, 150, 1000, book);
    QVERIFY(adapter);
    QVERIFY(loggedIn(again, *adapter));
    // The order record at the counter has no custom number, so 4242 can only come from the book.
    QCOMPARE(replayedNumber(again), 4242);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("m2509"), QStringLiteral("000000000010"), LOC_D_Buy, LOC_OF_Open,
                                    3000.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(again.count(again.errors), 1);
    // The highest reference the day has seen is 10, so a new session may not use 10 again and
    // starts at 11.
    QCOMPARE(again.last(again.errors).errorId, 22);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("m2509"), QStringLiteral("000000000011"), LOC_D_Buy, LOC_OF_Open,
                                    3000.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(again.count(again.trades), 1);

    // A login on another trading day forgets the numbers of the day before (this counter still
    // reports that day's order, so its reference shows through).
    adapter.reset();
    // The counter reports this as its trading day at the next login, which differs from the day
    // the book's numbers belong to.
    m_counter->book(broker, user).funds.set("TradingDay", "20991231");
    Owner nextDay;
    adapter = startLogin<LOCZovarCTPObject>(nextDay, *m_counter, 150, 1000, book);
    QVERIFY(adapter);
    QVERIFY(loggedIn(nextDay, *adapter));
    // The book no longer has the number, so the reference 000000000010 is read as 10.
    QCOMPARE(replayedNumber(nextDay), 10);
}

void TestCounterLogin::tradeBeforeOrderNumberAppliedOnce()
{
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // Switched on after the login, so only the order below is affected.
    m_counter->setTradesBeforeOrderNumber(true);
    m_counter->setPrice(QStringLiteral("m2509"), 3000.0);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("m2509"), QStringLiteral("000000000009"), LOC_D_Buy, LOC_OF_Open,
                                    3000.0, 2, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    // The trade names an exchange number that no order has yet at this moment. It must be kept
    // until the order's return brings that number.
    QTRY_COMPARE(owner.count(owner.trades), 1);
    // Time for a second report, which would come if the trade were applied on arrival and again
    // with the order.
    QTest::qWait(50);
    QCOMPARE(owner.count(owner.trades), 1);
    // The trade reaches the owner with its order's key filled in, although it came before the link
    // was known.
    QCOMPARE(owner.trades.constFirst().m_orderID, QStringLiteral("%1|%2|000000000009").arg(owner.sessionId).arg(owner.frontId));
    QTRY_COMPARE(owner.last(owner.orders).m_orderStatus, LOC_OST_AllTraded);
    QCOMPARE(owner.last(owner.positions).m_position, 2);
    // A trade return the counter sends twice is applied once.
    LogCapture log;
    m_counter->setTradesBeforeOrderNumber(false);
    // The sequence is back to normal, and now each trade return arrives twice.
    m_counter->setDuplicateTrades(true);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("m2509"), QStringLiteral("000000000010"), LOC_D_Buy, LOC_OF_Open,
                                    3000.0, 2, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(owner.count(owner.trades), 2);
    // The adapter writes one line when it drops the repeat. Waiting for it makes sure the second
    // return has been handled before the counts are read.
    QTRY_VERIFY(log.lines().filter(QStringLiteral("的成交记录")).size() == 1);
    QCOMPARE(owner.count(owner.trades), 2);
    // 2 lots before and 2 now. Counting the repeat would give 6.
    QCOMPARE(owner.last(owner.positions).m_position, 4);
}

// Long 2 lots of today and 4 older ones: on SHFE and INE a close-today draws on today's lots and
// every other close on the older ones; elsewhere any close on all 6.
void TestCounterLogin::closeRefusedBeyondItsLots_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("refused");
    // Exactly the older lots: the largest plain close the counter may accept.
    QTest::newRow("SHFE close of the older lots") << "rb2505" << int(LOC_OF_Close) << 4 << false;
    // 6 lots are held, but only the 4 older ones count for a plain close on SHFE, so 5 is one too
    // many.
    QTest::newRow("SHFE close beyond the older lots") << "rb2505" << int(LOC_OF_Close) << 5 << true;
    QTest::newRow("SHFE close-yesterday beyond them") << "rb2505" << int(LOC_OF_CloseYesterday) << 5 << true;
    QTest::newRow("SHFE close-today of today's lots") << "rb2505" << int(LOC_OF_CloseToday) << 2 << false;
    QTest::newRow("SHFE close-today beyond them") << "rb2505" << int(LOC_OF_CloseToday) << 3 << true;
    // A second instrument of the same rule, so it is not tied to SHFE alone.
    QTest::newRow("INE close beyond the older lots") << "sc2507" << int(LOC_OF_Close) << 5 << true;
    // All 6 lots, though only 2 are of today: without separate rows the offset does not limit the
    // close.
    QTest::newRow("DCE close-today of all lots") << "m2509" << int(LOC_OF_CloseToday) << 6 << false;
    QTest::newRow("DCE close-yesterday of all lots") << "m2509" << int(LOC_OF_CloseYesterday) << 6 << false;
    QTest::newRow("DCE close beyond all lots") << "m2509" << int(LOC_OF_Close) << 7 << true;
}

void TestCounterLogin::closeRefusedBeyondItsLots()
{
    QFETCH(QString, instrument);
    QFETCH(int, offset);
    QFETCH(int, volume);
    QFETCH(bool, refused);
    // Kept as a named string because the rows are built from its c_str().
    const std::string id = instrument.toStdString();
    QList<counterwire::Message> &rows = m_counter->book(broker, user).positions;
    // The counter keeps one row of 6 lots with 2 of today here. For SHFE and INE the same holding
    // is split into two rows.
    if (instrument == QLatin1String("m2509")) {
        rows << positionRow(id.c_str(), '2', 6, 2, 1.0, 1.0, 1.0);
    } else {
        rows << positionRow(id.c_str(), '2', 2, 2, 1.0, 1.0, 1.0) << positionRow(id.c_str(), '2', 4, 0, 1.0, 1.0, 1.0);
        // PositionDate 1 is the row of today's lots, 2 the row of older ones. The close rule picks
        // the row by it.
        rows[0].set("PositionDate", "1");
        rows[1].set("PositionDate", "2");
    }
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // A sell limit of a million is never met, so an accepted close rests and the test sees only
    // whether it was taken.
    QVERIFY(adapter->reqOrderInsert(instrument, QStringLiteral("000000000001"), LOC_D_Sell, LOCTradeOffsetType(offset),
                                    1.0e6, volume, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    if (refused) {
        QTRY_COMPARE(owner.count(owner.errors), 1);
        // 30 is the counter's number for closing more than is available.
        QCOMPARE(owner.errors.constFirst().errorId, 30);
        // Refused before it is booked, so the order claims no lots.
        QVERIFY(m_counter->book(broker, user).orders.isEmpty());
        return;
    }
    QTRY_COMPARE(owner.count(owner.orders), 2); // submitted, then queued
    QCOMPARE(owner.count(owner.errors), 0);
}

void TestCounterLogin::counterBooksFillsByDate()
{
    // Yesterday's 4 long lots of a SHFE instrument in a row of their own, as the counter keeps them.
    counterwire::Message yesterday = positionRow("rb2505", '2', 4, 0, 4000.0 * 4 * 10, 3900.0 * 4 * 10, 3900.0);
    // Marks the row as older lots. Today's open below must then get a row of its own.
    yesterday.set("PositionDate", "2");
    yesterday.setDouble("UseMargin", 0.0);
    m_counter->book(broker, user).positions << yesterday;
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    const QString prefix = QStringLiteral("%1|%2|").arg(owner.sessionId).arg(owner.frontId);
    // The last price for the orders that follow: sells at 4000 fill at once, sells at 4100 rest.
    m_counter->setPrice(QStringLiteral("rb2505"), 4000.0);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000001"), LOC_D_Buy, LOC_OF_Open,
                                    4000.0, 2, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    // From here the holding is 2 lots of today beside the 4 older ones.
    QTRY_COMPARE(owner.count(owner.trades), 1);
    // All closes sell the long position; offset, price and volume are what the cases vary, and the
    // references have to rise.
    const auto sell = [&](int ref, LOCTradeOffsetType offset, double price, int volume) {
        return adapter->reqOrderInsert(QStringLiteral("rb2505"), QString::number(ref).rightJustified(12, QLatin1Char('0')),
                                       LOC_D_Sell, offset, price, volume, LOC_OPT_LimitPrice, LOC_HF_Speculation, {});
    };
    // Refused by the counter, nothing fills: a close-today beyond today's 2 lots, and a plain close
    // beyond yesterday's 4 (it takes older lots only, though 6 are held).
    QVERIFY(sell(2, LOC_OF_CloseToday, 4000.0, 3));
    QTRY_COMPARE(owner.count(owner.errors), 1);
    QVERIFY(sell(3, LOC_OF_Close, 4000.0, 5));
    QTRY_COMPARE(owner.count(owner.errors), 2);
    // A resting plain close claims 3 of the older lots: a close-yesterday of 2 more is refused, a
    // close-today of today's lots is not.
    QVERIFY(sell(4, LOC_OF_Close, 4100.0, 3));
    // Waits until the resting order is known, since its claim on the lots must be in place for the
    // next two closes.
    QTRY_COMPARE(owner.last(owner.orders).m_orderID, prefix + QStringLiteral("000000000004"));
    // 4 older lots less the 3 claimed leave 1, so a close of 2 is too many.
    QVERIFY(sell(5, LOC_OF_CloseYesterday, 4100.0, 2));
    QTRY_COMPARE(owner.count(owner.errors), 3);
    for (const Owner::Error &error : owner.errors)
        QCOMPARE(error.errorId, 30);
    // Today's lots have no claim on them, so both close at 4000, the price they were opened at.
    QVERIFY(sell(6, LOC_OF_CloseToday, 4000.0, 2));
    QTRY_COMPARE(owner.count(owner.trades), 2);
    // Cancelled, the resting close frees its lots: a plain close of 3 fills from yesterday's row.
    QVERIFY(adapter->reqOrderAction(prefix + QStringLiteral("000000000004"), QStringLiteral("rb2505")));
    // The counter gives back the claimed lots with the cancel, so this has to arrive before the
    // next close is sent.
    QTRY_COMPARE(owner.count(owner.cancels), 1);
    QVERIFY(sell(7, LOC_OF_Close, 4000.0, 3));
    QTRY_COMPARE(owner.count(owner.trades), 3);
    QCOMPARE(owner.count(owner.errors), 3);
    const QList<counterwire::Message> rows = m_counter->book(broker, user).positions;
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).integer("Position"), 1LL); // yesterday's row
    // Profit is reckoned from yesterday's settlement of 3900, not from the open price of 4000: 100
    // * 3 * 10 = 3000.
    QCOMPARE(rows.at(0).real("CloseProfit"), (4000.0 - 3900.0) * 3 * 10);
    QCOMPARE(rows.at(1).text("PositionDate"), std::string("1"));
    QCOMPARE(rows.at(1).integer("Position"), 0LL); // today's row, closed, kept for the day
    QCOMPARE(rows.at(1).integer("TodayPosition"), 0LL);
    // 8 for opening 2 lots, 16 for closing them on the same day at the double rate, and 12 for
    // closing 3 older ones: 36 together.
    const double commission = 4000.0 * 2 * 10 * 0.0001 + 4000.0 * 2 * 10 * 0.0002 + 4000.0 * 3 * 10 * 0.0001;
    QCOMPARE(m_counter->book(broker, user).funds.real("Commission"), commission);
    // What the queries after the fills show: the rows merged into one long position of yesterday's
    // lots, and the funds with the close profit and the fees.
    QVERIFY(adapter->reqQryInvestorPosition(QStringLiteral("rb2505")));
    QTRY_COMPARE(owner.count(owner.positionAnswers), 1);
    // The closed row of today adds no lots, so one merged position remains.
    QCOMPARE(owner.positionAnswers.constFirst().size(), 1);
    const LOCInvestorPositionModel merged = owner.positionAnswers.constFirst().constFirst();
    QCOMPARE(merged.m_position, 1);
    QCOMPARE(merged.m_tdPosition, 0);
    QCOMPARE(merged.m_ydPosition, 1);
    // Older lots show the settlement price of 3900.
    QCOMPARE(merged.m_ydPrice, 3900.0);
    QVERIFY(adapter->reqQryTradingAccount(QString()));
    QTRY_COMPARE(owner.count(owner.funds), 1);
    // All of it comes from the 3 older lots; today's pair was opened and closed at 4000.
    QCOMPARE(owner.funds.constFirst().m_closeProfit, 3000.0);
    QCOMPARE(owner.funds.constFirst().m_commission, commission);
    // One older lot is left: 100 above settlement times the multiplier 10 gives 1000.
    QCOMPARE(owner.funds.constFirst().m_positionProfit, (4000.0 - 3900.0) * 1 * 10);
}

// A long position opened at 3000 on older lots and 3100 on today's, in the counter's rows (SHFE
// keeps two, DCE one): a close fill takes the lots the exchange takes and their own open cost, so
// the position agrees with the counter's book and the split it shows gives legs the counter takes.
void TestCounterLogin::closeFillsTakeTheCounterBookedLots_data()
{
    // today and older describe the holding before the close, todayLeft and olderLeft the split
    // after it, openPrice the average open price of what is left.
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("older");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("todayLeft");
    QTest::addColumn<int>("olderLeft");
    QTest::addColumn<double>("openPrice");
    // Three of the four older lots go. Left are 2 at 3100 and 1 at 3000, on average 9200 / 3,
    // about 3066.67.
    QTest::newRow("SHFE plain close takes older lots") << "rb2505" << 2 << 4 << int(LOC_OF_Close) << 3 << 2 << 1
                                                       << (3100.0 * 2 + 3000.0) / 3;
    QTest::newRow("SHFE close-yesterday takes older lots") << "rb2505" << 2 << 4 << int(LOC_OF_CloseYesterday) << 4
                                                           << 2 << 0 << 3100.0;
    // Only today's lots go, so the rest must show exactly 3000 and not a mixture of both prices.
    QTest::newRow("SHFE close-today keeps the older cost") << "rb2505" << 2 << 2 << int(LOC_OF_CloseToday) << 2 << 0
                                                           << 2 << 3000.0;
    // One row has one average, 18200 / 6, and a close does not change it. Of the day split,
    // today's 2 lots go first and then 1 older lot.
    QTest::newRow("DCE plain close of one row") << "m2509" << 2 << 4 << int(LOC_OF_Close) << 3 << 0 << 3
                                                << (3100.0 * 2 + 3000.0 * 4) / 6;
}

void TestCounterLogin::closeFillsTakeTheCounterBookedLots()
{
    QFETCH(QString, instrument);
    QFETCH(int, today);
    QFETCH(int, older);
    QFETCH(int, offset);
    QFETCH(int, volume);
    QFETCH(int, todayLeft);
    QFETCH(int, olderLeft);
    QFETCH(double, openPrice);
    const std::string id = instrument.toStdString();
    // Open cost and position cost are the same for lots opened today: 2 lots give 3100 * 2 * 10 =
    // 62000.
    const double todayCost = 3100.0 * today * 10;
    // Older lots keep the price they were opened at here; their position cost on the next line
    // differs, so a mix-up of the two shows.
    const double olderOpen = 3000.0 * older * 10;
    const double olderCost = 3050.0 * older * 10; // at yesterday's settlement
    QList<counterwire::Message> &rows = m_counter->book(broker, user).positions;
    if (instrument == QLatin1String("m2509")) {
        rows << positionRow(id.c_str(), '2', today + older, today, todayCost + olderOpen, todayCost + olderCost, 3050.0);
    } else {
        rows << positionRow(id.c_str(), '2', today, today, todayCost, todayCost, 3050.0)
             << positionRow(id.c_str(), '2', older, 0, olderOpen, olderCost, 3050.0);
        rows[0].set("PositionDate", "1");
        rows[1].set("PositionDate", "2");
    }
    // Reads the counter's own sum for the instrument as it stands at the call, so it can be
    // compared after each fill.
    const auto counterOpenCost = [this, &id] {
        double cost = 0;
        for (const counterwire::Message &row : m_counter->book(broker, user).positions)
            if (row.text("InstrumentID") == id)
                cost += row.real("OpenCost");
        return cost;
    };
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // Equal to the limit of every sell below, so each accepted leg fills at once.
    m_counter->setPrice(instrument, 3120.0);
    const auto sell = [&](int ref, LOCTradeOffsetType leg, int lots) {
        return adapter->reqOrderInsert(instrument, QString::number(ref).rightJustified(12, QLatin1Char('0')), LOC_D_Sell,
                                       leg, 3120.0, lots, LOC_OPT_LimitPrice, LOC_HF_Speculation, {});
    };
    QVERIFY(sell(1, LOCTradeOffsetType(offset), volume));
    QTRY_COMPARE(owner.count(owner.trades), 1);
    // The position return follows the trade and is waited for separately.
    QTRY_COMPARE(owner.count(owner.positions), 1);
    const LOCInvestorPositionModel held = owner.last(owner.positions);
    QCOMPARE(held.m_tdPosition, todayLeft);
    QCOMPARE(held.m_ydPosition, olderLeft);
    QCOMPARE(held.m_position, todayLeft + olderLeft);
    // For the first case, 62000 for today's lots and 30000 for one older lot give 92000 on both
    // sides.
    QCOMPARE(held.m_openCost, counterOpenCost());
    // The open cost over lots and multiplier: 92000 / 3 / 10 in the first case.
    QCOMPARE(held.m_price, openPrice);
    // The rest closed by the split the position shows: the counter takes every leg.
    int fills = 1;
    // If the shown split were wrong, SHFE would refuse one of these legs, since each may only draw
    // on its own row.
    if (held.m_tdPosition > 0) {
        QVERIFY(sell(2, LOC_OF_CloseToday, held.m_tdPosition));
        ++fills;
        QTRY_COMPARE(owner.count(owner.trades), fills);
    }
    // The older lots are closed with a plain close, which on SHFE takes nothing else.
    if (held.m_ydPosition > 0) {
        QVERIFY(sell(3, LOC_OF_Close, held.m_ydPosition));
        ++fills;
        QTRY_COMPARE(owner.count(owner.trades), fills);
    }
    // No leg was refused, so the split agreed with the counter's rows.
    QCOMPARE(owner.count(owner.errors), 0);
    QTRY_COMPARE(owner.last(owner.positionTypes), 3); // closed out
    // Both sides end at zero with the position closed out.
    QCOMPARE(counterOpenCost(), 0.0);
}

void TestCounterLogin::counterFollowsTheMarket()
{
    // As korvel-sim runs it: the quote market's futures trade at the market's last prices.
    const sim::MarketFixture fixture = sim::MarketFixture::standard();
    // Built from the fixture, so every instrument that the fixture lists can be quoted by it.
    sim::MarketGenerator generator(fixture);
    QVERIFY(!fixture.instruments.isEmpty());
    const sim::FixtureInstrument instrument = fixture.instruments.constFirst();
    // The quote is taken before the counter starts to follow, and its last price is the fill price
    // expected below.
    const sim::MarketQuote quote = generator.quote(generator.indexOf(instrument.id));
    m_counter->followMarket(fixture, &generator, 10);
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // Ten ticks above the last price makes sure that the buy crosses the market.
    QVERIFY(adapter->reqOrderInsert(instrument.id, QStringLiteral("000000000001"), LOC_D_Buy, LOC_OF_Open,
                                    quote.last() + 10 * quote.tick, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(owner.count(owner.trades), 1);
    // The trade is made at the market's last price, not at the higher limit of the order.
    QCOMPARE(owner.trades.constFirst().m_price, quote.last());
    QCOMPARE(owner.trades.constFirst().m_instrumentID, instrument.id);
}

// The program's own pacing and answer slices (none set here): a funds answer a loaded counter
// gives well after two pacing units still completes the login.
void TestCounterLogin::lateFundsAnswerAtTheProgramsPacing()
{
    // The funds answer is kept back at the front until releaseHeldAnswers(), so the test decides
    // how late it comes.
    m_counter->holdAnswers(counterwire::QryTradingAccount, true);
    // Invalid until the first start(), which lets the wait below tell "not asked yet" from "asked
    // just now".
    QElapsedTimer held;
    connect(m_counter.get(), &CounterFront::requestReceived, this, [&](quint16 type) {
        if (type == counterwire::QryTradingAccount)
            held.start();
    });
    Owner owner;
    // Built by hand because startLogin() would set its own pacing and slices.
    std::unique_ptr<LOCZovarCTPObject> adapter(new LOCZovarCTPObject(&owner));
    QVERIFY(adapter->reqConnect(broker, user, password, QStringLiteral("korvel_terminal_1.0"),
                                QStringLiteral("0000000000000000"), QStringLiteral("korvel"), {front(m_counter->port())}));
    // Answered once six of the variant's former slices (a third of its 100 ms pacing) have passed.
    const qint64 late = 6 * (adapter->queryIntervalMs() / 3) + 200;
    // With a pacing of 100 ms, late is 6 * 33 + 200 = 398 ms, as the division drops the remainder.
    QTRY_VERIFY_WITH_TIMEOUT(held.isValid() && held.elapsed() >= late, 10000);
    // No outcome yet: the login neither failed nor went on without its funds.
    QCOMPARE(owner.count(owner.logins), 0);
    // One answer was held. More would mean that the adapter had repeated its query.
    QCOMPARE(m_counter->releaseHeldAnswers(), 1);
    QVERIFY(loggedIn(owner, *adapter));
    QVERIFY(!owner.last(owner.logins).m_account.m_accountID.isEmpty());
}

void TestCounterLogin::loginWithReplayBurst()
{
    // 500 orders of the day, each filled by one trade: the counter replays 1000 returns right after
    // the login answer, and the snapshots list them again.
    sim::CounterBook &book = m_counter->book(broker, user);
    // Numbers, references and prices are all built from i, so each order and its trade can be told
    // from the other 499.
    for (int i = 1; i <= 500; ++i) {
        // The exchange's number as the counter writes it: 900001 with six blanks in front.
        const std::string number = QString::number(900000 + i).rightJustified(12, QLatin1Char(' ')).toStdString();
        counterwire::Message order;
        for (const auto &field : std::initializer_list<std::pair<const char *, const char *>>{
                 {"InstrumentID", "m2509"}, {"ExchangeID", "DCE"}, {"Direction", "0"}, {"CombOffsetFlag", "0"},
                 {"CombHedgeFlag", "1"}, {"OrderSubmitStatus", "3"}, {"OrderStatus", "0"}, {"InsertTime", "09:30:00"}})
            order.set(field.first, field.second);
        order.set("OrderRef", QString::asprintf("%012d", i).toStdString());
        order.set("OrderSysID", number);
        // A different price for each order, so a trade linked to the wrong order gives a wrong
        // average.
        order.setDouble("LimitPrice", 3000.0 + i);
        order.setInt("VolumeTotalOriginal", 1);
        order.setInt("VolumeTotal", 0);
        order.setInt("VolumeTraded", 1);
        order.setInt("FrontID", 1);
        order.setInt("SessionID", 77);
        book.orders << order;
        counterwire::Message trade;
        // Copied from the order, the exchange's number included, which is what links the trade to
        // it.
        for (const char *name : {"InstrumentID", "ExchangeID", "Direction", "OrderSysID"})
            trade.set(name, order.text(name));
        trade.set("TradeID", number);
        trade.set("OffsetFlag", "0");
        trade.set("HedgeFlag", "1");
        trade.setDouble("Price", 3000.0 + i);
        trade.setInt("Volume", 1);
        trade.set("TradeTime", "09:30:01");
        book.trades << trade;
    }
    Owner owner;
    // Each snapshot's answer may take its full wait of six intervals on a loaded machine.
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter, 1000);
    QVERIFY(adapter);
    // Far longer than the default limit, because four paced queries and two long snapshots have to
    // fit in on a slow machine.
    QVERIFY(loggedIn(owner, *adapter, 60000));
    const LOCLoginAccountInfo info = owner.logins.constFirst();
    // Exactly 500: an order that comes both by replay and by snapshot is listed once.
    QCOMPARE(info.m_orderList.size(), 500);
    QCOMPARE(info.m_tradeList.size(), 500);
    // Each order has one trade of one lot at its own limit, so average and price must be equal.
    for (const LOCOrderModel &order : info.m_orderList)
        QCOMPARE(order.m_averagePrice, order.m_price);
    // Every trade was matched to an order; an empty key would be one whose order was not found.
    for (const LOCTradeModel &trade : info.m_tradeList)
        QVERIFY(!trade.m_orderID.isEmpty());
    // The replayed returns fed nothing to the owner: the login outcome carries the day.
    QCOMPARE(owner.count(owner.orders), 0);
    QCOMPARE(owner.count(owner.trades), 0);
    // The burst leads to a single outcome, not to one for each part of the login.
    QCOMPARE(owner.count(owner.logins), 1);
}

void TestCounterLogin::statementPiecesDecodedOneByOne()
{
    // 499 ASCII bytes, then a two-byte character across the first cut (its second byte, 0x59, reads
    // as 'Y' on its own), then text to a third piece.
    const QString head = QString(499, QLatin1Char('a'));
    const QString tail = QStringLiteral("期初结存") + QString(560, QLatin1Char('b')) + QStringLiteral("完");
    // In the counter's encoding this is 499 + 2 + 8 + 560 + 2 = 1071 bytes, which makes pieces of
    // 500, 500 and 71.
    m_counter->book(broker, user).statement = head + QStringLiteral("結") + tail;
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    QVERIFY(adapter->reqQrySettlementInfo());
    // The login asks for the statement too, but that answer is not handed on, so the first entry
    // is the one asked for here.
    QTRY_COMPARE(owner.count(owner.statements), 1);
    const QString content = owner.statements.constFirst().m_content;
    // The text before the cut is whole, and so is the text after the stray byte: decoding starts
    // afresh with each piece.
    QVERIFY(content.startsWith(head));
    QVERIFY(content.endsWith(tail));
    QVERIFY(!content.contains(QStringLiteral("結"))); // the split character is lost, not rejoined
    QVERIFY(content.contains(QStringLiteral("Y期初结存")));
    // Identifiers and numbers come from the last piece's record.
    QCOMPARE(owner.statements.constFirst().m_sequenceNo, 3);
    // The settlement number is handed on beside the text, together with the trading day and the
    // investor.
    QCOMPARE(owner.statements.constFirst().m_settlementID, 1);
    QCOMPARE(owner.statements.constFirst().m_tradingDay, m_counter->tradingDay());
    QCOMPARE(owner.statements.constFirst().m_investorID, user);
}

void TestCounterLogin::statementErrorDropsGatheredPieces_data()
{
    // How many good pieces the counter sends before its error.
    QTest::addColumn<int>("pieces");
    QTest::newRow("error at once") << 0;
    QTest::newRow("error after two of three pieces") << 2;
}

void TestCounterLogin::statementErrorDropsGatheredPieces()
{
    QFETCH(int, pieces);
    // 1200 bytes make three pieces, so the error after two comes before the last one.
    m_counter->book(broker, user).statement = QString(1200, QLatin1Char('a'));
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // Set after the login, whose own statement query would otherwise fail with it.
    CounterFront::Fault fault;
    fault.kind = CounterFront::FaultKind::ErrorAfterPieces;
    fault.errorId = 5;
    fault.errorMessage = QStringLiteral("CTP:结算结果未生成");
    fault.pieces = pieces;
    m_counter->setFault(counterwire::QrySettlementInfo, fault);
    QVERIFY(adapter->reqQrySettlementInfo());
    // One entry even after two good pieces: nothing is handed on until the statement ends or
    // fails.
    QTRY_COMPARE(owner.count(owner.statements), 1);
    QCOMPARE(owner.statementErrors.constFirst(), 5);
    QCOMPARE(owner.statementMessages.constFirst(), QStringLiteral("CTP:结算结果未生成"));
    // The 1000 characters already gathered are dropped, so the owner never shows half a statement
    // as a whole one.
    QVERIFY(owner.statements.constFirst().m_content.isEmpty());
    QVERIFY(owner.statements.constFirst().m_tradingDay.isEmpty());

    // The next statement comes whole, without the pieces gathered before the error.
    m_counter->clearFaults();
    m_counter->book(broker, user).statement = QStringLiteral("短的结算单");
    QVERIFY(adapter->reqQrySettlementInfo());
    QTRY_COMPARE(owner.count(owner.statements), 2);
    QCOMPARE(owner.statementErrors.at(1), 0);
    // Leftover text would stand in front of this one. The short statement comes back exactly.
    QCOMPARE(owner.statements.at(1).m_content, QStringLiteral("短的结算单"));
}

// The day or month goes out as the caller gives it, cut to the field's 8 characters, and the
// counter answers with that date's statement.
void TestCounterLogin::dayAndMonthStatementsAskByTradingDay_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("sent");
    // A day has exactly eight characters and goes out unchanged.
    QTest::newRow("day") << QStringLiteral("20261211") << QStringLiteral("20261211");
    QTest::newRow("month") << QStringLiteral("202611") << QStringLiteral("202611");
    // Two characters too many are cut off the end, so the statement of 20261211 is found.
    QTest::newRow("longer than a day") << QStringLiteral("2026121199") << QStringLiteral("20261211");
}

void TestCounterLogin::dayAndMonthStatementsAskByTradingDay()
{
    QFETCH(QString, date);
    QFETCH(QString, sent);
    sim::CounterBook &book = m_counter->book(broker, user);
    // Kept by date beside the book's latest statement, each with a text of its own, so the answer
    // tells which was picked.
    book.statementsByDate.insert(QStringLiteral("20261211"), QStringLiteral("日结算单 20261211"));
    book.statementsByDate.insert(QStringLiteral("202611"), QStringLiteral("月结算单 202611"));
    Owner owner;
    auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // Drops the requests of the login, among them its own statement query, so that one request
    // remains to be checked.
    m_counter->clearRequests();
    QVERIFY(adapter->reqQryDayOrMonthSettlementInfo(date));
    QTRY_COMPARE(owner.count(owner.statements), 1);
    QCOMPARE(m_counter->requests().size(), 1);
    QCOMPARE(m_counter->requests().constFirst().type, quint16(counterwire::QrySettlementInfo));
    // Read at the front, after the record has crossed the wire, so the cut to eight characters is
    // included.
    QCOMPARE(m_counter->requests().constFirst().tradingDay, sent);
    QCOMPARE(owner.statements.constFirst().m_tradingDay, sent);
    // The expected text is looked up by the date sent, not by the longer one given.
    QCOMPARE(owner.statements.constFirst().m_content, book.statementsByDate.value(sent));
    // The plain query names no date and gets the latest statement.
    QVERIFY(adapter->reqQrySettlementInfo());
    QTRY_COMPARE(owner.count(owner.statements), 2);
    QVERIFY(m_counter->requests().constLast().tradingDay.isEmpty());
    // Without a date in the query, the answer still names the day the statement belongs to.
    QCOMPARE(owner.statements.at(1).m_tradingDay, m_counter->tradingDay());
    QCOMPARE(owner.statements.at(1).m_content, book.statement);
}

void TestCounterLogin::inputOrderRecord_data()
{
    QTest::addColumn<int>("priceType");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("hedge");
    // The sent columns hold the characters expected in the record, the first four the values the
    // caller passes.
    QTest::addColumn<char>("sentType");
    QTest::addColumn<char>("sentDirection");
    QTest::addColumn<char>("sentOffset");
    QTest::addColumn<char>("sentHedge");
    QTest::newRow("limit") << int('2') << int('0') << int('0') << int('1') << '2' << '0' << '0' << '1';
    QTest::newRow("best") << int('3') << int('1') << int('3') << int('5') << '3' << '1' << '3' << '5';
    // Values outside the known ones: the price type falls back to limit, the direction to sell,
    // while offset and hedge stay a zero byte.
    QTest::newRow("unknown values") << int('9') << int('7') << int('8') << int('4') << '2' << '1' << '\0' << '\0';
}

void TestCounterLogin::inputOrderRecord()
{
    QFETCH(int, priceType);
    QFETCH(int, direction);
    QFETCH(int, offset);
    QFETCH(int, hedge);
    QFETCH(char, sentType);
    QFETCH(char, sentDirection);
    QFETCH(char, sentOffset);
    QFETCH(char, sentHedge);
    // A generic lambda, because the two record layouts are separate types that share their field
    // names.
    const auto check = [&](auto &adapter, auto &record, double price, double sentPrice) {
        // Instrument and reference are longer than their fields on purpose, so the cut and the
        // terminator are tested with every row.
        adapter.fillInputOrder(record, QString(100, QLatin1Char('x')), QStringLiteral("0000000000421"),
                               LOCTradeDirectionType(direction), LOCTradeOffsetType(offset), price, 3,
                               LOCTradeOrderPriceType(priceType), LOCTradeHedgeType(hedge), false);
        QCOMPARE(record.OrderPriceType, sentType);
        QCOMPARE(record.Direction, sentDirection);
        QCOMPARE(record.CombOffsetFlag[0], sentOffset);
        QCOMPARE(record.CombHedgeFlag[0], sentHedge);
        // The price expected depends on the layout and is given by the caller of this check.
        QCOMPARE(record.LimitPrice, sentPrice);
        QCOMPARE(record.VolumeTotalOriginal, 3);
        QCOMPARE(QByteArray(record.OrderRef), QByteArray("000000000042")); // 12 bytes and the terminator
        // The field size is taken from the record itself, so the check holds for the short and the
        // long instrument field.
        QCOMPARE(int(qstrlen(record.InstrumentID)), int(sizeof record.InstrumentID) - 1);
        QCOMPARE(record.TimeCondition, '3');
        QCOMPARE(record.VolumeCondition, '1');
        // A minimum of 1 beside the volume condition '1' lets the order fill in parts.
        QCOMPARE(record.MinVolume, 1);
        QCOMPARE(record.ContingentCondition, '1');
        QCOMPARE(record.ForceCloseReason, '0');
        // These adapters never connected and so know no user; after a connect the record carries
        // one, as inputOrderRecordBytes() checks.
        QCOMPARE(record.UserID[0], '\0');
    };
    Owner owner;
    LOCZovarCTPObject halvard(&owner);
    LOCZovarVariant::InputOrderField newer;
    // The newer layout takes the price as it is given.
    check(halvard, newer, 3250.12345, 3250.12345);
    LOCRongHangCTPObject ronghang(&owner);
    LOCRongHangVariant::InputOrderField older;
    // The older one gets it rounded to three decimals: 3250.12345 becomes 3250.123.
    check(ronghang, older, 3250.12345, 3250.123);
}

void TestCounterLogin::cancelRecordBytes_data()
{
    // A key is session, front and reference, separated by bars. valid tells whether a record can
    // be made of it.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("session");
    QTest::addColumn<int>("frontId");
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QByteArray>("olderInstrument");
    QTest::addColumn<QByteArray>("newerInstrument");
    QTest::newRow("key") << "123|1|000000000042" << "rb2505" << true << 123 << 1 << QByteArray("000000000042")
                         << QByteArray("rb2505") << QByteArray("rb2505");
    // Text that is no number reads as session 0, and the key still counts as valid because it has
    // three parts.
    QTest::newRow("session not a number, no instrument")
        << "abc|7|ref" << QString() << true << 0 << 7 << QByteArray("ref") << QByteArray() << QByteArray();
    // The sign of a session number is kept. The reference is cut to 12 characters, the instrument
    // to 30 in the older layout and 80 in the newer.
    QTest::newRow("long reference and instrument cut")
        << "-5|2|0000000000421" << QString(100, QLatin1Char('x')) << true << -5 << 2 << QByteArray("000000000042")
        << QByteArray(30, 'x') << QByteArray(80, 'x');
    // Three empty parts are still three parts: numbers become 0 and the reference stays empty.
    QTest::newRow("empty parts") << "||" << "m2509" << true << 0 << 0 << QByteArray() << QByteArray("m2509")
                                 << QByteArray("m2509");
    // Too few parts: the fill reports failure, so nothing may be sent.
    QTest::newRow("two parts") << "1|2" << "m2509" << false << 0 << 0 << QByteArray() << QByteArray() << QByteArray();
}

namespace {

// The cancel record as its bytes: older layout 208 bytes with the instrument at 116, newer 320
// with it at 208; every field not written stays zero.
QByteArray cancelImage(bool newer, int session, int frontId, const QByteArray &reference,
                       const QByteArray &instrument)
{
    // Starts from zeros, so a byte the adapter writes where nothing is expected makes the
    // comparison fail.
    QByteArray b(newer ? 320 : 208, '\0');
    const auto put = [&b](int at, const QByteArray &text) { b.replace(at, text.size(), text); };
    // Integers are laid down in the machine's own byte order, as the record in memory holds them.
    const auto putInt = [&b](int at, qint32 value) {
        b.replace(at, 4, QByteArray(reinterpret_cast<const char *>(&value), 4));
    };
    // The offsets are written out as numbers instead of being taken from the record type, so a
    // change of its layout or packing fails here.
    put(0, broker.toLatin1());
    put(11, user.toLatin1());
    put(28, reference);
    putInt(48, frontId);
    putInt(52, session);
    // The action flag: '0' asks for the order to be deleted.
    b[86] = '0';
    put(100, user.toLatin1());
    // The newer layout has the longer instrument field at its end and leaves the old place at 116
    // zero.
    put(newer ? 208 : 116, instrument);
    return b;
}

template <class Record>
QByteArray bytesOf(const Record &record)
{
    // Takes the padding between fields along, so the fill must clear the entire record and not
    // just its fields.
    return QByteArray(reinterpret_cast<const char *>(&record), int(sizeof record));
}

// A plain order's input record as its bytes: older layout 272 bytes with the instrument at 24,
// newer 392 with it at 272; every field not written stays zero.
QByteArray insertImage(bool newer, const QByteArray &reference, double price)
{
    QByteArray b(newer ? 392 : 272, '\0');
    const auto put = [&b](int at, const QByteArray &bytes) { b.replace(at, bytes.size(), bytes); };
    // Copies a number's bytes as they lie in memory, for the price and the two counts.
    const auto raw = [](const auto &value) { return QByteArray(reinterpret_cast<const char *>(&value), sizeof value); };
    put(0, broker.toLatin1());
    put(11, user.toLatin1());
    // As in the cancel record, the newer layout keeps its instrument behind all other fields.
    put(newer ? 272 : 24, "rb2505");
    // The reference takes 12 characters; the byte after them stays zero and ends the text.
    put(55, reference);
    b[84] = '2';  // limit price
    b[85] = '1';  // sell
    b[86] = '3';  // close today
    b[91] = '1';  // speculation
    put(96, raw(price));
    // The volume of 3, the one the test asks for.
    put(104, raw(qint32(3)));
    b[108] = '3'; // good for the day
    b[118] = '1'; // any volume
    // The minimum volume.
    put(120, raw(qint32(1)));
    b[124] = '1'; // immediately
    b[136] = '0'; // not a forced close
    return b;
}

} // namespace

void TestCounterLogin::productInfoInTheLogin_data()
{
    // A number instead of a type, because a data row cannot hold the adapter class; the test turns
    // it into one.
    QTest::addColumn<int>("variant"); // 1 halvard, 2 quanshang, 3 ronghang
    QTest::addColumn<QString>("productInfo");
    QTest::addColumn<int>("result");
    QTest::newRow("quanshang sends it") << 2 << "korvel" << 1;
    // 4 is the result of a refused login step: the authentication before it passes without the
    // product info.
    QTest::newRow("quanshang without it is refused") << 2 << "" << 4;
    QTest::newRow("ronghang sends it") << 3 << "korvel" << 1;
    QTest::newRow("ronghang without it is refused") << 3 << "" << 4;
    QTest::newRow("halvard needs none") << 1 << "" << 1;
}

// The quanshang and ronghang login records carry the product info; the front reads it there.
void TestCounterLogin::productInfoInTheLogin()
{
    QFETCH(int, variant);
    QFETCH(QString, productInfo);
    QFETCH(int, result);
    Owner owner;
    // Takes the adapter by value as a smart pointer, so it is destroyed when the lambda ends,
    // while the owner still exists.
    const auto run = [&](auto adapter) {
        adapter->setQueryIntervalMs(150);
        adapter->setAnswerSliceMs(1000);
        QVERIFY(adapter->reqConnect(broker, user, password, QStringLiteral("korvel_terminal_1.0"),
                                    QStringLiteral("0000000000000000"), productInfo, {front(m_counter->port())}));
        QTRY_VERIFY_WITH_TIMEOUT(owner.count(owner.logins) == 1, 10000);
        // A failed check leaves only the lambda, which is why nothing follows its call in this
        // test.
        QCOMPARE(owner.last(owner.logins).m_loginResult, result);
    };
    if (variant == 1)
        run(std::make_unique<LOCZovarCTPObject>(&owner));
    else if (variant == 2)
        run(std::make_unique<LOCQuanShangCTPObject>(&owner));
    else
        run(std::make_unique<LOCRongHangCTPObject>(&owner));
}

void TestCounterLogin::inputOrderRecordBytes()
{
    Owner owner;
    // Two adapters of different layouts use one owner. The records need only broker and user from
    // the connect, so the logins are not waited for.
    auto newer = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    auto older = startLogin<LOCRongHangCTPObject>(owner, *m_counter);
    QVERIFY(newer && older);
    LOCZovarVariant::InputOrderField newerRecord;
    LOCRongHangVariant::InputOrderField olderRecord;
    // Filled with a pattern first, so a byte that fillInputOrder neither writes nor clears stays
    // visible as 0x55.
    std::memset(&newerRecord, 0x55, sizeof newerRecord);
    std::memset(&olderRecord, 0x55, sizeof olderRecord);
    newer->fillInputOrder(newerRecord, QStringLiteral("rb2505"), QStringLiteral("000000000042"), LOC_D_Sell,
                          LOC_OF_CloseToday, 3250.12345, 3, LOC_OPT_LimitPrice, LOC_HF_Speculation, false);
    older->fillInputOrder(olderRecord, QStringLiteral("rb2505"), QStringLiteral("000000000042"), LOC_D_Sell,
                          LOC_OF_CloseToday, 3250.12345, 3, LOC_OPT_LimitPrice, LOC_HF_Speculation, false);
    // Compares all 392 bytes, the unused old instrument place included.
    QCOMPARE(bytesOf(newerRecord), insertImage(true, "000000000042", 3250.12345));
    QCOMPARE(bytesOf(olderRecord), insertImage(false, "000000000042", 3250.123)); // three decimals
}

void TestCounterLogin::cancelRecordBytes()
{
    QFETCH(QString, key);
    QFETCH(QString, instrument);
    QFETCH(bool, valid);
    QFETCH(int, session);
    QFETCH(int, frontId);
    QFETCH(QByteArray, reference);
    QFETCH(QByteArray, olderInstrument);
    QFETCH(QByteArray, newerInstrument);
    Owner owner;
    auto newer = startLogin<LOCZovarCTPObject>(owner, *m_counter);
    auto older = startLogin<LOCRongHangCTPObject>(owner, *m_counter);
    QVERIFY(newer && older);
    // Handed over uninitialised: fillOrderAction has to clear them before it writes.
    LOCZovarVariant::InputOrderActionField newerRecord;
    LOCRongHangVariant::InputOrderActionField olderRecord;
    QCOMPARE(newer->fillOrderAction(newerRecord, key, instrument), valid);
    QCOMPARE(older->fillOrderAction(olderRecord, key, instrument), valid);
    // A refused key must still leave a cleared record, so no part of the wrong key can be sent by
    // mistake.
    if (!valid) {
        QCOMPARE(bytesOf(newerRecord), QByteArray(320, '\0'));
        QCOMPARE(bytesOf(olderRecord), QByteArray(208, '\0'));
        return;
    }
    // The instrument column differs by layout, since a long name is cut at different lengths.
    QCOMPARE(bytesOf(newerRecord), cancelImage(true, session, frontId, reference, newerInstrument));
    QCOMPARE(bytesOf(olderRecord), cancelImage(false, session, frontId, reference, olderInstrument));
}

void TestCounterLogin::conditionOrderRecord()
{
    Owner owner;
    // No connection is needed: the record is built from the arguments alone.
    LOCZovarCTPObject adapter(&owner);
    LOCZovarVariant::InputOrderField r;
    // The trigger mode 9 is not a known one, and the price type asks for the opponent's price
    // although a limit of 10.5 is given.
    adapter.fillConditionOrder(r, QStringLiteral("rb2505"), ConditionDirectionSell, CTPConditionOrderOffset(2),
                               CTPConditionOrderPriceTriggerMode(9), 3500.0, ConditionPriceOpponent, 10.5, 2,
                               ConditionValidLongTerm, QStringLiteral("000000000005"), ConditionHedgeSpeculation);
    QCOMPARE(r.OrderPriceType, 'C');
    // The given 10.5 is used only with a custom price, so it must not show here.
    QCOMPARE(r.LimitPrice, 0.0);
    // An unknown trigger leaves the condition as a zero byte instead of turning into some other
    // one.
    QCOMPARE(r.ContingentCondition, '\0');
    // '5' keeps the order until it is cancelled; a day order below gets '3'.
    QCOMPARE(r.TimeCondition, '5');
    QCOMPARE(r.CombOffsetFlag[0], '1');
    QCOMPARE(r.CombHedgeFlag[0], '1');
    QCOMPARE(r.StopPrice, 3500.0);
    // Written into the same record, so every value of the first call has to be replaced.
    adapter.fillConditionOrder(r, QStringLiteral("rb2505"), ConditionDirectionBuy, ConditionOffsetCloseToday,
                               ConditionTriggerGreaterEqual, 3500.0, ConditionPriceCustom, 10.5, 2, ConditionValidToday,
                               QStringLiteral("000000000005"), CTPConditionTradeHedgeType(7));
    QCOMPARE(r.OrderPriceType, '2');
    QCOMPARE(r.LimitPrice, 10.5);
    // '6' stands for at or above the trigger price, '5' for strictly above it.
    QCOMPARE(r.ContingentCondition, '6');
    QCOMPARE(r.TimeCondition, '3');
    QCOMPARE(r.CombOffsetFlag[0], '3');
    // As with a plain order, an unknown hedge type leaves a zero byte.
    QCOMPARE(r.CombHedgeFlag[0], '\0');
}

void TestCounterLogin::conditionOrderHeldUntilTouched()
{
    // A user id of 15 characters fills the whole field (not cut at 12).
    const QString longUser = QStringLiteral("880001234567890");
    // The front has to know the long name, or the login would fail before the record is tested.
    m_counter->setAccounts({CounterFront::account(broker, longUser, password)});
    Owner owner;
    std::unique_ptr<LOCZovarCTPObject> adapter(new LOCZovarCTPObject(&owner));
    adapter->setQueryIntervalMs(150);
    adapter->setAnswerSliceMs(1000);
    QVERIFY(adapter->reqConnect(broker, longUser, password, QString(), QString(), QString(), {front(m_counter->port())}));
    QVERIFY(loggedIn(owner, *adapter));
    LOCZovarVariant::InputOrderField r;
    // Only the user id is of interest, so the other arguments are left empty or plain.
    adapter->fillConditionOrder(r, QString(), ConditionDirectionBuy, ConditionOffsetOpen, ConditionTriggerGreater, 0,
                                ConditionPriceMarket, 0, 1, ConditionValidToday, QString(), ConditionHedgeSpeculation);
    // All 15 characters and the terminator have to fit, unlike the order reference with its 12.
    QCOMPARE(QString::fromLatin1(r.UserID), longUser);

    // Buys one lot at 3600 or better once the price has passed 3500.
    QVERIFY(adapter->reqCTPConditionOrderInsert(QStringLiteral("rb2505"), ConditionDirectionBuy, ConditionOffsetOpen,
                                                ConditionTriggerGreater, 3500.0, ConditionPriceCustom, 3600.0, 1,
                                                ConditionValidToday, QStringLiteral("000000000011"),
                                                ConditionHedgeSpeculation, {}));
    // Submitted, then held: a conditional order gives two returns like a plain one.
    QTRY_COMPARE(owner.count(owner.orders), 2);
    m_counter->setPrice(QStringLiteral("rb2505"), 3400.0);
    // 3400 would satisfy the limit of 3600, so a trade here would mean that the trigger was
    // ignored. The wait gives it time to appear.
    QTest::qWait(50);
    QCOMPARE(owner.count(owner.trades), 0);
    m_counter->setPrice(QStringLiteral("rb2505"), 3550.0);
    // 3550 lies above the trigger and below the limit, so the order is touched and fills at once.
    QTRY_COMPARE(owner.count(owner.trades), 1);
    // The fill overwrites the touched status within moments, so all records are searched instead
    // of the last one.
    bool touched = false;
    {
        // Taken by hand because the loop reads the whole list. count() and last() must not be
        // called inside this block.
        QMutexLocker lock(&owner.mutex);
        for (const LOCOrderModel &o : owner.orders)
            touched = touched || o.m_orderStatus == LOC_OST_Triggered;
    }
    QVERIFY(touched);
    // The market's price, neither the trigger of 3500 nor the limit of 3600.
    QCOMPARE(owner.last(owner.trades).m_price, 3550.0);
}

namespace {

// A counter's order record as its book keeps it; ContingentCondition '1' is a plain order.
counterwire::Message bookOrder(const char *ref, const char *status, const char *condition, double stop,
                               const char *timeCondition, const char *priceType, double limit, int left)
{
    counterwire::Message m;
    for (const auto &field : std::initializer_list<std::pair<const char *, const char *>>{
             {"InstrumentID", "rb2505"}, {"ExchangeID", "SHFE"}, {"OrderRef", ref}, {"Direction", "0"},
             {"CombOffsetFlag", "0"}, {"CombHedgeFlag", "1"}, {"OrderSubmitStatus", "3"}, {"OrderStatus", status},
             {"ContingentCondition", condition}, {"TimeCondition", timeCondition}, {"OrderPriceType", priceType},
             {"InsertTime", "21:00:00"}})
        m.set(field.first, field.second);
    // The reference goes into the exchange's number, which keeps it different for each order.
    m.set("OrderSysID", std::string("      9") + ref);
    m.setDouble("StopPrice", stop);
    m.setDouble("LimitPrice", limit);
    // Every order has 2 lots; left decides how many of them have traded, so 1 gives one traded
    // lot.
    m.setInt("VolumeTotalOriginal", 2);
    m.setInt("VolumeTotal", left);
    m.setInt("VolumeTraded", 2 - left);
    m.setInt("FrontID", 1);
    // A session no login of these tests has, so the orders are known from the counter only.
    m.setInt("SessionID", 88);
    return m;
}

// The latest record of the order of that reference.
LOCOrderModel orderOfRef(const QList<LOCOrderModel> &orders, const QString &ref)
{
    // From the end, because an order is reported several times and the newest record has its
    // present state.
    for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
        // The bar is part of the comparison, so the whole reference has to match and not just the
        // end of a longer one.
        if (it->m_orderID.endsWith(QLatin1Char('|') + ref))
            return *it;
    }
    // An unknown reference gives an empty record. Polling callers rely on this: its exchange
    // number is empty until the order arrives.
    return LOCOrderModel();
}

// Reads the owner's list under its lock, as returns may still be coming in.
LOCOrderModel reportedOrder(Owner &owner, const QString &ref)
{
    QMutexLocker lock(&owner.mutex);
    return orderOfRef(owner.orders, ref);
}

// One complete login and its teardown. A login that fails gives an empty list, which the caller's
// checks on size or content then catch.
template <class Adapter>
QList<LOCOrderModel> loginOrders(CounterFront &counter)
{
    Owner owner;
    auto adapter = startLogin<Adapter>(owner, counter);
    if (!adapter || !loggedIn(owner, *adapter))
        return {};
    return owner.last(owner.logins).m_orderList;
}

} // namespace

void TestCounterLogin::heldOrdersReadBackWithTheirTerms_data()
{
    // The adapter type cannot be a data column, so the name is turned into one in the test.
    QTest::addColumn<QString>("variant");
    for (const char *v : {"halvard", "jieyisi", "quanshang", "ronghang"})
        QTest::newRow(v) << QString::fromLatin1(v);
}

// A login reads each order's terms from the counter's records on both record layouts: a held order
// keeps its trigger, validity and price type and reads as not traded; a conditional order the
// counter no longer reports untouched reads as triggered; a plain order is not conditional.
void TestCounterLogin::heldOrdersReadBackWithTheirTerms()
{
    QFETCH(QString, variant);
    QList<counterwire::Message> &book = m_counter->book(broker, user).orders;
    // Four orders: one held (status 'b'), one conditional but queued, one plain, and one
    // conditional with one of its two lots traded.
    book << bookOrder("000000000031", "b", "5", 3500.0, "5", "8", 0.0, 2)
         << bookOrder("000000000032", "3", "8", 3300.0, "3", "2", 3290.0, 2)
         << bookOrder("000000000033", "3", "1", 0.0, "3", "2", 3400.0, 2)
         << bookOrder("000000000034", "1", "6", 3450.0, "5", "2", 3460.0, 1);
    QList<LOCOrderModel> orders;
    if (variant == QLatin1String("halvard"))
        orders = loginOrders<LOCZovarCTPObject>(*m_counter);
    else if (variant == QLatin1String("jieyisi"))
        orders = loginOrders<LOCJieYiSiCTPObject>(*m_counter);
    else if (variant == QLatin1String("quanshang"))
        orders = loginOrders<LOCQuanShangCTPObject>(*m_counter);
    else
        orders = loginOrders<LOCRongHangCTPObject>(*m_counter);
    // All four are listed whatever their state.
    QCOMPARE(orders.size(), 4);

    const LOCOrderModel held = orderOfRef(orders, QStringLiteral("000000000031"));
    QCOMPARE(held.m_instrumentID, QStringLiteral("rb2505"));
    QCOMPARE(held.m_contingentCondition, '5');
    QCOMPARE(held.m_stopPrice, 3500.0);
    // '5' means valid until cancelled and must survive the reading, or the order would look like
    // one for the day.
    QCOMPARE(held.m_timeCondition, '5');
    QCOMPARE(held.m_priceType, '8');
    // Held at the counter, so it has neither traded nor been triggered.
    QCOMPARE(held.m_orderStatus, LOC_OST_NoTrade);

    const LOCOrderModel touched = orderOfRef(orders, QStringLiteral("000000000032"));
    QCOMPARE(touched.m_contingentCondition, '8');
    QCOMPARE(touched.m_stopPrice, 3300.0);
    QCOMPARE(touched.m_timeCondition, '3');
    QCOMPARE(touched.m_price, 3290.0);
    // The record's status is plain "queued". It reads as triggered only because the order has a
    // condition and is no longer held.
    QCOMPARE(touched.m_orderStatus, LOC_OST_Triggered);

    const LOCOrderModel plain = orderOfRef(orders, QStringLiteral("000000000033"));
    QCOMPARE(plain.m_contingentCondition, '1');
    // The same status '3' as the order before, but condition '1' means none, so nothing was
    // triggered.
    QCOMPARE(plain.m_orderStatus, LOC_OST_NoTrade);

    // Partly traded after its trigger: the fill says it.
    QCOMPARE(orderOfRef(orders, QStringLiteral("000000000034")).m_orderStatus, LOC_OST_PartTraded);
}

// The counter front keeps what the insert asked: a held long-term order sent in one session is
// read back whole by the next login, and read as triggered once the market touched it.
void TestCounterLogin::aSentHeldOrderReadsBackAtTheNextLogin()
{
    {
        // The block ends this session: the next login has only the counter's records to go by.
        Owner owner;
        auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
        QVERIFY(adapter);
        QVERIFY(loggedIn(owner, *adapter));
        // Held at 3600 and valid until cancelled, with a price type that has no limit of its own.
        QVERIFY(adapter->reqCTPConditionOrderInsert(QStringLiteral("rb2505"), ConditionDirectionBuy,
                                                    ConditionOffsetOpen, ConditionTriggerGreaterEqual, 3600.0,
                                                    ConditionPriceOver, 0.0, 2, ConditionValidLongTerm,
                                                    QStringLiteral("000000000041"), ConditionHedgeSpeculation, {}));
        // A day order with its limit at 3000, far under its trigger of 3700, so it will be touched
        // without being able to fill.
        QVERIFY(adapter->reqCTPConditionOrderInsert(QStringLiteral("rb2505"), ConditionDirectionBuy,
                                                    ConditionOffsetOpen, ConditionTriggerGreater, 3700.0,
                                                    ConditionPriceCustom, 3000.0, 1, ConditionValidToday,
                                                    QStringLiteral("000000000042"), ConditionHedgeSpeculation, {}));
        // The exchange's number arrives with the second return. With it the order is known to be
        // in the counter's book before the session ends.
        QTRY_VERIFY(!reportedOrder(owner, QStringLiteral("000000000042")).m_sysID.isEmpty());
        QTRY_VERIFY(!reportedOrder(owner, QStringLiteral("000000000041")).m_sysID.isEmpty());
        const LOCOrderModel live = reportedOrder(owner, QStringLiteral("000000000041"));
        // Already the live return has the terms, the same ones the next login is expected to read.
        QCOMPARE(live.m_contingentCondition, '6');
        QCOMPARE(live.m_stopPrice, 3600.0);
        QCOMPARE(live.m_timeCondition, '5');
    }
    QList<LOCOrderModel> orders = loginOrders<LOCZovarCTPObject>(*m_counter);
    LOCOrderModel longTerm = orderOfRef(orders, QStringLiteral("000000000041"));
    // From here the values come from the counter's record alone, through a new adapter and a new
    // owner.
    QCOMPARE(longTerm.m_contingentCondition, '6');
    QCOMPARE(longTerm.m_stopPrice, 3600.0);
    QCOMPARE(longTerm.m_timeCondition, '5');
    // '9' is the record's character for the price type "over" that was sent.
    QCOMPARE(longTerm.m_priceType, '9');
    QCOMPARE(longTerm.m_volume, 2);
    QCOMPARE(longTerm.m_orderStatus, LOC_OST_NoTrade);
    const LOCOrderModel day = orderOfRef(orders, QStringLiteral("000000000042"));
    // Strictly above gives '5', at or above gave '6' for the other order, so the two triggers are
    // kept apart.
    QCOMPARE(day.m_contingentCondition, '5');
    QCOMPARE(day.m_timeCondition, '3');
    QCOMPARE(day.m_priceType, '2');
    QCOMPARE(day.m_price, 3000.0);

    // Both touched; the day order rests below the market unfilled.
    m_counter->setPrice(QStringLiteral("rb2505"), 3750.0);
    // A third login, made after both triggers have been passed.
    orders = loginOrders<LOCZovarCTPObject>(*m_counter);
    // The buy limit of 3000 is not met at 3750, so the order stays triggered and unfilled.
    QCOMPARE(orderOfRef(orders, QStringLiteral("000000000042")).m_orderStatus, LOC_OST_Triggered);
    // The trigger price is still there after the touch, so the order can be shown with its terms.
    QCOMPARE(orderOfRef(orders, QStringLiteral("000000000042")).m_stopPrice, 3700.0);
}

// A conditional order valid until cancelled lives on at the counter over the day change: the
// account's book keeps the number it was sent with, so its replay at the next day's login and its
// later returns (a cancel, a trigger, a fill) still name the terminal's row. The day's orders end.
void TestCounterLogin::aKeptLongTermOrderKeepsItsNumberOverTheDay()
{
    const QDate day(2099, 2, 3); // a Tuesday; 20:00 opens the next trading day
    // Shared with the front, so setting it later moves the counter's day without a new front.
    auto clock = std::make_shared<sim::MarketClock>(QDateTime(day, QTime(14, 0)), false);
    m_counter->setMarketClock(clock);
    // Declared outside the block to outlive the first adapter. It is the only thing carried from
    // the first day to the second on this side.
    std::shared_ptr<LOCCustomNumberBook> book;
    // Pads the number with zeros to twelve digits: 61 becomes 000000000061.
    const auto ref = [](int n) { return QStringLiteral("%1").arg(n, 12, 10, QLatin1Char('0')); };
    {
        Owner owner;
        auto adapter = startLogin<LOCZovarCTPObject>(owner, *m_counter);
        QVERIFY(adapter);
        QVERIFY(loggedIn(owner, *adapter));
        book = adapter->customNumbers();
        // All four use the pattern n * 100 + 1 for their custom number, so 61 is sent as 6101,
        // which its reference could not give.
        const auto stop = [&](int n, double trigger, double limit, CTPConditionOrderValidTimeRange validity) {
            return adapter->reqCTPConditionOrderInsert(QStringLiteral("rb2505"), ConditionDirectionBuy,
                                                       ConditionOffsetOpen, ConditionTriggerGreaterEqual, trigger,
                                                       ConditionPriceCustom, limit, 1, validity, ref(n),
                                                       ConditionHedgeSpeculation, {n * 100 + 1});
        };
        // Two orders valid until cancelled, then a conditional and a plain one for the day: only
        // the first two may outlive it.
        QVERIFY(stop(61, 3600.0, 3650.0, ConditionValidLongTerm));
        QVERIFY(stop(62, 3700.0, 3800.0, ConditionValidLongTerm));
        QVERIFY(stop(63, 3600.0, 3650.0, ConditionValidToday));
        QVERIFY(adapter->reqOrderInsert(QStringLiteral("rb2505"), ref(64), LOC_D_Buy, LOC_OF_Open, 3000.0, 1,
                                        LOC_OPT_LimitPrice, LOC_HF_Speculation, {6401}));
        // Each order must be queued under its number before the session ends.
        for (int n = 61; n <= 64; ++n) {
            QTRY_VERIFY(!reportedOrder(owner, ref(n)).m_sysID.isEmpty());
            QCOMPARE(reportedOrder(owner, ref(n)).m_custom, n * 100 + 1);
        }
    }

    // The calendar date is the same. The evening session alone makes it another trading day.
    clock->set(QDateTime(day, QTime(20, 30)));
    Owner next;
    auto adapter = startLogin<LOCZovarCTPObject>(next, *m_counter, 150, 1000, book);
    QVERIFY(adapter);
    QVERIFY(loggedIn(next, *adapter));
    const QList<LOCOrderModel> listed = next.last(next.logins).m_orderList;
    // The two day orders, 63 and 64, are gone.
    QCOMPARE(listed.size(), 2);
    // Without an entry in the book this would be 61, read from the reference.
    QCOMPARE(orderOfRef(listed, ref(61)).m_custom, 6101);
    QCOMPARE(orderOfRef(listed, ref(62)).m_custom, 6201);

    // The key comes from the replayed order, so session and front are those of the first day's
    // login and the cancel must still find the order.
    const QString cancelled = orderOfRef(listed, ref(61)).m_orderID;
    QVERIFY(adapter->reqOrderAction(cancelled, QStringLiteral("rb2505")));
    QTRY_COMPARE(next.last(next.cancels).m_orderID, cancelled);
    // A return after the login, not part of the snapshot: the number has to hold here as well.
    QCOMPARE(next.last(next.cancels).m_custom, 6101);

    m_counter->setPrice(QStringLiteral("rb2505"), 3750.0);
    // 3750 is past both triggers, but 61 is cancelled. Only 62 fills, its limit being 3800.
    QTRY_COMPARE(next.count(next.trades), 1);
    QTRY_COMPARE(reportedOrder(next, ref(62)).m_orderStatus, LOC_OST_AllTraded);
    {
        QMutexLocker lock(&next.mutex);
        // The cancelled order was reported by the cancel callback, so each record in this list
        // belongs to 62.
        for (const LOCOrderModel &o : qAsConst(next.orders))
            QCOMPARE(o.m_custom, 6201);
    }
}

void TestCounterLogin::variantsTradeTheSameScenario_data()
{
    // The variants differ in what they offer, not in how they trade, so one scenario with switches
    // covers them all.
    QTest::addColumn<QString>("variant");
    QTest::newRow("halvard") << QStringLiteral("halvard");
    QTest::newRow("jieyisi") << QStringLiteral("jieyisi");
    QTest::newRow("quanshang") << QStringLiteral("quanshang");
    QTest::newRow("ronghang") << QStringLiteral("ronghang");
}

// Runs from login through a conditional order, statements and queries to two fills. For a limited
// counter each missing service is expected to be refused with a reason, while trading works the
// same.
template <class Adapter>
void TestCounterLogin::tradeScenario(bool fullCounter, const QString &word, bool touchedStatus)
{
    LogCapture log;
    Owner owner;
    // Only the full counter hands on the cash-in, so a value other than 0 is needed to see the
    // difference.
    m_counter->book(broker, user).funds.setDouble("CashIn", 7.0);
    // A conditional order of the day that the counter has touched: status 'c' where the variant
    // knows it, else the status its volumes give.
    counterwire::Message touched;
    for (const auto &field : std::initializer_list<std::pair<const char *, const char *>>{
             {"InstrumentID", "m2509"}, {"ExchangeID", "DCE"}, {"OrderRef", "000000000050"}, {"Direction", "0"},
             {"CombOffsetFlag", "0"}, {"CombHedgeFlag", "1"}, {"OrderSubmitStatus", "3"}, {"OrderStatus", "c"},
             {"OrderSysID", "      900050"}, {"InsertTime", "09:00:00"}})
        touched.set(field.first, field.second);
    touched.setDouble("LimitPrice", 1.0);
    touched.setInt("VolumeTotalOriginal", 1);
    // Nothing has traded, so a variant without the touched status can only read the order as not
    // traded.
    touched.setInt("VolumeTotal", 1);
    touched.setInt("FrontID", 1);
    touched.setInt("SessionID", 77);
    m_counter->book(broker, user).orders << touched;
    auto adapter = startLogin<Adapter>(owner, *m_counter);
    QVERIFY(adapter);
    QVERIFY(loggedIn(owner, *adapter));
    // The limited counters give -1 beside a successful login, so the outcome must be judged by
    // m_loginResult, as loggedIn() does.
    QCOMPARE(owner.loginErrors.constFirst(), fullCounter ? 0 : -1);
    QCOMPARE(owner.logins.constFirst().m_account.m_cashIn, fullCounter ? 7.0 : 0.0);
    QCOMPARE(owner.logins.constFirst().m_orderList.size(), 1);
    QCOMPARE(owner.logins.constFirst().m_orderList.constFirst().m_orderStatus,
             touchedStatus ? LOC_OST_Triggered : LOC_OST_NoTrade);
    QVERIFY(log.contains(word + QStringLiteral("服务器登录成功")));
    // The return value says whether the query was sent at all.
    QCOMPARE(adapter->reqQryInstrumentCommissionRate(QStringLiteral("rb2505")), fullCounter);
    QCOMPARE(adapter->reqCTPConditionOrderInsert(QStringLiteral("rb2505"), ConditionDirectionBuy, ConditionOffsetOpen,
                                                 ConditionTriggerLess, 1.0, ConditionPriceCustom, 1.0, 1,
                                                 ConditionValidToday, QStringLiteral("000000000099"),
                                                 ConditionHedgeSpeculation, {}),
             fullCounter);
    // A refusal carries its reason for the requester's log line.
    QCOMPARE(adapter->lastRefusal(), fullCounter ? QString() : QStringLiteral("该柜台不提供CTP条件单"));
    // A statement: delivered by the Halvard counter, a failure (not silence) from the others.
    QVERIFY(adapter->reqQrySettlementInfo());
    // A limited counter answers as well, so a caller waiting for the statement is never left
    // without an outcome.
    QTRY_COMPARE(owner.count(owner.statements), 1);
    QCOMPARE(owner.statementErrors.constFirst(), fullCounter ? 0 : -1);
    QCOMPARE(owner.statements.constFirst().m_content.isEmpty(), !fullCounter);
    // The statement window says why: this counter offers none.
    QCOMPARE(owner.statementMessages.constFirst(), fullCounter ? QString() : QStringLiteral("该柜台不提供结算单查询"));
    // Refused at the call itself for the limited counters, unlike the plain statement query above,
    // whose failure arrives as an answer.
    QCOMPARE(adapter->reqQryDayOrMonthSettlementInfo(QStringLiteral("20261211")), fullCounter);
    QCOMPARE(adapter->lastRefusal(), fullCounter ? QString() : QStringLiteral("该柜台不提供日结算单和月结算单查询"));
    QCOMPARE(log.contains(QStringLiteral("发送查询投资者日结算信息请求成功")), fullCounter);
    // Equal to the sell limit, so the order fills at once.
    m_counter->setPrice(QStringLiteral("ag2506"), 5000.0);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("ag2506"), QStringLiteral("000000000100"), LOC_D_Sell, LOC_OF_Open,
                                    5000.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    QTRY_COMPARE(owner.count(owner.trades), 1);
    QCOMPARE(owner.trades.constFirst().m_instrumentID, QStringLiteral("ag2506"));
    QCOMPARE(owner.last(owner.positions).m_directionType, LOC_D_Sell);
    // One lot at 5000 times the multiplier 15 gives 75000.
    QCOMPARE(owner.last(owner.positions).m_openCost, 5000.0 * 15);
    // A fill does not bring a margin. It stays 0 until a position answer supplies one.
    QCOMPARE(owner.last(owner.positions).m_margin, 0.0);
    // The counter booked the fill: funds and positions after it show it.
    QVERIFY(adapter->reqQryTradingAccount(QString()));
    QTRY_COMPARE(owner.count(owner.funds), 1);
    // 75000 * 0.0001 = 7.5.
    QCOMPARE(owner.funds.constFirst().m_commission, 5000.0 * 15 * 0.0001);
    // A tenth of 75000 is 7500, in agreement with the margin rate the counter reports.
    QCOMPARE(owner.funds.constFirst().m_currentMargin, 5000.0 * 15 * 0.1);
    // 1000000 less the fee of 7.5 and the margin of 7500 leaves 992492.5. The cash-in of 7 is not
    // part of it.
    QCOMPARE(owner.funds.constFirst().m_available, 1000000.0 - 7.5 - 7500.0);
    // A position answer after the login refreshes the margin of the held position only; a row the
    // adapter does not hold is logged and never added. The Halvard counter hands on the answer's
    // records, the others the held positions.
    m_counter->book(broker, user).positions << positionRow("rb2505", '2', 1, 1, 36000.0, 36000.0, 3600.0);
    QVERIFY(adapter->reqQryInvestorPosition(QString()));
    QTRY_COMPARE(owner.count(owner.positionAnswers), 1);
    const QList<LOCInvestorPositionModel> answered = owner.positionAnswers.constFirst();
    // The counter has two rows, the short ag2506 and the long rb2505. The adapter itself holds
    // only the first.
    QCOMPARE(answered.size(), fullCounter ? 2 : 1);
    QCOMPARE(answered.constFirst().m_instrumentID, QStringLiteral("ag2506"));
    // The margin now comes from the counter's row, where it was 0 after the fill.
    QCOMPARE(answered.constFirst().m_margin, 7500.0);
    QCOMPARE(answered.constFirst().m_position, 1);
    // Logged for every variant, also for the one that hands the row on to the owner.
    QVERIFY(log.contains(QStringLiteral("查询到了原来没有的持仓：rb2505")));
    // The held position took the margin: a later answer of the others shows it, as does a fill.
    m_counter->setPrice(QStringLiteral("ag2506"), 4990.0);
    QVERIFY(adapter->reqOrderInsert(QStringLiteral("ag2506"), QStringLiteral("000000000101"), LOC_D_Sell, LOC_OF_Open,
                                    4990.0, 1, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    // The second sell opens another lot at 4990.
    QTRY_COMPARE(owner.count(owner.trades), 2);
    QCOMPARE(owner.last(owner.positions).m_position, 2);
    // Two lots are held, but the margin is still that of the last position answer: a fill keeps it
    // and does not reckon a new one.
    QCOMPARE(owner.last(owner.positions).m_margin, 7500.0);
}

void TestCounterLogin::variantsTradeTheSameScenario()
{
    QFETCH(QString, variant);
    if (variant == QLatin1String("halvard"))
        tradeScenario<LOCZovarCTPObject>(true, QStringLiteral("Halvard"));
    else if (variant == QLatin1String("jieyisi"))
        tradeScenario<LOCJieYiSiCTPObject>(false, QStringLiteral("杰宜斯"), false);
    else if (variant == QLatin1String("quanshang"))
        tradeScenario<LOCQuanShangCTPObject>(false, QStringLiteral("券商"));
    else
        tradeScenario<LOCRongHangCTPObject>(false, QStringLiteral("融航"));
    // Read after the scenario. The latest request names the library that sent it, so the wrong
    // adapter behind a name is found here.
    const QList<sim::CounterRequest> requests = m_counter->requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.constLast().variant, variant);
}

namespace {

// One local account of the user centre logs in through its variant's adapter and buys 2 lots that
// fill at once.
template <class Adapter>
void loginAndFill(const QString &brokerId, const QString &user, const QString &password,
                  const QStringList &appFields, const QStringList &fronts)
{
    // Declared before the adapter, which reports to it until it is destroyed at the end of the
    // function.
    Owner owner;
    Adapter adapter(&owner);
    adapter.setQueryIntervalMs(100);
    adapter.setAnswerSliceMs(1000);
    // value() gives an empty string past the end of the list, so Halvard accounts can pass an
    // empty list.
    QVERIFY(adapter.reqConnect(brokerId, user, password, appFields.value(0), appFields.value(1), appFields.value(2),
                               fronts));
    // The user is named in the message because many accounts run through this one function.
    QVERIFY2(loggedIn(owner, adapter), qPrintable(user));
    QCOMPARE(owner.logins.constFirst().m_account.m_accountID, user);
    QVERIFY(owner.logins.constFirst().m_account.m_available > 0.0); // a funded account
    // The price was set to 3600 before, so the limit is met and both lots fill at once.
    QVERIFY(adapter.reqOrderInsert(QStringLiteral("rb2505"), QStringLiteral("000000000001"), LOC_D_Buy, LOC_OF_Open,
                                   3600.0, 2, LOC_OPT_LimitPrice, LOC_HF_Speculation, {}));
    // A longer limit than the usual one, as several accounts log in one after the other.
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(owner.trades), 1, 10000);
    QCOMPARE(owner.trades.constFirst().m_volume, 2);
    QTRY_COMPARE(owner.last(owner.orders).m_orderStatus, LOC_OST_AllTraded);
    QCOMPARE(owner.last(owner.positions).m_position, 2);
}

} // namespace

void TestCounterLogin::userCentreLocalAccountsFillOnEachVariant()
{
    // As korvel-sim wires them: the user centre's brokers and the broker list point at the counter
    // front, which accepts only the user centre's local accounts.
    sim::UserCentreServer userCentre;
    // Given before the server starts, so the broker addresses it serves already lead to this
    // front.
    userCentre.setCounterFront(front(m_counter->port()));
    QVERIFY(userCentre.start());
    // Removes the front's default accounts, so that a login succeeds only for an account the next
    // line brings in.
    m_counter->setAccounts({});
    sim::serveLocalAccounts(userCentre, *m_counter);
    m_counter->setPrice(QStringLiteral("rb2505"), 3600.0);

    const QJsonObject fixture = userCentre.fixture();
    // Indexed by id, because an account names its custom broker by number.
    QHash<qint64, QJsonObject> customBrokers;
    for (const QJsonValue &v : fixture.value(QStringLiteral("customBrokers")).toArray())
        customBrokers.insert(v.toObject().value(QStringLiteral("id")).toInt(), v.toObject());
    // For accounts of a listed broker the counter code is found by the broker id.
    QHash<QString, QString> listedCodes;
    for (const sim::SimBroker &b : sim::BrokerList::defaultFixture())
        listedCodes.insert(b.brokerId, b.counterType);
    QSet<QString> codes;
    for (const QJsonValue &v : fixture.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject a = v.toObject();
        // Keeps the accounts marked 1 in both fields, type and user; the others are not run here.
        if (a.value(QStringLiteral("localRemoteType")).toInt() != 1 || a.value(QStringLiteral("userId")).toInt() != 1)
            continue;
        const QString user = a.value(QStringLiteral("accountName")).toString();
        QString code;
        QString brokerId = a.value(QStringLiteral("brokerid")).toString();
        // Used for accounts of a listed broker; a custom broker brings its own addresses.
        QStringList fronts{front(m_counter->port())};
        // The id is 0 when the account has no custom broker, and the branch is then skipped.
        if (const int custom = a.value(QStringLiteral("customBrokerId")).toInt()) {
            const QJsonObject b = customBrokers.value(custom);
            code = b.value(QStringLiteral("serverType")).toString();
            brokerId = b.value(QStringLiteral("brokerId")).toString();
            // The address is expanded first and then split at the commas, since one broker may
            // list several fronts.
            fronts = userCentre.expand(b.value(QStringLiteral("tradeAddress")).toString()).split(QLatin1Char(','));
        } else {
            code = listedCodes.value(brokerId);
        }
        codes.insert(code);
        // Several codes may lead to one variant, so the adapter is chosen by the variant and the
        // codes are counted separately.
        const locctp::CounterVariant variant = locctp::counterVariantFromCode(code);
        // Halvard accounts pass no application fields; the other variants take app id,
        // authentication code and product info in this order.
        const QStringList appFields = variant == locctp::CounterVariant::Halvard
            ? QStringList()
            : QStringList{a.value(QStringLiteral("appid")).toString(), a.value(QStringLiteral("authcode")).toString(),
                          a.value(QStringLiteral("productinfo")).toString()};
        const QString password = a.value(QStringLiteral("accountPassword")).toString();
        // An account of the two variants that log in with the product info, without one, is refused
        // by the front (productInfoInTheLogin); the code has another account.
        if ((variant == locctp::CounterVariant::QuanShang || variant == locctp::CounterVariant::RongHang)
            && appFields.value(2).isEmpty())
            continue;
        // The variant is known only at run time and the adapter is a type, so each one needs its
        // own call.
        switch (variant) {
        case locctp::CounterVariant::Halvard:
            loginAndFill<LOCZovarCTPObject>(brokerId, user, password, appFields, fronts);
            break;
        case locctp::CounterVariant::JieYiSi:
            loginAndFill<LOCJieYiSiCTPObject>(brokerId, user, password, appFields, fronts);
            break;
        case locctp::CounterVariant::QuanShang:
            loginAndFill<LOCQuanShangCTPObject>(brokerId, user, password, appFields, fronts);
            break;
        case locctp::CounterVariant::RongHang:
            loginAndFill<LOCRongHangCTPObject>(brokerId, user, password, appFields, fronts);
            break;
        case locctp::CounterVariant::Unknown:
            // A code without a variant ends the test with the account and the code in the message,
            // so a new code in the fixture is noticed.
            QFAIL(qPrintable(QStringLiteral("%1: no counter variant for \"%2\"").arg(user, code)));
        }
        // A failed check inside loginAndFill() leaves only that function. Without this the loop
        // would go on with the next account.
        if (QTest::currentTestFailed())
            return;
    }
    // Every counter code of the four variants has an account, both Halvard codes included.
    QCOMPARE(codes, (QSet<QString>{QStringLiteral("DEZ"), QStringLiteral("VAVUDU"), QStringLiteral("QS"),
                                   QStringLiteral("RH"), QStringLiteral("JYS")}));
}

// Creates an application without a GUI, whose event loop serves the front while the tests wait.
QTEST_GUILESS_MAIN(TestCounterLogin)
#include "tst_counterlogin.moc"
