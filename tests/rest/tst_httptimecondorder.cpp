/*
 * Checks the time and range rule calls of MRVHttpTimeCondOrder, along with its product calls.
 * Bodies and readers are tested first without any request, since add, list and "last" replies are
 * each read by different rules. The lifecycle tests then take a rule through add, update, listing
 * and delete on a UserPeer started anew for each test, passing on the ids and records that come
 * back. The last test sets the peer's clock before asking about trading sections, so its outcome
 * does not depend on the time of the run.
 */
#include "sim/usercentretimerules.h"
#include "support/userpeer.h"
#include "rest/mrvhttptimecondorder.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Only these fields are set; the others keep the record's unset values, such as -1 for triggerMode
// and qianOrHou. Several tests rely on those coming back unchanged.
MRVTimeCondOrderRule newRule(const QString &instrument, const QString &time)
{
    MRVTimeCondOrderRule r;
    r.userId = UserPeer::userIdValue;
    r.accountId = 1;
    r.instrumentId = instrument;
    r.time = time;
    r.triggerPrice = 0;
    r.volume = 2;
    return r;
}

QString sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys.join(',');
}

// Takes the reader as a function pointer so that one helper serves all the reply formats. Text
// that does not parse becomes an empty object, and the reader then returns just its fall-backs.
MRVTimeCondOrderRule fromJson(MRVTimeCondOrderRule (*read)(const QJsonObject &), const char *json)
{
    return read(QJsonDocument::fromJson(json).object());
}

} // namespace

class TestHttpTimeCondOrder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { delete m_peer; m_peer = nullptr; }

    void bodies();
    void readings();
    void timeRuleLifecycle();
    void rangeRuleLifecycle();
    void products();

private:
    UserPeer *m_peer = nullptr;
};

void TestHttpTimeCondOrder::init()
{
    m_peer = new UserPeer;
    QVERIFY(m_peer->start());
}

void TestHttpTimeCondOrder::bodies()
{
    // A new rule sends defined values only, the fields the editors may leave unset included.
    MRVTimeCondOrderRule fresh;
    // toInt() also gives 0 for a missing key, so the zero checks below speak for the values only;
    // the key list further down covers presence.
    const QJsonObject plain = MRVHttpTimeCondOrder::timeRuleBody(fresh, false);
    QCOMPARE(plain.value("triggerMode").toInt(), -1);
    QCOMPARE(plain.value("tradeDirection").toInt(), 0);
    QCOMPARE(plain.value("tradeOffset").toInt(), 0);
    QCOMPARE(plain.value("priceOrderMode").toInt(), 0);
    QCOMPARE(plain.value("validTimeRange").toInt(), 0);
    QCOMPARE(plain.value("timeOrOpen").toInt(), 0);
    QCOMPARE(plain.value("qianOrHou").toInt(), -1);
    QCOMPARE(plain.value("customOrderPrice").toDouble(), -100000000.0);

    // Whatever the record holds, the server's own fields never go out; add never sends the id.
    MRVTimeCondOrderRule r = newRule("rb2405", "10:00:00");
    // These three fields are filled so that their absence from the add body is a real result and
    // not the effect of empty values.
    r.id = 5;
    r.tradingDate = "20240102";
    r.yesterdayOrToday = 1;
    // The 18 names stand in sorted order because they are compared with sorted keys as one text. A
    // new key has to go in at its sorted place, and the counts below change with it.
    const QString timeKeys = "accountId,customOrderPrice,instrumentId,overdue,priceOrderMode,qianOrHou,seconds,time,"
                             "timeOrOpen,tradeDirection,tradeOffset,triggerMode,triggerPrice,triggerState,userId,valid,"
                             "validTimeRange,volume";
    QCOMPARE(MRVHttpTimeCondOrder::timeRuleBody(r, false).size(), 18);
    QCOMPARE(sortedKeys(MRVHttpTimeCondOrder::timeRuleBody(r, false)), timeKeys);
    QCOMPARE(MRVHttpTimeCondOrder::timeRuleBody(r, true).size(), 19);
    QCOMPARE(MRVHttpTimeCondOrder::timeRuleBody(r, true).value("id").toDouble(), 5.0);
    const QJsonObject range = MRVHttpTimeCondOrder::rangeRuleBody(r, true);
    // A range update has 5 keys more than the 19 of a time rule update, customno and productId
    // among them.
    QCOMPARE(range.size(), 24);
    QCOMPARE(range.value("customno").toInt(), -1);
    // productId was never set on this record, yet it goes out as a string and is not dropped.
    QVERIFY(range.value("productId").isString());
    QCOMPARE(MRVHttpTimeCondOrder::rangeRuleBody(r, false).size(), 23);
}

void TestHttpTimeCondOrder::readings()
{
    using namespace MRVHttpTimeCondOrder;
    // Missing keys give the readers' fall-backs; the range part keeps a new rule's values.
    const MRVTimeCondOrderRule bare = fromJson(readRangeRule, R"({"id":3})");
    // A new rule holds volume -1, but a reply without the key reads as 0, so a sparse reply does
    // not give back an untouched rule.
    QCOMPARE(bare.volume, 0);
    QCOMPARE(bare.valid, 0);
    QCOMPARE(bare.triggerPrice, 0.0);
    QCOMPARE(bare.customno, 0);
    // The record's own fromJson keeps -1 where readRangeRule gives 0 for the same input. The two
    // cannot be swapped without changing what a missing customno looks like.
    QCOMPARE(MRVTimeCondOrderRule::fromJson(QJsonObject{{"id", 3}}).customno, -1);

    // The add reply spells three range keys in camel case.
    const MRVTimeCondOrderRule added = fromJson(
        readAddedRangeRule, R"({"id":9,"tradeordertype":4,"tradeHedgeType":2,"isTimeRangeOrder":1,"customno":7,"time":"x"})");
    // The lower-case spelling used in this input is not read, so the 4 is lost and the value stays
    // 0. The other two use the camel-case keys this reader looks for and arrive as 2 and 1.
    QCOMPARE(added.tradeordertype, 0);
    QCOMPARE(added.tradehedgetype, 2);
    QCOMPARE(added.istimerangeorder, 1);
    QCOMPARE(added.customno, 7);
    // The input does hold a time, but this reader leaves it alone; the caller gets an empty one.
    QVERIFY(added.time.isEmpty());
    QCOMPARE(added.triggerMode, -1);

    // The "last" reply carries the state, not the conditions.
    const MRVTimeCondOrderRule last =
        fromJson(readLastRangeRule, R"({"id":9,"time":"10:00:00","triggerMode":2,"triggerState":1,"tradingDate":20240102})");
    QVERIFY(last.time.isEmpty());
    QCOMPARE(last.triggerMode, -1);
    QCOMPARE(last.triggerState, 1);
    // The date comes as a JSON number and has to end up as text.
    QCOMPARE(last.tradingDate, QStringLiteral("20240102"));
    QCOMPARE(last.customno, 0);
}

void TestHttpTimeCondOrder::timeRuleLifecycle()
{
    const QString token = m_peer->token;
    // The peer accepts only the exact 18 and 19 keys.
    MRVTimeCondOrderRule r = newRule("rb2405", "10:00:00");
    // Set only to show that it is not sent: the reply below has an empty tradingDate.
    r.tradingDate = "20240102";
    const MRVHttpTimeCondOrderRuleResult added = MRVHttpTimeCondOrder::addTimeCondOrderRule(r, token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QVERIFY(added.data.id > 0);
    QCOMPARE(added.data.instrumentId, QStringLiteral("rb2405"));
    QCOMPARE(added.data.qianOrHou, -1);
    QCOMPARE(added.data.triggerMode, -1);
    QVERIFY(added.data.tradingDate.isEmpty());

    MRVTimeCondOrderRule changed = added.data;
    changed.volume = 7;
    changed.timeOrOpen = 1;
    changed.qianOrHou = 1;
    changed.seconds = 30;
    // An emptied time still has to go out as a key, because the peer refuses an update without the
    // full set of 19.
    changed.time.clear();
    const MRVHttpTimeCondOrderRuleResult updated = MRVHttpTimeCondOrder::updateTimeCondOrderRule(changed, token);
    QVERIFY2(updated.isSuccess(), qPrintable(updated.message));
    QCOMPARE(updated.data.volume, 7);
    QCOMPARE(updated.data.seconds, 30);

    const MRVHttpTimeCondOrderRuleListResult list = MRVHttpTimeCondOrder::getTimeCondOrderRule(m_peer->userId(), token);
    QCOMPARE(list.data.size(), 1);
    QCOMPARE(list.data.first().qianOrHou, 1);
    // A plain time rule must not turn up in the range list.
    QVERIFY(MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(m_peer->userId(), token).data.isEmpty());

    QVERIFY(MRVHttpTimeCondOrder::deleteTimeCondOrderRule(updated.data, token).isSuccess());
    QVERIFY(MRVHttpTimeCondOrder::getTimeCondOrderRule(m_peer->userId(), token).data.isEmpty());
    // A rule without an id still goes out, with 0 as the last segment.
    QVERIFY(!MRVHttpTimeCondOrder::deleteTimeCondOrderRule(MRVTimeCondOrderRule(), token).isSuccess());
    // The log shows that the request really went out with id 0, so the refusal is the peer's
    // answer and not a check made before sending.
    QVERIFY(m_peer->server.requestLog().join('\n').contains("timecondorderrule/delete/0"));
    // Another user's account is refused; the result keeps a new rule.
    MRVTimeCondOrderRule foreign = newRule("rb2405", "10:00:00");
    foreign.accountId = 6;
    const MRVHttpTimeCondOrderRuleResult refused = MRVHttpTimeCondOrder::addTimeCondOrderRule(foreign, token);
    QVERIFY(!refused.isSuccess());
    QCOMPARE(refused.data.id, qint64(0));
    // The request held volume 2. Getting -1 back shows that the result is a fresh rule and not a
    // copy of what was sent.
    QCOMPARE(refused.data.volume, -1);
}

void TestHttpTimeCondOrder::rangeRuleLifecycle()
{
    const QString token = m_peer->token;
    MRVTimeCondOrderRule r = newRule("cu2405", "10:00:00");
    r.productId = "cu";
    r.tradeordertype = 2;
    r.tradehedgetype = 1;
    r.customno = 12;
    r.istimerangeorder = 1;
    const MRVHttpTimeCondOrderRuleResult added = MRVHttpTimeCondOrder::addRangeOrder(r, token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QVERIFY(added.data.id > 0);
    // These three fields pass through the differently spelled keys of the add reply, so they fail
    // here first if that reader is changed to the list's spelling.
    QCOMPARE(added.data.tradeordertype, 2);
    QCOMPARE(added.data.tradehedgetype, 1);
    QCOMPARE(added.data.istimerangeorder, 1);
    QVERIFY(added.data.time.isEmpty()); // not part of that reply

    // The add reply lacks the time, so only the list can show that it was stored.
    const QList<MRVTimeCondOrderRule> list =
        MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(m_peer->userId(), token).data;
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().time, QStringLiteral("10:00:00"));
    QCOMPARE(list.first().productId, QStringLiteral("cu"));
    QCOMPARE(list.first().customno, 12);

    // The update starts from the listed record, not from added.data: that one has an empty time
    // and would overwrite the stored 10:00:00.
    MRVTimeCondOrderRule changed = list.first();
    // Goes from 12 back to the unset value, which must be sent and returned as -1.
    changed.customno = -1;
    const MRVHttpTimeCondOrderRuleResult updated = MRVHttpTimeCondOrder::updateTimeRangeCondOrderRule(changed, token);
    QVERIFY2(updated.isSuccess(), qPrintable(updated.message));
    QCOMPARE(updated.data.customno, -1);

    // The rule has to be triggered before the "last" call, since the checks below expect a set
    // state and a trading date. Both come from the peer; the terminal never sends the date.
    QVERIFY(sim::triggerTimeRule(m_peer->server, added.data.id));
    const QList<MRVTimeCondOrderRule> last =
        MRVHttpTimeCondOrder::getLastTimeRangeCondOrderRule(m_peer->userId(), token).data;
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.first().triggerState, 1);
    QVERIFY(!last.first().tradingDate.isEmpty());

    // Takes a bare id, unlike deleteTimeCondOrderRule, which takes the whole rule. Negative ids
    // are passed on as they are, and refusing them is left to the peer.
    QVERIFY(!MRVHttpTimeCondOrder::deleteTimeRangeCondOrderRule(-2, token).isSuccess());
    QVERIFY(m_peer->server.requestLog().join('\n').contains("deleteTimeRangeCondOrderRule/-2"));
    QVERIFY(MRVHttpTimeCondOrder::deleteTimeRangeCondOrderRule(added.data.id, token).isSuccess());
    QVERIFY(MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(m_peer->userId(), token).data.isEmpty());
}

void TestHttpTimeCondOrder::products()
{
    const MRVHttpProductResult result = MRVHttpTimeCondOrder::getProduct(m_peer->userId(), m_peer->token);
    QVERIFY(result.isSuccess());
    // The count and the position of IF follow the product list the peer serves.
    QCOMPARE(result.data.size(), 4);
    const MRVHttpProduct ifp = result.data.at(3);
    QCOMPARE(ifp.productSymbol, QStringLiteral("IF"));
    QCOMPARE(ifp.productName, QStringLiteral("沪深300股指"));
    QVERIFY(ifp.productType);
    QCOMPARE(ifp.priceTick, 0.2);
    // The section text is kept whole, including the part after the comma; nothing is split off
    // while reading.
    QCOMPARE(ifp.tradeTime1, QStringLiteral("09:30-11:30,0"));
    QCOMPARE(ifp.parity, 1);

    // The time-range check answers by the peer's clock: code 0 inside a section only.
    const QDate day(2024, 1, 2);
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(10, 0)));
    QVERIFY(MRVHttpTimeCondOrder::getProductTimeRange("c", m_peer->token));
    QVERIFY(MRVHttpTimeCondOrder::getProductTimeRange("cu", m_peer->token));
    // Asked at 10:00, when both known products are accepted, so the refusal can only be due to the
    // product.
    QVERIFY(!MRVHttpTimeCondOrder::getProductTimeRange("unknown", m_peer->token));
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(12, 0)));
    QVERIFY(!MRVHttpTimeCondOrder::getProductTimeRange("c", m_peer->token));
    sim::setUserCentreClock(m_peer->server, QDateTime(day, QTime(0, 30)));
    QVERIFY(MRVHttpTimeCondOrder::getProductTimeRange("cu", m_peer->token)); // night section past midnight
    // The clock still stands at 00:30, where the same call has just succeeded, so the false below
    // comes from the server error alone. An error and a closed section look the same to the
    // caller.
    m_peer->server.setFault("product/getProductTimeRange", sim::UserCentreFault(sim::UserCentreFault::Status));
    QVERIFY(!MRVHttpTimeCondOrder::getProductTimeRange("cu", m_peer->token));
}

// The include after this line brings in moc's output, which is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHttpTimeCondOrder)
#include "tst_httptimecondorder.moc"
