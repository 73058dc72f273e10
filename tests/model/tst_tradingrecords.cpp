/*
 * Checks the text forms, defaults, ordering and offset conversion of the order, trade, position
 * and account records, and that records can travel between threads. initTestCase registers the
 * shared meta types first, which the cross-thread test at the end relies on. filledOrder supplies
 * the sample order both to the text table and to that test, where the text form serves to compare
 * the sent and the received record. Another test sends account texts through the log and searches
 * the captured lines for the secrets.
 */
#include "model/ctpconditionordertypes.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinvestorpositionmodel.h"
#include "manager/mrvmetatypes.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"
#include "support/logcapture.h"

#include <easylogging++.h>

#include <QThread>
#include <atomic>
#include <QtTest>

namespace {
// No printed field is left at its default, so a field that toString or a copy drops shows up as a
// difference.
MRVOrderModel filledOrder()
{
    MRVOrderModel om;
    // The leading blanks belong to the ID and must survive, as the expected text has two blanks
    // before 1234.
    om.m_orderID = QStringLiteral("  1234");
    om.m_instrumentCode = QStringLiteral("rb2105");
    om.m_directionType = 1;
    om.m_offsetType = 2;
    om.m_price = 12345678.0;
    om.averagePrice = 3850.5;
    om.insertTime = QStringLiteral("09:30:05");
    om.tradeTime = QStringLiteral("09:30:06");
    om.tradeVolumn = 1;
    om.volumn = 3;
    om.volumnLeft = 2;
    om.hedgeType = 5;
    om.orderStatus = 1;
    // A server text with placeholders must come out as it is, without pulling in later fields.
    om.statusMessage = QStringLiteral("部分成交 %1 %2");
    om.isLocal = true;
    om.custom = 347875376;
    om.sysID = QStringLiteral("%17");
    om.conditionType = '5';
    om.stopPrice = 0.25;
    om.priceType = '1';
    return om;
}

// Carries a record across threads through a queued connection, as the services do.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void order(MRVOrderModel om, QList<MRVOrderModel> list, MRVTradeOffsetType offset,
               CTPConditionOrderOffset condOffset);
};
} // namespace

class TestTradingRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void textForms_data();
    void textForms();
    void defaults();
    void orderPriceKeepsDoublePrecision();
    void positionsSortBySequence();
    void accountTextMasksSecrets();
    void conditionOffsetConversion_data();
    void conditionOffsetConversion();
    void registeredTypesCrossThreads();
};

// Qt Test runs this before the other tests. The names must be registered by the time
// registeredTypesCrossThreads looks them up and queues its signal.
void TestTradingRecords::initTestCase()
{
    registerSharedMetaTypes();
}

// The texts are made while the table is built, so textForms only compares two finished strings.
void TestTradingRecords::textForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // 49 and 50 are the character codes of '1' and '2', the defaults of conditionType and
    // priceType; the text shows the number, not the character.
    QTest::newRow("default order")
        << MRVOrderModel().toString()
        << QStringLiteral("MRVOrderModel m_orderID: m_instrumentCode: m_directionType:0 m_offsetType:0 "
                          "m_price:0 averagePrice:0 insertTime: tradeTime: tradeVolumn:0 volumn:0 "
                          "volumnLeft:0 hedgeType:0 orderStatus:0 statusMessage: isLocal:0 custom:0 "
                          "sysID: conditionType:49 stopPrice:0 priceType:50");
    QTest::newRow("filled order")
        << filledOrder().toString()
        << QStringLiteral("MRVOrderModel m_orderID:  1234 m_instrumentCode:rb2105 m_directionType:1 "
                          "m_offsetType:2 m_price:1.23457e+07 averagePrice:3850.5 insertTime:09:30:05 "
                          "tradeTime:09:30:06 tradeVolumn:1 volumn:3 volumnLeft:2 hedgeType:5 "
                          "orderStatus:1 statusMessage:部分成交 %1 %2 isLocal:1 custom:347875376 "
                          "sysID:%17 conditionType:53 stopPrice:0.25 priceType:49");

    MRVTradeModel tm;
    tm.m_tradeID = QStringLiteral("T%1");
    tm.m_instrumentCode = QStringLiteral("SR105");
    tm.m_exchangeType = 1;
    tm.m_directionType = 0;
    tm.m_offsetType = 1;
    tm.m_hedgeType = 2;
    tm.m_price = 5432.1234567;
    tm.m_volumn = 7;
    tm.m_tradeTime = QStringLiteral("21:00:01");
    tm.m_tradeDay = QStringLiteral("20210104");
    tm.m_orderID = QStringLiteral("88");
    tm.m_sysID = QStringLiteral("S9");
    QTest::newRow("trade")
        << tm.toString()
        << QStringLiteral("MRVTradeModel m_tradeID:T%1 m_instrumentCode:SR105 m_exchangeType:1 "
                          "m_directionType:0 m_offsetType:1 m_hedgeType:2 m_price:5432.12 m_volumn:7 "
                          "m_tradeTime:21:00:01 m_tradeDay:20210104 m_orderID:88 m_sysID:S9");

    // The text starts with InvestorPositionModel, without the MRV of the class name; a log search
    // has to use that form.
    QTest::newRow("default position")
        << MRVInvestorPositionModel().toString()
        << QStringLiteral("InvestorPositionModel m_instrumentID: m_directionType:0 m_price:0 "
                          "m_position:0 m_ydPosition:0 m_tdPosition:0 m_hedgeType:0 m_closeProfit:0 "
                          "m_positionProfit:0 m_commission:0 m_margin:0 m_positionCost:0 m_openCost:0 "
                          "m_tdPrice:0 m_ydPrice:0 m_sequence:-1");

    MRVInvestorPositionModel pm;
    pm.m_sequence = 4;
    pm.m_instrumentID = QStringLiteral("m2105");
    pm.m_directionType = 1;
    pm.m_price = 3300.5;
    pm.m_position = 10;
    pm.m_ydPosition = 4;
    pm.m_tdPosition = 6;
    pm.m_hedgeType = 0;
    pm.m_closeProfit = -120.0;
    // Small values switch to exponent form: 1e-7 prints as 1e-07, and the open cost 1234567 below
    // as 1.23457e+06.
    pm.m_positionProfit = 1e-7;
    pm.m_commission = 12.34;
    // This 999 and the 888 after it must be absent from the text; m_openCostProfit and
    // m_optionMarketValue are not printed.
    pm.m_openCostProfit = 999.0;
    pm.m_optionMarketValue = 888.0;
    pm.m_margin = 33005.0;
    pm.m_positionCost = 330050.0;
    pm.m_openCost = 1234567.0;
    pm.m_tdPrice = 3301.0;
    pm.m_ydPrice = 3299.75;
    QTest::newRow("position hides the computed values")
        << pm.toString()
        << QStringLiteral("InvestorPositionModel m_instrumentID:m2105 m_directionType:1 m_price:3300.5 "
                          "m_position:10 m_ydPosition:4 m_tdPosition:6 m_hedgeType:0 m_closeProfit:-120 "
                          "m_positionProfit:1e-07 m_commission:12.34 m_margin:33005 "
                          "m_positionCost:330050 m_openCost:1.23457e+06 m_tdPrice:3301 "
                          "m_ydPrice:3299.75 m_sequence:4");

    MRVHttpAccount account;
    // This is 2^53 + 1, the first whole number a double cannot hold. An ID passed through double
    // would print as 9007199254740992.
    account.id = 9007199254740993LL;
    account.userId = -2;
    account.clientType = 3;
    account.accountName = QStringLiteral("8001%1");
    // The text shows three asterisks here. The default account shows them as well, so they do not
    // tell whether a password is set.
    account.accountPassword = QStringLiteral("pw");
    account.brokerid = QStringLiteral("9999");
    account.appid = QStringLiteral("client_korvel_1.0");
    account.authcode = QStringLiteral("AUTH");
    account.productinfo = QStringLiteral("korvel");
    QTest::newRow("account")
        << account.toString()
        << QStringLiteral("ID:9007199254740993 userID:-2 clientType:3 accountName:8001%1 "
                          "accountPassword:*** brokerID:9999 appid:client_korvel_1.0 authcode:*** "
                          "productinfo:korvel");
    QTest::newRow("default account")
        << MRVHttpAccount().toString()
        << QStringLiteral("ID:0 userID:0 clientType:0 accountName: accountPassword:*** brokerID: "
                          "appid: authcode:*** productinfo:");
}

void TestTradingRecords::textForms()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Funds start at -1, which keeps an amount not yet filled in apart from a real zero; extraAmount
// starts at 0 instead. Profits and commission of a position start at 0, while its m_sequence
// starts at -1.
void TestTradingRecords::defaults()
{
    const MRVAccountModel funds;
    const double amounts[] = {funds.deposit, funds.withdraw, funds.preBalance, funds.positionProfit,
                              funds.closeProfit, funds.commission, funds.fund, funds.currentMargin,
                              funds.frozenMargin, funds.frozenCash, funds.frozenCommission,
                              funds.available, funds.risk, funds.cashin};
    for (double amount : amounts)
        QCOMPARE(amount, -1.0);
    QCOMPARE(funds.extraAmount, 0.0);
    QVERIFY(funds.tradingDay.isEmpty() && funds.currencyID.isEmpty());

    const MRVHttpAccount account;
    QCOMPARE(account.valid, 1);
    QCOMPARE(account.id, 0);
    QCOMPARE(account.userId, 0);
    QCOMPARE(account.customBrokerId, 0);
    QCOMPARE(account.relayServerId, 0);
    QCOMPARE(account.clientType, 0);
    QCOMPARE(int(account.localRemoteType), 0);

    const MRVInvestorPositionModel position;
    QCOMPARE(position.m_sequence, -1);
    QCOMPARE(position.m_closeProfit, 0.0);
    QCOMPARE(position.m_positionProfit, 0.0);
    QCOMPARE(position.m_commission, 0.0);
    QCOMPARE(position.m_openCostProfit, 0.0);
    QCOMPARE(position.m_optionMarketValue, 0.0);

    const MRVOrderModel order;
    QCOMPARE(order.conditionType, int('1'));
    QCOMPARE(order.priceType, int('2'));
}

void TestTradingRecords::orderPriceKeepsDoublePrecision()
{
    // A window re-sends orders from the record: the price must still be on the tick.
    MRVOrderModel om;
    // The nearest float to 4123.3 is 4123.2998046875, about 0.0002 off; times 10000 and truncated,
    // that loses two units. A double is close enough to keep 41233000.
    om.m_price = 4123.3;
    const MRVOrderModel copy = om;
    // The tolerance for doubles is about one part in 10^12, so a price that had passed through
    // float would fail here.
    QCOMPARE(copy.m_price, 4123.3);
    // The wire carries the price times 10000 truncated; single precision would give 41232998.
    QCOMPARE(qint64(copy.m_price * 10000), qint64(41233000));
    // The number checks above carry the precision test, since 4123.2998 also prints as 4123.3 with
    // six digits.
    QVERIFY(copy.toString().contains(QStringLiteral(" m_price:4123.3 ")));
}

void TestTradingRecords::positionsSortBySequence()
{
    QList<MRVInvestorPositionModel> list;
    for (int sequence : {2, 0, 1}) {
        MRVInvestorPositionModel pm;
        pm.m_sequence = sequence;
        pm.m_instrumentID = QString::number(sequence);
        list.append(pm);
    }
    // std::sort uses the less-than operator of the position record, which must order by
    // m_sequence. The input 2, 0, 1 is neither sorted nor reversed, and m_instrumentID repeats the
    // number so that the checks see whole records move.
    std::sort(list.begin(), list.end());
    QCOMPARE(list.at(0).m_instrumentID, QStringLiteral("0"));
    QCOMPARE(list.at(2).m_instrumentID, QStringLiteral("2"));
}

void TestTradingRecords::accountTextMasksSecrets()
{
    const QString password = QStringLiteral("pw-7f3c9e1a-unique");
    const QString authcode = QStringLiteral("auth-0b44d2-unique");
    MRVHttpAccount account;
    account.id = 42;
    account.accountName = QStringLiteral("80010001");
    account.accountPassword = password;
    account.authcode = authcode;

    LogCapture capture;
    LOG(INFO) << "starting account " << account.toString();
    QList<MRVHttpAccount> accounts{account};
    LOG(INFO) << "accounts: " << accounts.first().toString();

    // Two log calls, one with a single record and one with a list element, so each masked text is
    // counted twice. Without these counts the loop below could pass on an empty capture.
    QCOMPARE(capture.count(QStringLiteral("accountName:80010001 accountPassword:***")), 2);
    QCOMPARE(capture.count(QStringLiteral("authcode:***")), 2);
    for (const QString &line : capture.lines()) {
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(authcode), qPrintable(line));
    }
}

// The two enums swap their numbers: 1 in a condition order is 2 in a trade, and 2 becomes 1. An
// unknown value turns into a close on the way there, so it does not come back: 7 gives 1 and then
// 2.
void TestTradingRecords::conditionOffsetConversion_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("trade");
    QTest::addColumn<int>("back");
    // Forms produce 0 and 2; 1 is close today on the counter side and 2 on ours.
    QTest::newRow("open") << 0 << 0 << 0;
    QTest::newRow("close today") << 1 << 2 << 1;
    QTest::newRow("close") << 2 << 1 << 2;
    QTest::newRow("unknown is a close") << 7 << 1 << 2;
    QTest::newRow("negative is a close") << -1 << 1 << 2;
}

void TestTradingRecords::conditionOffsetConversion()
{
    QFETCH(int, condition);
    QFETCH(int, trade);
    QFETCH(int, back);
    const MRVTradeOffsetType offset = tradeOffsetFromConditionOffset(CTPConditionOrderOffset(condition));
    QCOMPARE(int(offset), trade);
    QCOMPARE(int(conditionOffsetFromTradeOffset(offset)), back);
}

void TestTradingRecords::registeredTypesCrossThreads()
{
    // The lookup goes by the text of the name, so a list type needs its own registration beside
    // its element type.
    for (const char *name : {"MRVHttpAccount", "QList<MRVHttpAccount>", "MRVInstrumentQuoteModel",
                             "MRVAccountModel", "MRVInstrumentModel", "MRVOptionInstrumentModel",
                             "MRVInvestorPositionModel", "QList<MRVInvestorPositionModel>",
                             "MRVOrderModel", "QList<MRVOrderModel>", "MRVTradeModel",
                             "QList<MRVTradeModel>", "MRVTraderStatus", "TradeOrderErrorSourceType",
                             "MRVTradeHedgeType", "MRVTradeOrderType", "MRVTradeOffsetType",
                             "MRVTradeDirectionType", "CTPConditionOrderPriceInputMode",
                             "CTPConditionOrderPriceTriggerMode", "CTPConditionOrderDirection",
                             "CTPConditionOrderOffset", "CTPConditionOrderValidTimeRange"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);

    // A queued delivery copies the arguments through the meta-type system.
    QThread worker;
    Emitter emitter;
    QObject receiver;
    // The receiver's thread decides where the lambda below runs. The object has no parent, which
    // moveToThread requires.
    receiver.moveToThread(&worker);
    worker.start();

    MRVOrderModel received;
    QList<MRVOrderModel> receivedList;
    int receivedOffset = -1;
    int receivedCondOffset = -1;
    // This atomic is the handover point between the threads. The lambda stores it last, so once
    // the test thread reads the worker's address, the plain variables written before it are
    // complete and visible.
    std::atomic<QThread *> deliveredOn{nullptr};
    connect(&emitter, &Emitter::order, &receiver,
            [&](MRVOrderModel om, QList<MRVOrderModel> list, MRVTradeOffsetType offset,
                CTPConditionOrderOffset condOffset) {
                received = om;
                receivedList = list;
                receivedOffset = offset;
                receivedCondOffset = condOffset;
                deliveredOn.store(QThread::currentThread());
            },
            Qt::QueuedConnection);
    const MRVOrderModel sent = filledOrder();
    // Close today is 2 in the trade enum and 1 in the condition enum, so the last two checks would
    // notice the arguments being mixed up.
    emit emitter.order(sent, {sent, MRVOrderModel()}, TradeOffsetCloseToday, ConditionOffsetCloseToday);
    // Keeps the event loop turning until the slot has run or the timeout fails the test. A direct
    // call would have stored this thread's address, which never matches the worker's.
    QTRY_COMPARE(deliveredOn.load(), static_cast<QThread *>(&worker));
    // The worker has to end before its QThread object is destroyed at the end of the function;
    // wait blocks until it has.
    worker.quit();
    worker.wait();
    QCOMPARE(received.toString(), sent.toString());
    QCOMPARE(receivedList.size(), 2);
    QCOMPARE(receivedOffset, 2);
    QCOMPARE(receivedCondOffset, 1);
}

QTEST_GUILESS_MAIN(TestTradingRecords)
#include "tst_tradingrecords.moc"
