/*
 * Checks the in-memory stores for master data, user login and relay servers, and the cleaning of
 * temporary file names. Each test fills a shared instance, reads it back and compares order,
 * defaults and matching rules. The master data is emptied before every test; the other stores are
 * not, so their tests set or reset the state they need.
 */
#include "service/mrvmasterdatamanager.h"
#include "service/mrvrelayservermanager.h"
#include "service/mrvtemporaryfilemanager.h"
#include "service/mrvusermanager.h"

#include <QtTest>

static MRVHttpMaster master(const QString &value1, const QString &value2 = QString())
{
    MRVHttpMaster m;
    m.value1 = value1;
    m.value2 = value2;
    return m;
}

class TestMasterDataManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and before each row of a table-driven one.
    void init() { MRVMasterDataManager::instance()->clear(); }
    void noTradeServer();
    void chosenTradeServerStaysForTheRun();
    void listsAppendInOrder();
    void userLoginState();
    void typeTestsCompareUpperCase();
    void relayLookUpTakesTheFirstMatch();
    void temporaryNamesStayInTheFolder_data();
    void temporaryNamesStayInTheFolder();
};

void TestMasterDataManager::noTradeServer()
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->addTradeServers({});
    // An empty list leaves no server chosen: the index is -1, and reading the server still works
    // and gives an empty host with port 0.
    QCOMPARE(md->getTradeServerIndex(), -1);
    QVERIFY(md->getTradeServer().host.isEmpty());
    QCOMPARE(md->getTradeServer().port, 0);
}

void TestMasterDataManager::chosenTradeServerStaysForTheRun()
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->addTradeServers({master("a", "8080"), master("b", "abc"), master("c", "9")});
    const int index = md->getTradeServerIndex();
    // Any of the three may be chosen, so the test fixes only the range and then follows the
    // choice.
    QVERIFY(index >= 0 && index < 3);
    const auto chosen = md->getTradeServer();
    // Repeated reads must not choose again, or one run could talk to several servers.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(md->getTradeServer().host, chosen.host);
    // The map covers each possible choice. The text "abc" is not a number and gives port 0, and
    // that server can still be chosen.
    const QMap<QString, int> ports{{"a", 8080}, {"b", 0}, {"c", 9}};
    QCOMPARE(chosen.port, ports.value(chosen.host));
}

void TestMasterDataManager::listsAppendInOrder()
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->addCtpServerTypes({master("QS", "量"), master("CUSTOM", "自定义")});
    // A second call adds to the list, so RH lands at index 2 behind the first two.
    md->addCtpServerTypes({master("RH", "融")});
    // Entries are kept as given: QS and qs both stay, neither merged nor changed in case.
    md->addAuthCtpServerTypes({master("QS"), master("qs")});
    md->addRelayCtpServerTypes({master("RH")});
    md->addRiskCategories({master("1", "开仓")});
    QCOMPARE(md->getCtpServerTypes().size(), 3);
    QCOMPARE(md->getCtpServerTypes().at(2).code, QStringLiteral("RH"));
    QCOMPARE(md->getCtpServerTypes().at(1).name, QStringLiteral("自定义"));
    QCOMPARE(md->getAuthCtpServerTypes(), QStringList({"QS", "qs"}));
    QCOMPARE(md->getRelayCtpServerTypes(), QStringList({"RH"}));
    QCOMPARE(md->getRiskCategories().first().name, QStringLiteral("开仓"));
}

void TestMasterDataManager::userLoginState()
{
    MRVUserManager *users = MRVUserManager::instance();
    // The shared user manager may hold a login from elsewhere, so the test starts by ending it.
    users->logout();
    QVERIFY(!users->isLoggedIn());
    QCOMPARE(users->getUserId(), qint64(-1));
    QCOMPARE(users->getLoginType(), int(NobodyLoggedIn));
    QVERIFY(users->login(12, "zhang", "tok", "ref"));
    QVERIFY(users->isLoggedIn());
    QCOMPARE(users->getUserName(), QStringLiteral("zhang"));
    QCOMPARE(users->getToken(), QStringLiteral("tok"));
    users->logout();
    QVERIFY(!users->isLoggedIn());
    QVERIFY(users->getUserName().isEmpty());
}

void TestMasterDataManager::typeTestsCompareUpperCase()
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->addAuthCtpServerTypes({master("QS")});
    // Kept in lower case on purpose. The value asked for is turned to upper case and the entry is
    // not, so RH is compared with rh and fails.
    md->addRelayCtpServerTypes({master("rh")});
    QVERIFY(md->isAuthCtpServerType(QStringLiteral("qs")));
    QVERIFY(md->isAuthCtpServerType(QStringLiteral("QS")));
    QVERIFY(!md->isAuthCtpServerType(QStringLiteral("RH")));
    // An entry kept in lower case never matches.
    QVERIFY(!md->isRelayCtpServerType(QStringLiteral("rh")));
}

void TestMasterDataManager::relayLookUpTakesTheFirstMatch()
{
    MRVRelayServerManager *relays = MRVRelayServerManager::instance();
    // Both servers have id 4, so the answer depends on their order in the list.
    MRVHttpRelayServer a{4, 7, 1, QStringLiteral("first"), QStringLiteral("a:1")};
    MRVHttpRelayServer b{4, 8, 2, QStringLiteral("second"), QStringLiteral("b:1")};
    relays->setRelayServers({a, b});
    bool found = false;
    QCOMPARE(relays->getRelayServer(4, &found).serverName, QStringLiteral("first"));
    QVERIFY(found);
    // The found flag is optional; null is accepted.
    QCOMPARE(relays->getRelayServer(4, nullptr).serverAddress, QStringLiteral("a:1"));
    // found is still true from the first look-up, so the check below shows that a miss writes
    // false to it.
    const MRVHttpRelayServer none = relays->getRelayServer(9, &found);
    QVERIFY(!found);
    QCOMPARE(none.id, qint64(0));
    QVERIFY(none.serverName.isEmpty());
    QCOMPARE(relays->getRelayServers().size(), 2);
    relays->clear();
    QVERIFY(relays->getRelayServers().isEmpty());
}

void TestMasterDataManager::temporaryNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "banner1.png" << "banner1.png";
    QTest::newRow("chinese") << "广告.jpg" << "广告.jpg";
    // Each pair of dots and each separator becomes one underscore: two pairs and two slashes give
    // four in front, and the slash after etc gives the last.
    QTest::newRow("parent folder") << "../../etc/passwd" << "____etc_passwd";
    // Backslashes and the colon are replaced as well, while the single dot before png stays.
    QTest::newRow("windows path") << "..\\x\\c:y.png" << "__x_c_y.png";
    QTest::newRow("only dots") << ".." << "_";
    // An empty name becomes an underscore, so the path still names a file and not the folder.
    QTest::newRow("empty") << "" << "_";
}

void TestMasterDataManager::temporaryNamesStayInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(MRVTemporaryFileManager::safeFileName(name), safe);
    const QString path = MRVTemporaryFileManager::instance()->filePath(name);
    // The last part of the path is the whole safe name, so no separator is left in it.
    QCOMPARE(QFileInfo(path).fileName(), safe);
    // The folder is compared with that of a harmless name, so the test need not know where it
    // lies.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(MRVTemporaryFileManager::instance()->filePath("x")).absolutePath());
}

QTEST_GUILESS_MAIN(TestMasterDataManager)
#include "tst_masterdatamanager.moc"
