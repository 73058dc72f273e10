// What a row of an order says before the order's first report, for every course of events the
// roads give it: generated as every sequence of the events that may follow a send.
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvorderfate.h"
#include "manager/mrvorderinserttimer.h"
#include "service/mrvusermanager.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

MRVAccountCommandResult answer(MRVAccountRoad road, int code, int returnCode = 0)
{
    MRVAccountCommandResult r;
    r.command = MRVAccountCommandResult::OrderInsert;
    r.road = road;
    r.code = code;
    r.returnCode = returnCode;
    return r;
}

} // namespace

class TestOrderFate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void eachCourseEndsInItsWord_data();
    void eachCourseEndsInItsWord();
    void otherAccountsAndOrdersAreLeftAlone();

private:
    MRVOrderFate *fate() { return MRVOrderFate::instance(); }
    MRVTraderDataManager::TraderData m_account;
    int m_next = 1000;
};

void TestOrderFate::initTestCase()
{
    registerSharedMetaTypes();
    m_account.id = QStringLiteral("31");
}

void TestOrderFate::init()
{
    emit MRVUserManager::instance()->signalLoggedOut(); // a fresh book of fates
}

// Events after the order left its window, by letter:
//   a  its road accepted it        u  its road did not answer (cloud -9999)
//   r  its road refused it          b  the local engine's bound for its first return passed
//   d  the account's link dropped   p  its first report came
void TestOrderFate::eachCourseEndsInItsWord_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("word");
    const QString sent = QStringLiteral("已发送，未收到回报");
    const QString unknown = QStringLiteral("未收到应答，状态未知，请核对");
    const QString dropped = QStringLiteral("连接断开，状态未知");
    const QString held = QStringLiteral("延时中"); // no word of it: what its row's own state says
    // The rule: a report or a refusal ends the fate; a dropped link is the last word before them;
    // a missing answer or return makes a sent order unknown.
    const auto expected = [&](const QString &course) {
        QString word = sent;
        for (const QChar e : course) {
            if (word == held)
                break;
            switch (e.toLatin1()) {
            case 'p':
            case 'r':
                word = held;
                break;
            case 'd':
                word = dropped;
                break;
            case 'u':
            case 'b':
                if (word == sent)
                    word = unknown;
                break;
            default:
                break;
            }
        }
        return word;
    };
    // Every course of up to three events.
    const QString events = QStringLiteral("aurbdp");
    QStringList courses{QString()};
    for (int length = 0; length < 3; ++length) {
        const QStringList shorter = courses;
        for (const QString &c : shorter) {
            if (c.size() != length)
                continue;
            for (const QChar e : events)
                courses << c + e;
        }
    }
    for (const QString &c : qAsConst(courses))
        QTest::newRow(qPrintable(c.isEmpty() ? QStringLiteral("sent") : c)) << c << expected(c);
}

void TestOrderFate::eachCourseEndsInItsWord()
{
    QFETCH(QString, course);
    QFETCH(QString, word);
    const int customNo = ++m_next;
    const QString id = m_account.id;
    QCOMPARE(fate()->textOf(id, customNo), QStringLiteral("延时中")); // held until it leaves
    QSignalSpy changed(fate(), &MRVOrderFate::changed);
    fate()->sent(id, customNo);
    for (const QChar e : course) {
        switch (e.toLatin1()) {
        case 'a':
            fate()->answered(id, customNo, answer(MRVAccountRoad::Local, 0));
            break;
        case 'u':
            fate()->answered(id, customNo, answer(MRVAccountRoad::Cloud, -9999));
            break;
        case 'r':
            fate()->answered(id, customNo, answer(MRVAccountRoad::Cloud, 0, -20));
            break;
        case 'b':
            emit LOCTradeProcessManager::getInstance()->signalLOCTraderOrderUnanswered(id, customNo);
            break;
        case 'd':
            fate()->statusChanged(&m_account, TraderStatusDisconnected);
            // A login under way again does not end what is unknown.
            fate()->statusChanged(&m_account, TraderStatusLoggingIn);
            break;
        case 'p': {
            MRVOrderModel o;
            o.custom = customNo;
            fate()->orderChanged(&m_account, {o}, MRVTraderDataManager::OrderChangeAdded);
            break;
        }
        default:
            break;
        }
    }
    QCOMPARE(fate()->textOf(id, customNo), word);
    // Every change of the word was told, with the order's key.
    for (const QList<QVariant> &args : qAsConst(changed)) {
        QCOMPARE(args.at(0).toString(), id);
        QCOMPARE(args.at(1).toInt(), customNo);
    }
    QVERIFY(!changed.isEmpty());
}

void TestOrderFate::otherAccountsAndOrdersAreLeftAlone()
{
    MRVTraderDataManager::TraderData other;
    other.id = QStringLiteral("32");
    fate()->sent(m_account.id, 1);
    fate()->sent(other.id, 1);
    fate()->sent(m_account.id, 2);
    // The delayed-order timer sends a held order: it leaves its "延时中" then.
    emit MRVOrderInsertTimer::getInstance()->delayedOrderSent(m_account.id, 3, false);
    QTRY_COMPARE(fate()->textOf(m_account.id, 3), QStringLiteral("已发送，未收到回报"));
    emit MRVOrderInsertTimer::getInstance()->delayedOrderUnanswered(m_account.id, 3, false);
    QTRY_COMPARE(fate()->textOf(m_account.id, 3), QStringLiteral("未收到应答，状态未知，请核对"));
    fate()->statusChanged(&other, TraderStatusConnectionError);
    QCOMPARE(fate()->textOf(other.id, 1), QStringLiteral("连接断开，状态未知"));
    QCOMPARE(fate()->textOf(m_account.id, 1), QStringLiteral("已发送，未收到回报"));
    MRVOrderModel o;
    o.custom = 1;
    fate()->orderChanged(&m_account, {o}, MRVTraderDataManager::OrderChangeAll);
    QCOMPARE(fate()->textOf(m_account.id, 1), QStringLiteral("延时中"));
    QCOMPARE(fate()->textOf(m_account.id, 2), QStringLiteral("已发送，未收到回报"));
    QCOMPARE(fate()->textOf(other.id, 1), QStringLiteral("连接断开，状态未知"));
    // The next user's rows are not these.
    emit MRVUserManager::instance()->signalLoggedOut();
    QCOMPARE(fate()->textOf(m_account.id, 2), QStringLiteral("延时中"));
    QCOMPARE(fate()->textOf(other.id, 1), QStringLiteral("延时中"));
}

QTEST_MAIN(TestOrderFate)
#include "tst_mrvorderfate.moc"
