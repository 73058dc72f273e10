// The detail tabs' trading actions against the simulated trade server: the order file written from
// the server's working orders and placed again, line by line, with the refusals of bad lines.
#include "form/detail/accountdetailfixture.h"
#include "form/detail/accountdetailorder.h"
#include "form/shell/mrvfilechooser.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "sim/tradeaccounts.h"
#include "sim/tradeserver.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace detailfixture;

namespace {

const QString rb = QStringLiteral("rb2605");
const QString password = QStringLiteral("Pw-0rder!");

MRVHttpAccount cloud(qint64 id, const QString &name)
{
    MRVHttpAccount a = account(id, name);
    a.brokerid = QStringLiteral("9999");
    a.accountPassword = password;
    return a;
}

// An order insert as the trade server received it.
struct Received
{
    QString account;
    QString instrument;
    int direction;
    int offset;
    double price;
    int volume;
    int custom;
    int hedge;
};

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestAccountDetailActionsPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportWithoutOrdersLeavesTheFile();
    void exportAndImportAgain();
    void badLinesAreSkipped();
    void anExportedConditionalOrderIsNeverSentPlain();

private:
    void order(const MRVHttpAccount &a, int direction, int offset, double price, int volume, int custom);
    // The orders placed from a file that the trade server holds, after the ones counted by the
    // last clearReceived; each account's in the order they arrived, the accounts by name.
    QList<Received> received()
    {
        QList<Received> out;
        m_sim.onPeers([this, &out](sim::SimPeers &) {
            for (const MRVHttpAccount &a : {m_first, m_second}) {
                const QList<sim::BookOrder> orders = m_accounts->book(a.accountName)->orders();
                for (int i = m_seen.value(a.accountName); i < orders.size(); ++i) {
                    const sim::BookOrder &o = orders.at(i);
                    out.append({a.accountName, o.instrumentId, o.direction, o.offset, o.price, o.volume, o.custom,
                                o.hedge});
                }
            }
        });
        return out;
    }
    void clearReceived()
    {
        m_sim.onPeers([this](sim::SimPeers &) {
            for (const MRVHttpAccount &a : {m_first, m_second})
                m_seen[a.accountName] = m_accounts->book(a.accountName)->orders().size();
        });
    }
    void choose(const QString &path)
    {
        MRVFileChooser::setChooser([path](const MRVFileChooser::Request &) { return path; });
    }

    TestWorkspace m_workspace;
    SimThread m_sim;
    QTemporaryDir m_dir;
    sim::TradeAccounts *m_accounts = nullptr; // lives on the peers' thread
    QHash<QString, int> m_seen;
    MRVHttpAccount m_first = cloud(9501, QStringLiteral("file1"));
    MRVHttpAccount m_second = cloud(901, QStringLiteral("file2")); // "901" sorts after "9501" as text
    MRVHttpAccount m_refused = cloud(902, QStringLiteral("file3"));
    std::unique_ptr<AccountDetailOrder> m_orders;
};

void TestAccountDetailActionsPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    loadReferenceData();
    m_sim.startPeers([this](sim::SimPeers &p) {
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        for (const MRVHttpAccount &a : {m_first, m_second, m_refused})
            accounts->addAccount(a.accountName, password);
        sim::TradeAccounts::LoginScript refuse;
        refuse.outcome = sim::TradeAccounts::LoginOutcome::Refuse;
        accounts->setLoginScript(m_refused.accountName, refuse);
        accounts->setMarket(rb, 3600, 100, 3602, 100, 3601);
        m_accounts = accounts;
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    m_orders = std::make_unique<AccountDetailOrder>();
    hub()->addAccountInit({m_first, m_second, m_refused}, {});
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->startAccounts({m_first, m_second, m_refused}, nullptr, {});
    for (const MRVHttpAccount &a : {m_first, m_second})
        QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)->status, TraderStatusConfirmed, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(MRVTraderManager::getInstance()->getTraderStatus(QString::number(m_refused.id)),
                              int(TraderStatusLoginFailed), 15000);
}

void TestAccountDetailActionsPeer::cleanupTestCase()
{
    MRVFileChooser::setChooser(nullptr);
    m_orders.reset();
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
}

void TestAccountDetailActionsPeer::order(const MRVHttpAccount &a, int direction, int offset, double price, int volume,
                                          int custom)
{
    MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(rb),
                                                   MRVTradeDirectionType(direction),
                                                   MRVTradeOffsetType(offset), price, volume, custom,
                                                   TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
}

void TestAccountDetailActionsPeer::exportWithoutOrdersLeavesTheFile()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old content");
    f.close();
    UserLogRecorder log;
    choose(path);
    m_orders->findChild<QPushButton *>("btnOutputUnfinished")->click();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("2:没有需要输出的指令，无需输出")), 10000);
    QCOMPARE(contentOf(path), QByteArray("old content"));
    // No file chosen: nothing asked of the server, nothing logged.
    log.clear();
    choose(QString());
    m_orders->findChild<QPushButton *>("btnOutputUnfinished")->click();
    QTest::qWait(50);
    QVERIFY(log.lines().isEmpty());
}

void TestAccountDetailActionsPeer::exportAndImportAgain()
{
    // Resting orders below and above the market: a buy open, a sell close-today (of the long the
    // first buy makes) and one of the second account.
    // Requests travel on connections of their own: each waits for the one before, so that the
    // server's list has them in this order.
    const auto placed = [this](const MRVHttpAccount &a, int direction, int offset, double price, int volume,
                               int custom) {
        const int before = hub()->findTraderDataByAccountID(a.id)->orders.size();
        order(a, direction, offset, price, volume, custom);
        QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(a.id)->orders.size(), before + 1, 10000);
    };
    placed(m_first, 0, 0, 3602, 2, 77); // fills: long 2 today
    placed(m_first, 0, 0, 3400, 3, 78);
    placed(m_first, 1, 2, 3800, 1, 79);
    placed(m_second, 1, 0, 3750, 4, 80);
    // A local account's working orders stay out of the file, and the log says how many.
    MRVHttpAccount local = cloud(903, QStringLiteral("file4"));
    local.localRemoteType = 1;
    hub()->addAccount(local);
    MRVOrderModel working;
    working.m_orderID = QStringLiteral("1_1_1");
    working.m_instrumentCode = rb;
    working.orderStatus = 0;
    MRVOrderModel partly = working;
    partly.m_orderID = QStringLiteral("1_1_2");
    partly.orderStatus = 1;
    MRVOrderModel filled = working;
    filled.m_orderID = QStringLiteral("1_1_3");
    filled.orderStatus = 2;
    hub()->slotTraderOrderInit(QString::number(local.id), {working, partly, filled});
    const QString path = m_dir.filePath(QStringLiteral("order.csv"));
    UserLogRecorder log;
    choose(path);
    m_orders->findChild<QPushButton *>("btnOutputUnfinished")->click();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("2:共输出了3条指令")), 10000);
    QTRY_VERIFY(log.contains(QStringLiteral("2:本地账户的2条未完成挂单未输出（只输出云端账户的挂单）")));
    hub()->removeAccount(local);
    // The trader's own list holds an account's newest order first.
    QCOMPARE(contentOf(path), QByteArray("901,rb2605,1,0,3750.000,4,0,80,49,0.000,50\r\n"
                                         "9501,rb2605,1,2,3800.000,1,0,79,49,0.000,50\r\n"
                                         "9501,rb2605,0,0,3400.000,3,0,78,49,0.000,50"));

    clearReceived();
    log.clear();
    m_orders->findChild<QPushButton *>("btnImportOrder")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received().size(), 3, 10000);
    const QList<Received> got = received();
    QStringList lines;
    for (const Received &r : got) {
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                     .arg(r.account, r.instrument)
                     .arg(r.direction)
                     .arg(r.offset)
                     .arg(r.price)
                     .arg(r.volume)
                     .arg(r.custom)
                     .arg(r.hedge);
    }
    lines.sort(); // the requests travel on connections of their own
    QCOMPARE(lines, (QStringList{"file1 rb2605 0 0 3400 3 -25897641 0", "file1 rb2605 1 1 3800 1 -25897641 0",
                                 "file2 rb2605 1 0 3750 4 -25897641 0"}));
    // Each line is sent once.
    QTest::qWait(100);
    QCOMPARE(received().size(), 3);
}

void TestAccountDetailActionsPeer::badLinesAreSkipped()
{
    const QString path = m_dir.filePath(QStringLiteral("bad.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("9501,rb2605,0,0,3401.000,1,0,1,49,0.000,50,\n"    // 12 fields
            "9501,rb2605\n"                                   // 2 fields
            "9501,rb2605,0,0,abc,1,0,1,49,0.000,50\r\n"       // price
            "9501,rb2605,7,0,3401.000,1,0,1,49,0.000,50\n"    // direction
            "\n"
            "9501,rb2605,0,0,3401.000,0,0,1,49,0.000,50\n"    // volume
            "9501,rb2605,0,0,3402.000,1,0,1,49,0.000,50\n"    // good
            "801,rb2605,0,0,3401.000,1,0,1,49,0.000,50\n"     // a local account: no cloud trader
            "902,rb2605,0,0,3401.000,1,0,1,49,0.000,50\n"     // not logged in
            "901,rb2605,1,0,3756.000,2,0,1,49,0.000,50");     // good
    f.close();
    clearReceived();
    UserLogRecorder log;
    choose(path);
    m_orders->findChild<QPushButton *>("btnImportOrder")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received().size(), 2, 10000);
    QCOMPARE(received().at(0).price, 3402.0); // file1's, then file2's
    QCOMPARE(received().at(1).account, QStringLiteral("file2"));
    QCOMPARE(received().at(1).price, 3756.0);
    QTRY_COMPARE(log.lines().size(), 7);
    QCOMPARE(log.lines(),
             (QStringList{"3:导入的数据不正确:9501,rb2605,0,0,3401.000,1,0,1,49,0.000,50,",
                          "3:导入的数据不正确:9501,rb2605", "3:导入的数据不正确:9501,rb2605,0,0,abc,1,0,1,49,0.000,50",
                          "3:导入的数据不正确:9501,rb2605,7,0,3401.000,1,0,1,49,0.000,50",
                          "3:导入的数据不正确:9501,rb2605,0,0,3401.000,0,0,1,49,0.000,50",
                          "3:无法找到TraderID为801的账号", "3:TraderID为902的账号尚未登录完毕"}));

    // An empty file and a file that cannot be read.
    log.clear();
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\n\r\n");
    f.close();
    m_orders->findChild<QPushButton *>("btnImportOrder")->click();
    choose(m_dir.filePath(QStringLiteral("none.csv")));
    m_orders->findChild<QPushButton *>("btnImportOrder")->click();
    QTRY_COMPARE(log.lines(), (QStringList{"3:所选择的CSV文件没有数据", "3:无法打开选定的文件"}));
}

// A held stop-loss, "sell when last <= 3400 at 3390" with the market at 3600, exported and imported:
// the file keeps its condition, the import names the line and sends nothing for it.
void TestAccountDetailActionsPeer::anExportedConditionalOrderIsNeverSentPlain()
{
    const int before = hub()->findTraderDataByAccountID(m_first.id)->orders.size();
    MRVAccountCommands::forAccount(m_first)->insertConditionOrder(
        QString::number(m_first.id), MRVInstrumentResolver::resolve(rb),
        ConditionDirectionSell, ConditionOffsetOpen, ConditionTriggerLessEqual, 3400,
        ConditionPriceCustom, 3390, 1, ConditionValidToday, 91, nullptr, {});
    QTRY_COMPARE_WITH_TIMEOUT(hub()->findTraderDataByAccountID(m_first.id)->orders.size(), before + 1, 10000);

    const QString path = m_dir.filePath(QStringLiteral("conditional.csv"));
    UserLogRecorder log;
    choose(path);
    m_orders->findChild<QPushButton *>("btnOutputUnfinished")->click();
    QTRY_VERIFY_WITH_TIMEOUT(log.lines().filter(QStringLiteral("共输出了")).size() == 1, 10000);
    QStringList lines;
    QVERIFY(MRVOrderFile::readLines(path, &lines));
    QString conditional;
    for (const QString &line : qAsConst(lines)) {
        if (line.section(QLatin1Char(','), 7, 7) == QLatin1String("91"))
            conditional = line;
    }
    QVERIFY2(!conditional.isEmpty(), qPrintable(lines.join('|')));
    // Its condition type and trigger are in the file: "sell when last <= 3400".
    QVERIFY2(conditional.startsWith(QStringLiteral("9501,rb2605,1,0,")), qPrintable(conditional));
    QVERIFY2(conditional.section(QLatin1Char(','), 8, 8) != QLatin1String("49"), qPrintable(conditional));
    QCOMPARE(conditional.section(QLatin1Char(','), 9, 9), QStringLiteral("3400.000"));

    // The file with that line only: nothing reaches the server, the log view names it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conditional.toLatin1() + "\n9501,rb2605,0,0,3300.000,1,0,1,49,0.000,50");
    f.close();
    clearReceived();
    log.clear();
    m_orders->findChild<QPushButton *>("btnImportOrder")->click();
    QTRY_VERIFY(log.contains(QStringLiteral("3:导入的数据为条件单，不作为普通单下单:%1").arg(conditional)));
    // The plain line behind it goes out, alone.
    QTRY_COMPARE_WITH_TIMEOUT(received().size(), 1, 10000);
    QCOMPARE(received().first().price, 3300.0);
    QCOMPARE(received().first().direction, 0);
}

QTEST_MAIN(TestAccountDetailActionsPeer)
#include "tst_accountdetailactionspeer.moc"
