/*
 * Tests how the broker list is decoded, fetched from a trade server, looked up and grouped for
 * display, and how custom brokers are grouped beside it. Decoding is tested on raw bytes; the
 * other tests point the master data at a simulated server, set its fault or broker list, and call
 * the manager's blocking fetch. The managers are shared by all tests, so each one sets its trade
 * server first, and faults, settings and broker lists are put back before the checks. The order of
 * the tests matters: the last one stops the manager's thread.
 */
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusermanager.h"
#include "message/mrvfetchbrokerdetailmessage.h"
#include "platform/settingsstore.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "manager/simthread.h"
#include "support/testworkspace.h"
#include "connector/mrvcommandconnectorbase.h"

#include <QElapsedTimer>
#include <QtTest>

static QList<MRVHttpMaster> masters(const QStringList &values1, const QStringList &values2 = {})
{
    QList<MRVHttpMaster> list;
    for (int i = 0; i < values1.size(); ++i) {
        MRVHttpMaster m;
        m.value1 = values1.at(i);
        // value() gives an empty string past the end, so the second list may be shorter or left
        // out.
        m.value2 = values2.value(i);
        list << m;
    }
    return list;
}

class TestBrokerInfoManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void decodeRules();
    void noTradeServerFailsAtOnce();
    void refusedConnectionFailsAtOnce();
    void noAnswerFailsWithinConnectorTimeout();
    void fetchAgainstSimulatedServer();
    void groupedByMasterDataTypesThenInitial();
    void customBrokersGroupedByLetter();
    // Ends the manager's thread: the last one.
    void theProgramsEndLetsAWaitForTheListGo();

private:
    void useTradeServer(const QString &host, quint16 port);

    // Declared before the simulated peers, so it is destroyed after them.
    TestWorkspace m_workspace;
    SimThread m_sim;
};

void TestBrokerInfoManager::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    // The peers must be running before a test asks for the trade port.
    m_sim.startPeers();
    // These six types are what the grouping tests rely on: their order is the order of the groups,
    // and a group outside them, such as ZZ, is not recognised.
    MRVMasterDataManager::instance()->addCtpServerTypes(
        masters({"DEZ", "VAVUDU", "QS", "RH", "JYS", "CUSTOM"}, {"德", "瓦", "量", "融", "杰", "自定义"}));
    MRVBrokerInfoManager::getInstance()->reloadKnownGroups();
}

// Replaces the trade server and keeps the server types. An empty host leaves the master data
// without a trade server.
void TestBrokerInfoManager::useTradeServer(const QString &host, quint16 port)
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    // clear() drops the types as well as the servers, so they are copied first and added again
    // below. Without this the later tests would have no known groups.
    const auto types = md->getCtpServerTypes();
    md->clear();
    QList<MRVHttpMaster> typeRecords;
    for (const auto &t : types) {
        MRVHttpMaster m;
        m.value1 = t.code;
        m.value2 = t.name;
        typeRecords << m;
    }
    md->addCtpServerTypes(typeRecords);
    if (!host.isEmpty())
        md->addTradeServers(masters({host}, {QString::number(port)}));
}

void TestBrokerInfoManager::decodeRules()
{
    sim::SimBroker b;
    b.brokerId = "1";
    b.brokerName = "甲";
    b.defGroup = "QS";
    b.host = "h";
    b.port = 7;
    b.commandPort = 8;
    b.frontAddresses = QStringList{"tcp://a:1", "tcp://b:2"};
    // The second record differs from the first in its id alone.
    sim::SimBroker c = b;
    c.brokerId = "2";
    const QByteArray body = sim::BrokerList::encodeBody({b, c});

    MRVFetchBrokerDetailMessage whole;
    MRVByteBufReader reader(body.constData(), quint32(body.size()));
    // The third argument is the answer's result code: 0 lets the body be read, and 3 further down
    // refuses it.
    whole.decodeResponse(102, 0, 0, reader);
    QVERIFY(whole.getDecodeResult());
    QCOMPARE(whole.brokers.size(), 2);
    QCOMPARE(whole.brokers.at(0).frontAddresses, b.frontAddresses);
    QCOMPARE(whole.brokers.at(1).commandPort, 8);
    QCOMPARE(whole.toString(), QStringLiteral("MRVFetchBrokerDetailMessage 收到2条broker信息"));

    // Cut inside the second record: the first is kept, the decode fails without throwing.
    MRVFetchBrokerDetailMessage cut;
    // Three bytes short, so the first record is complete and the second breaks off near its end.
    MRVByteBufReader cutReader(body.constData(), quint32(body.size() - 3));
    cut.decodeResponse(102, 0, 0, cutReader);
    QVERIFY(!cut.getDecodeResult());
    QCOMPARE(cut.brokers.size(), 1);

    MRVFetchBrokerDetailMessage refused;
    MRVByteBufReader refusedReader(body.constData(), quint32(body.size()));
    // The body is whole this time, so it is the code 3 alone that keeps the brokers from being
    // read.
    refused.decodeResponse(102, 0, 3, refusedReader);
    QVERIFY(!refused.getDecodeResult());
    QVERIFY(refused.brokers.isEmpty());

    // A count past the 16 bits: read negative (nothing read), or wrapped round to fewer than were
    // sent (records left over). Both are said; a whole list is not.
    QVERIFY(!whole.overCount);
    // The record count is the first two bytes of the body, high byte first. Writing to the copy
    // leaves body itself as it was for the next round.
    const auto withCount = [&body](quint16 count) {
        QByteArray patched = body;
        patched[0] = char(count >> 8);
        patched[1] = char(count & 0xff);
        return patched;
    };
    // The body still holds two records. 0x8000 is -32768 as a signed 16-bit number, so none is
    // read; 1 reads one and leaves one over. Both decodes succeed, so overCount is the only sign
    // that the list is short.
    for (const auto &c : {qMakePair(quint16(0x8000), 0), qMakePair(quint16(1), 1)}) {
        const QByteArray past = withCount(c.first);
        MRVFetchBrokerDetailMessage over;
        MRVByteBufReader overReader(past.constData(), quint32(past.size()));
        over.decodeResponse(102, 0, 0, overReader);
        QVERIFY(over.getDecodeResult());
        QCOMPARE(over.brokers.size(), c.second);
        QVERIFY(over.overCount);
    }

    const QByteArray none = sim::BrokerList::encodeBody({});
    MRVFetchBrokerDetailMessage empty;
    MRVByteBufReader emptyReader(none.constData(), quint32(none.size()));
    empty.decodeResponse(102, 0, 0, emptyReader);
    // A list with no brokers is a valid answer, not a failure.
    QVERIFY(empty.getDecodeResult());
    QVERIFY(empty.brokers.isEmpty());
}

void TestBrokerInfoManager::noTradeServerFailsAtOnce()
{
    useTradeServer(QString(), 0);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!MRVBrokerInfoManager::getInstance()->initBrokerInfo());
    // The bound only has to tell an immediate failure from a wait for a timeout, so it is wide
    // enough for a slow machine.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(log.contains(QStringLiteral("brokerInfo初始化失败,通信结果为1")));
    // An unknown id gives an empty record. No fetch has succeeded yet at this point, as the tests
    // run in the order they are declared.
    QVERIFY(MRVBrokerInfoManager::getInstance()->getBrokerInfo("9999").brokerId.isEmpty());
}

void TestBrokerInfoManager::refusedConnectionFailsAtOnce()
{
    useTradeServer("127.0.0.1", m_sim.tradePort());
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().setFault(sim::Fault::Refuse); });
    QElapsedTimer clock;
    clock.start();
    const bool ok = MRVBrokerInfoManager::getInstance()->initBrokerInfo();
    // Cleared before the checks: a failing QVERIFY leaves the function at once, and the fault
    // would stay on for the tests that follow.
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().clearFault(); });
    QVERIFY(!ok);
    QVERIFY(clock.elapsed() < 5000);
}

void TestBrokerInfoManager::noAnswerFailsWithinConnectorTimeout()
{
    // Shortens the connector's timeout so that the unanswered request fails well inside the bound
    // checked below.
    SettingsStore::setValue(QString::fromLatin1(MRVCommandConnectorBase::timeoutSettingKey), 300);
    useTradeServer("127.0.0.1", m_sim.tradePort());
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().setFault(sim::Fault::NeverAnswer, 102); });
    LogCapture log;
    // The start-up's splash keeps painting while the answer is awaited: this thread's timers fire.
    int ticks = 0;
    QTimer tick;
    // The timer belongs to this thread, so it can tick only if initBrokerInfo lets events run
    // while it waits.
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    QElapsedTimer clock;
    clock.start();
    const bool ok = MRVBrokerInfoManager::getInstance()->initBrokerInfo();
    // Read straight after the call, so that only ticks from the wait are counted.
    const int ticksDuringWait = ticks;
    tick.stop();
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().clearFault(); });
    // The setting is shared, so it is removed before a check can end the test early.
    SettingsStore::remove(QString::fromLatin1(MRVCommandConnectorBase::timeoutSettingKey));
    QVERIFY(!ok);
    QVERIFY(ticksDuringWait > 0);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(log.contains(QStringLiteral("brokerInfo初始化失败,通信结果为1")));
}

void TestBrokerInfoManager::fetchAgainstSimulatedServer()
{
    useTradeServer("127.0.0.1", m_sim.tradePort());
    MRVBrokerInfoManager *bm = MRVBrokerInfoManager::getInstance();
    QVERIFY(bm->initBrokerInfo());

    // The repeated id: the later record wins.
    QCOMPARE(bm->getBrokerInfo("0059").brokerName, QStringLiteral("永澄期货(备)"));
    QCOMPARE(bm->getBrokerInfo("0059").frontAddresses.size(), 2);
    // A lower-case group is stored upper-cased.
    QCOMPARE(bm->getBrokerInfo("6666").defGroup, QStringLiteral("QS"));
    QCOMPARE(bm->getBrokerInfo("6666").counterType, QStringLiteral("QS"));
    QCOMPARE(bm->getBrokerInfo("9999").port, int(m_sim.tradePort()));
    QVERIFY(bm->getBrokerInfo("4321").brokerId.isEmpty());
    // The trailing blank is not trimmed: ids are compared exactly.
    QVERIFY(bm->getBrokerInfo("9999 ").brokerId.isEmpty());

    // Two QS brokers on the same server give one entry, found under the lower-case group too.
    const auto qs = bm->getBrokerServerInfo("qs");
    QCOMPARE(qs.size(), 1);
    QCOMPARE(qs.first().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(qs.first().commandPort, int(m_sim.tradePort()));
    QVERIFY(bm->getBrokerServerInfo("NOPE").isEmpty());

    // A server on another command port adds a second entry.
    m_sim.onPeers([](sim::SimPeers &p) {
        auto brokers = sim::BrokerList::defaultFixture();
        // The copied broker is in the QS group; only its id, name and ports are made different, as
        // the host is the same address.
        sim::SimBroker other = brokers.at(3);
        other.brokerId = "8899";
        other.brokerName = "光野期货";
        other.host = "127.0.0.1";
        other.port = 1;
        other.commandPort = 2;
        brokers << other;
        p.brokerList().setBrokers(brokers);
    });
    QVERIFY(bm->initBrokerInfo());
    // The standard list is put back on the server at once; the manager keeps what it has just
    // fetched for the checks below.
    m_sim.onPeers([](sim::SimPeers &p) { p.brokerList().setBrokers(sim::BrokerList::defaultFixture()); });
    QCOMPARE(bm->getBrokerServerInfo("QS").size(), 2);
    // The added broker is last in the list, and its server is the second entry: entries follow the
    // order of the brokers.
    QCOMPARE(bm->getBrokerServerInfo("QS").at(1).commandPort, 2);
}

void TestBrokerInfoManager::groupedByMasterDataTypesThenInitial()
{
    useTradeServer("127.0.0.1", m_sim.tradePort());
    MRVBrokerInfoManager *bm = MRVBrokerInfoManager::getInstance();
    m_sim.onPeers([](sim::SimPeers &p) {
        auto brokers = sim::BrokerList::defaultFixture();
        sim::SimBroker unknown = brokers.first();
        unknown.brokerId = "5555";
        unknown.brokerName = "未知期货";
        unknown.defGroup = "ZZ";
        brokers << unknown;
        p.brokerList().setBrokers(brokers);
    });
    // Made before the fetch, so that messages from both the fetch and the grouping are caught.
    LogCapture log;
    QVERIFY(bm->initBrokerInfo());
    m_sim.onPeers([](sim::SimPeers &p) { p.brokerList().setBrokers(sim::BrokerList::defaultFixture()); });

    const auto groups = bm->getBrokerInfoByPinYin();
    QStringList seen;
    for (const auto &g : groups) {
        QStringList names;
        for (const auto &e : g.entries)
            names << e.name;
        // One text per group, as type, initial and names, so a single comparison covers order and
        // content.
        seen << g.defGroup + ":" + g.initial + ":" + names.join("/");
    }
    // The types come in master data order, and the initials ascend within each type. The initial
    // is that of the name's pinyin, so 华 goes under H. CUSTOM has no broker here and gives no
    // group, and ZZ is missing.
    const QStringList expected{
        "DEZ:H:华岚期货",  "DEZ:Y:永澄期货(备)", "VAVUDU:Y:银汐期货", "QS:G:国衡期货",
        "QS:Z:中屿期货",   "RH:N:南渡期货",       "JYS:B:宝岑期货",   "JYS:D:东枢期货",
    };
    QCOMPARE(seen, expected);
    QVERIFY(log.contains(QStringLiteral("收到了无法识别的defGroup:ZZ")));
    // Left out of the grouping, still found by id.
    QCOMPARE(bm->getBrokerInfo("5555").brokerName, QStringLiteral("未知期货"));
}

void TestBrokerInfoManager::customBrokersGroupedByLetter()
{
    useTradeServer("127.0.0.1", m_sim.tradePort());
    // The custom brokers below take their port from the fetched list, so the fetch comes first.
    QVERIFY(MRVBrokerInfoManager::getInstance()->initBrokerInfo());
    auto custom = [](qint64 id, const QString &name, const QString &type) {
        MRVHttpCustomBroker b;
        b.id = id;
        b.serverName = name;
        b.brokerId = QStringLiteral("B%1").arg(id);
        b.serverType = type;
        b.tradeAddress = QStringLiteral("10.0.0.1:41205,10.0.0.2:41205");
        return b;
    };
    MRVUserManager *users = MRVUserManager::instance();
    // The six cover a digit, Latin letters in both cases, two names with the same initial, types
    // in lower case and the unknown type ZZ.
    users->setCustomBrokers({custom(1, "华岚自建", "QS"), custom(2, "beta", "dez"), custom(3, "9号柜台", "RH"),
                             custom(4, "Alpha", "qs"), custom(5, "海澄自建", "JYS"), custom(6, "无名", "ZZ")});
    LogCapture log;
    const auto groups = users->getBrokerInfoByPinYin();
    QStringList seen;
    for (const auto &g : groups) {
        QStringList names;
        for (const auto &e : g.entries)
            names << e.name;
        seen << QString(g.initial) + ":" + g.defGroup + ":" + names.join("/");
    }
    // Here the initial leads and the group is CUSTOM whatever the server type was. The digit sorts
    // before the letters, beta goes under B, and the two H names share an entry list in the order
    // they were set. Five of the six brokers appear: the one with type ZZ is left out and logged.
    QCOMPARE(seen, QStringList({"9:CUSTOM:9号柜台", "A:CUSTOM:Alpha", "B:CUSTOM:beta", "H:CUSTOM:华岚自建/海澄自建"}));
    QVERIFY(log.contains(QStringLiteral("无法查找defGroup的信息ZZ")));
    // Index 1 is the group A, whose only entry is Alpha, with id 4.
    const MRVTradeBrokerInfo alpha = groups.at(1).entries.first().brokers.first();
    QVERIFY(alpha.isCustom);
    QCOMPARE(alpha.customBrokerId, qint64(4));
    QCOMPARE(alpha.auxText, QStringLiteral("0"));
    // The port is the simulated server's, not the 41205 in the broker's own addresses, which are
    // kept unsplit in customAddresses.
    QCOMPARE(alpha.port, int(m_sim.tradePort()));
    QCOMPARE(alpha.customAddresses, QStringLiteral("10.0.0.1:41205,10.0.0.2:41205"));
    users->clearCustomBrokers();

    // The rest of the cache: find, update and delete by id.
    users->addCustomBroker(custom(8, "x", "QS"));
    QCOMPARE(users->findCustomBroker(8).brokerId, QStringLiteral("B8"));
    // A miss gives a default record, with id 0 and valid 1, so callers must test the id and not
    // valid.
    QCOMPARE(users->findCustomBroker(9).id, qint64(0));
    QCOMPARE(users->findCustomBroker(9).valid, 1);
    // An unknown id is refused, not added.
    QVERIFY(!users->updateCustomBroker(custom(9, "y", "QS")));
    QVERIFY(users->updateCustomBroker(custom(8, "y", "QS")));
    QCOMPARE(users->findCustomBroker(8).serverName, QStringLiteral("y"));
    // The empty name and type do not matter, as the id alone is matched; the second delete finds
    // nothing and returns false.
    QVERIFY(users->deleteCustomBroker(custom(8, "", "")));
    QVERIFY(!users->deleteCustomBroker(custom(8, "", "")));
}

void TestBrokerInfoManager::theProgramsEndLetsAWaitForTheListGo()
{
    // A server that never answers, and a bound far beyond the test's patience.
    SettingsStore::setValue(QString::fromLatin1(MRVCommandConnectorBase::timeoutSettingKey), 120000);
    useTradeServer("127.0.0.1", m_sim.tradePort());
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().setFault(sim::Fault::NeverAnswer, 102); });
    MRVBrokerInfoManager *manager = MRVBrokerInfoManager::getInstance();
    // Both the connector's timeout and the manager's own wait are set to 120000, so neither can be
    // what ends the wait early.
    manager->setWaitTimes(120000, 10);
    // The program ends while the start-up waits for the list.
    int fetched = 0;
    QTimer end;
    end.setSingleShot(true);
    // Runs inside initBrokerInfo below, whose wait lets this thread's timers fire. It stops the
    // manager's thread while the fetch is still open.
    connect(&end, &QTimer::timeout, [this, &fetched] {
        m_sim.onPeers([&fetched](sim::SimPeers &p) { fetched = p.tradeServer().receivedRequests().size(); });
        MRVBrokerInfoManager::endThreadAtExit();
    });
    end.start(300);
    QElapsedTimer clock;
    clock.start();
    const bool ok = manager->initBrokerInfo();
    const qint64 waited = clock.elapsed();
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().clearFault(); });
    SettingsStore::remove(QString::fromLatin1(MRVCommandConnectorBase::timeoutSettingKey));
    QVERIFY(!ok);
    QVERIFY(fetched > 0);
    // Half of the 120000 set above: a shorter wait means the end of the thread released the call,
    // not a timeout.
    QVERIFY2(waited < 60000, qPrintable(QString::number(waited)));
    // The thread has really ended by the time the call returns, so no later test could fetch.
    QVERIFY(manager->thread()->isFinished());
}

QTEST_GUILESS_MAIN(TestBrokerInfoManager)
#include "tst_brokerinfomanager.moc"
