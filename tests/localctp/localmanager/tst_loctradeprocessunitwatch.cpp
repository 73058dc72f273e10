// The counter watch of a local account, generated over every request kind and every counter
// variant, driven through the variant's adapter and library against the simulated counter front:
// a request answered keeps the account trading; one the front holds pauses it until the answer
// comes; one the front drops pauses it until the healed front answers the watch's next question;
// one the variant does not offer is refused at once with its reason and never waited for.
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/jieyisi/locjieyisictpobject.h"
#include "localctp/localmanager/loctradecommandbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "localctp/ronghang/locronghangctpobject.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "sim/counterfront.h"
#include "../../manager/userlogrecorder.h"

#include <QtTest>

#include <memory>

namespace {

enum Kind { Order, Cancel, ConditionOrder, Confirm, Statement, DayStatement, Funds, Margin, Commission, Positions };

const char *kindName(int kind)
{
    static const char *names[] = {"order", "cancel", "conditional order", "statement confirmation",
                                  "statement", "day statement", "funds", "margin rate",
                                  "commission rate", "positions"};
    return names[kind];
}

// The front's request type that carries the kind.
quint16 wireType(int kind)
{
    switch (kind) {
    case Order:
    case ConditionOrder:
        return counterwire::OrderInsert;
    case Cancel:
        return counterwire::OrderAction;
    case Confirm:
        return counterwire::SettlementInfoConfirm;
    case Statement:
    case DayStatement:
        return counterwire::QrySettlementInfo;
    case Funds:
        return counterwire::QryTradingAccount;
    case Margin:
        return counterwire::QryInstrumentMarginRate;
    case Commission:
        return counterwire::QryInstrumentCommissionRate;
    default:
        return counterwire::QryInvestorPosition;
    }
}

// What a variant lacks is refused with this reason; empty: the variant sends it.
QString absentReason(const QString &code, int kind)
{
    if (code == QLatin1String("DEZ"))
        return QString();
    switch (kind) {
    case ConditionOrder:
        return QStringLiteral("该柜台不提供CTP条件单");
    case DayStatement:
        return QStringLiteral("该柜台不提供日结算单和月结算单查询");
    case Commission:
        return QStringLiteral("该柜台不提供手续费率查询");
    default:
        return QString();
    }
}

template <class Adapter>
bool quicken(LOCCTPObjectBase *object)
{
    auto *adapter = dynamic_cast<Adapter *>(object);
    if (adapter) {
        adapter->setQueryIntervalMs(50);
        adapter->setAnswerSliceMs(1000);
    }
    return adapter != nullptr;
}

MRVHttpCustomBroker customBroker(const QString &code, quint16 port)
{
    MRVHttpCustomBroker b;
    b.id = 9;
    b.brokerId = QStringLiteral("8888");
    b.serverType = code;
    b.tradeAddress = QStringLiteral("127.0.0.1:%1").arg(port);
    return b;
}

} // namespace

class TestLocTradeProcessUnitWatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void onlyWhatWentOutIsWaitedFor_data();
    void onlyWhatWentOutIsWaitedFor();

private:
    LOCTradeProcessUnit *m_unit = nullptr;
};

void TestLocTradeProcessUnitWatch::initTestCase()
{
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2701");
    rb.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb});
}

void TestLocTradeProcessUnitWatch::cleanup()
{
    if (m_unit) {
        m_unit->stopProcessUnit();
        QVERIFY(m_unit->wait(10000));
        delete m_unit;
        m_unit = nullptr;
    }
}

void TestLocTradeProcessUnitWatch::onlyWhatWentOutIsWaitedFor_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");
    for (const char *code : {"DEZ", "QS", "RH", "JYS"})
        for (int kind = Order; kind <= Positions; ++kind)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(code), QLatin1String(kindName(kind)))))
                << QString::fromLatin1(code) << kind;
}

void TestLocTradeProcessUnitWatch::onlyWhatWentOutIsWaitedFor()
{
    QFETCH(QString, code);
    QFETCH(int, kind);

    sim::CounterFront front;
    QVERIFY(front.listen(0));
    front.setInstrument(QStringLiteral("rb2701"), QStringLiteral("SHFE"), 10);
    // The Halvard counter is logged in without the client's app id and authentication code.
    const bool halvard = code == QLatin1String("DEZ");
    front.addAccount(sim::CounterFront::account(QStringLiteral("8888"), QStringLiteral("loc81"),
                                                QStringLiteral("secret-pw"), halvard ? QString() : QStringLiteral("app"),
                                                halvard ? QString() : QStringLiteral("auth")));
    MRVUserManager::instance()->setCustomBrokers({customBroker(code, front.port())});
    MRVHttpAccount account;
    account.id = 81;
    account.localRemoteType = 1;
    account.customBrokerId = 9;
    account.brokerid = QStringLiteral("8888");
    account.accountName = QStringLiteral("loc81");
    account.accountPassword = QStringLiteral("secret-pw");
    account.appid = QStringLiteral("app");
    account.authcode = QStringLiteral("auth");
    account.productinfo = QStringLiteral("korvel");

    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    const auto create = env.createAdapter;
    env.createAdapter = [create](int variant, LOCTraderCallbackBase *owner) {
        std::unique_ptr<LOCCTPAdapterHandle> handle = create(variant, owner);
        LOCCTPObjectBase *o = handle->object();
        if (!quicken<LOCZovarCTPObject>(o) && !quicken<LOCQuanShangCTPObject>(o) && !quicken<LOCRongHangCTPObject>(o))
            quicken<LOCJieYiSiCTPObject>(o);
        return handle;
    };
    // Bounds a loaded machine's round trips stay well inside; the give-up is far enough behind
    // the pause that a healed front is heard first.
    const int bound = 2000;
    env.answerBoundMs = bound;
    env.silenceProbeMs = 200;
    env.silentLinkGiveUpMs = 8000;
    env.queryIntervalMs = 50;
    env.orderIntervalMs = 20;
    m_unit = new LOCTradeProcessUnit(LOCTradeProcessManager::getInstance(), nullptr, env);
    LOCTradeProcessUnit *unit = m_unit;
    QVERIFY(unit->setCTPLoginInfo(account));
    QVERIFY(unit->startProcessUnit());
    QTRY_COMPARE_WITH_TIMEOUT(unit->getStatus(), 2, 15000);

    UserLogRecorder log;
    const auto count = [&log](const QString &part) { return log.lines().filter(part).size(); };
    // Every line logged before it has reached the recorder once the marker has.
    int markers = 0;
    const auto flushLog = [&] {
        const QString marker = QStringLiteral("marker %1").arg(++markers);
        MRVLogManager::getInstance()->addLog(LogInfo, marker);
        return QTest::qWaitFor([&] { return count(marker) == 1; }, 10000);
    };
    const QString paused = QStringLiteral("账户loc81的柜台前置2秒内没有应答，暂停下单");
    const auto sentOfType = [&front](quint16 type) {
        int n = 0;
        for (const sim::CounterRequest &r : front.requests())
            n += r.type == type ? 1 : 0;
        return n;
    };
    // The watch asks again once a question was answered: a second question seen by the front
    // after a moment says the first was answered and nothing made the account wait.
    const auto askedTwiceMore = [&] {
        const int probes = sentOfType(counterwire::QryInvestorPosition);
        return QTest::qWaitFor([&] { return sentOfType(counterwire::QryInvestorPosition) >= probes + 2; }, 15000);
    };

    QObject context;
    QMap<int, QString> orderIds; // custom number -> order id, as returned
    QStringList cancelled;
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    connect(m, &LOCTradeProcessManager::signalLOCTraderOrderUpdate, &context, [&](QString id, LOCOrderModel o, int) {
        if (id == QStringLiteral("81"))
            orderIds.insert(o.m_custom, o.m_orderID);
    });
    connect(m, &LOCTradeProcessManager::signalLOCTraderOrderAction, &context, [&](QString id, LOCOrderModel o) {
        if (id == QStringLiteral("81"))
            cancelled << o.m_orderID;
    });
    // Shared with the completions: a query still waiting when the row ends completes at the stop.
    const auto answers = std::make_shared<QMap<int, QPair<int, QString>>>();
    QMap<int, QPair<int, QString>> &results = *answers;
    int nextNo = 100;
    const auto place = [&](int customNo) {
        unit->reqOrderInsert(MRVInstrumentResolver::resolve("rb2701"), LOC_D_Buy, LOC_OF_Open, 3500, 1, customNo,
                             LOC_OPT_LimitPrice, LOC_HF_Speculation, [answers, customNo](LOCTradeCommandBase *c) {
                                 answers->insert(customNo, {c->m_result, c->m_resultText});
                             });
    };
    // A resting order of the account, returned; its id.
    const auto restingOrder = [&]() -> QString {
        const int no = ++nextNo;
        place(no);
        if (!QTest::qWaitFor([&] { return orderIds.contains(no); }, 10000))
            return QString();
        return orderIds.value(no);
    };
    QString toCancel;
    // Sends one request of the kind; the position query is the watch's own.
    const auto ask = [&](int tag) {
        const auto done = [answers, tag](LOCTradeCommandBase *c) { answers->insert(tag, {c->m_result, c->m_resultText}); };
        const MRVInstrumentResolution rb = MRVInstrumentResolver::resolve("rb2701");
        switch (kind) {
        case Order:
            place(tag);
            break;
        case Cancel:
            unit->reqOrderAction(toCancel, done);
            break;
        case ConditionOrder:
            unit->reqCTPConditionOrderInsert(rb, ConditionDirectionBuy, ConditionOffsetOpen, ConditionTriggerLess,
                                             3000, ConditionPriceCustom, 3000, 1, ConditionValidToday, tag,
                                             ConditionHedgeSpeculation, done);
            break;
        case Confirm:
            unit->reqSettlementInfoConfirm(done);
            break;
        case Statement:
            unit->reqQrySettlementInfo(done);
            break;
        case DayStatement:
            unit->reqQryDayOrMonthSettlementInfo(QStringLiteral("20261211"), QuerySettlementInfoDaily, done);
            break;
        case Funds:
            unit->reqQryTradingAccount(done);
            break;
        case Margin:
            unit->reqQryInstrumentMarginRate(QStringLiteral("rb2701"), LOC_HF_Speculation, done);
            break;
        case Commission:
            unit->reqQryInstrumentCommissionRate(QStringLiteral("rb2701"), done);
            break;
        default:
            break;
        }
    };
    const quint16 type = wireType(kind);
    const QString absent = absentReason(code, kind);

    // Refused before the wire: at once, with the reason, and never waited for.
    if (!absent.isEmpty()) {
        const int sent = sentOfType(type);
        ask(1);
        QTRY_VERIFY(results.contains(1));
        QCOMPARE(results.value(1), qMakePair(-3, absent));
        QVERIFY(askedTwiceMore());
        QVERIFY(flushLog());
        QCOMPARE(count(paused), 0);
        QVERIFY(!unit->isNotAnswering());
        QCOMPARE(sentOfType(type), sent);
        return;
    }
    // A malformed cancel never leaves either.
    if (kind == Cancel) {
        toCancel = QStringLiteral("bad");
        ask(1);
        QTRY_VERIFY(results.contains(1));
        QCOMPARE(results.value(1), qMakePair(-3, QStringLiteral("委托编号bad无效")));
    }

    // Sent and answered.
    if (kind == Cancel) {
        toCancel = restingOrder();
        QVERIFY(!toCancel.isEmpty());
    }
    const int before = sentOfType(type);
    ask(2);
    if (kind != Positions)
        QTRY_VERIFY_WITH_TIMEOUT(sentOfType(type) > before, 10000);
    if (kind == Cancel)
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.contains(toCancel), 10000);
    QVERIFY(askedTwiceMore());
    QVERIFY(flushLog());
    QCOMPARE(count(paused), 0);

    // The watch's own questions are held too: once one is held, every earlier one was answered
    // (the watch asks only a counter it waits for nothing from), so no answer still on its way
    // tells the watch that the counter speaks after the request of the kind went out.
    const auto sendHeld = [&](int tag) {
        front.holdAnswers(counterwire::QryInvestorPosition, true);
        const int probes = sentOfType(counterwire::QryInvestorPosition);
        if (!QTest::qWaitFor([&] { return sentOfType(counterwire::QryInvestorPosition) > probes; }, 10000))
            return false;
        const int sent = sentOfType(type);
        ask(tag);
        return kind == Positions || QTest::qWaitFor([&] { return sentOfType(type) > sent; }, 10000);
    };

    // Sent and held: paused until the answer comes.
    if (kind == Cancel)
        toCancel = restingOrder();
    front.holdAnswers(type, true);
    QVERIFY(sendHeld(3));
    QTRY_COMPARE_WITH_TIMEOUT(count(paused), 1, 15000);
    front.holdAnswers(type, false);
    front.holdAnswers(counterwire::QryInvestorPosition, false);
    QVERIFY(front.releaseHeldAnswers() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!unit->isNotAnswering(), 10000);
    QTRY_VERIFY(count(QStringLiteral("账户loc81的柜台前置恢复应答，可以下单")) >= 1);

    // Sent and dropped, then the front heals: what it held stays unanswered, so only the watch's
    // next question, answered, ends the pause before the link is given up.
    if (kind == Cancel)
        toCancel = restingOrder();
    sim::CounterFront::Fault drop;
    drop.kind = sim::CounterFront::FaultKind::NeverAnswer;
    front.setFault(type, drop);
    QVERIFY(sendHeld(4));
    QTRY_COMPARE_WITH_TIMEOUT(count(paused), 2, 15000);
    front.clearFaults();
    front.holdAnswers(counterwire::QryInvestorPosition, false);
    QTRY_VERIFY_WITH_TIMEOUT(!unit->isNotAnswering(), 10000);
    QVERIFY(askedTwiceMore());
    QCOMPARE(unit->getStatus(), 2);
    QCOMPARE(unit->runEnd(), LOCTradeProcessUnit::RunEnd::None);
    QVERIFY(flushLog());
    QCOMPARE(count(QStringLiteral("断开连接后重新登录")), 0);
}

QTEST_MAIN(TestLocTradeProcessUnitWatch)
#include "tst_loctradeprocessunitwatch.moc"
