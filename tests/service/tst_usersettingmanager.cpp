/*
 * Checks what the user setting manager keeps between runs: login fields and flags, remembered
 * passwords, each user's started accounts and the order insert options. Each test starts with a
 * new workspace, an in-memory secret store and an empty option cache, since the manager itself is
 * a singleton that outlives them. Old or damaged data is planted straight through SettingsStore or
 * as a file, and results are read back through the manager, the raw files, the secret store and
 * the user's log. A refused write is produced by pointing the store at a plain file instead of a
 * folder.
 */
#include "service/mrvusersettingmanager.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "manager/userlogrecorder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>

using Option = MRVUserSettingManager::OrderInsertOption;
Q_DECLARE_METATYPE(QList<Option>)

static Option option(const QString &key, const QString &name, int mode, int delay)
{
    Option o;
    o.key = key;
    o.accountName = name;
    o.timingMode = mode;
    o.delaySeconds = delay;
    return o;
}

// Order counts as well as content, because the merge tests also pin down where an option stands in
// the list.
static bool sameOptions(const QList<Option> &a, const QList<Option> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].accountName != b[i].accountName || a[i].timingMode != b[i].timingMode
            || a[i].delaySeconds != b[i].delaySeconds)
            return false;
    }
    return true;
}

// Everything the settings store wrote under the workspace, as raw bytes.
static QByteArray settingsFiles(const TestWorkspace &ws)
{
    QByteArray all;
    // The iteration order is unspecified and unreadable files are passed over, so the result is
    // fit for searching, not for comparing as a whole.
    QDirIterator it(ws.filePath(QStringLiteral("settings")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

class TestUserSettingManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshStoreDefaults();
    void storedIntegersRead_data();
    void storedIntegersRead();
    void rememberedPasswordLivesInTheSecretStoreOnly();
    void withoutSecretStoreOnlyTheNameIsRemembered();
    void tradingPasswordIsNeverKept();
    void perUserValuesAreSeparatedByEncodedName();
    void activeAccountEntries_data();
    void activeAccountEntries();
    void orderInsertOptionsMerge();
    void orderInsertOptionsRoundTrip();
    void damagedOptionEntriesAreSkipped();
    void refusedWritesAreSaidOnceInTheLogView();
    void damagedFileIsKeptBeforeTheFirstWrite();
    void chosenAccountsFollowOnlyTheUsersStartsAndStops();
    void refusedStartsAndStopsAreNotedForTheNextLogin();

private:
    // Shared by all the tests. What it holds in memory is not cleared with the workspace, so a
    // test that begins a user's active accounts also ends them.
    MRVUserSettingManager *m = MRVUserSettingManager::instance();
    TestWorkspace *ws = nullptr;
    // Not owned: the manager holds the store, and this pointer is good until init hands over the
    // next one.
    MemorySecretStore *secrets = nullptr;
};

void TestUserSettingManager::init()
{
    ws = new TestWorkspace;
    auto store = std::make_unique<MemorySecretStore>();
    // Taken before the move, which leaves the unique_ptr empty.
    secrets = store.get();
    m->setSecretStore(std::move(store));
    // Loading replaces the cached options, and this user has none stored, so the options of the
    // previous test are gone. It comes after the new workspace so that it reads from there.
    m->loadUserOrderInsertOption(QStringLiteral("nobody"));
}

void TestUserSettingManager::cleanup()
{
    // Qt Test calls this after a failed test too, so an early return from a QVERIFY does not leave
    // the workspace behind.
    delete ws;
    ws = nullptr;
}

void TestUserSettingManager::freshStoreDefaults()
{
    // Remembering is opt-in: never written means off.
    QVERIFY(!m->isSaveLoginUserPassword());
    QVERIFY(!m->isSaveLoginSingleAccountPassword());
    QVERIFY(!m->isSaveLoginSingleAccountPhone());
    QVERIFY(!m->isWindowStayOnTop());
    QVERIFY(m->getLoginUser().isEmpty());
    QVERIFY(m->getLoginPassword().isEmpty());
    QVERIFY(m->getLoginAccount().isEmpty());
    QVERIFY(m->getLoginSingleAccountBrokerId().isEmpty());
    QVERIFY(m->getLoginPhone().isEmpty());
    QVERIFY(m->getActiveAccounts(QStringLiteral("alice")).isEmpty());
    QVERIFY(m->loadUserOrderInsertOption(QStringLiteral("alice")).isEmpty());

    m->setSaveLoginUserPassword(true);
    m->setWindowStayOnTop(true);
    m->setLoginUser(QStringLiteral("alice"));
    m->setLoginAccount(QStringLiteral("8001"));
    m->setLoginSingleAccountBrokerId(QStringLiteral("9999"));
    QVERIFY(m->isSaveLoginUserPassword());
    QVERIFY(m->isWindowStayOnTop());
    QCOMPARE(m->getLoginUser(), QStringLiteral("alice"));
    QCOMPARE(m->getLoginAccount(), QStringLiteral("8001"));
    QCOMPARE(m->getLoginSingleAccountBrokerId(), QStringLiteral("9999"));
    // Read past the manager to pin the stored form, an integer 1 or 0, which other readers of the
    // key rely on.
    QCOMPARE(SettingsStore::value(QStringLiteral("save_login_user_password")).toInt(), 1);
    m->setSaveLoginUserPassword(false);
    QCOMPARE(SettingsStore::value(QStringLiteral("save_login_user_password")).toInt(), 0);
}

void TestUserSettingManager::storedIntegersRead_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("saveFlag");
    QTest::addColumn<bool>("stayOnTop");
    // The two flags read the same integer differently: the save flag is on for anything but zero,
    // while staying on top needs a value above zero. So -1 gives on and off, and 2 gives on for
    // both.
    QTest::newRow("minus one") << QVariant(-1) << true << false;
    QTest::newRow("two") << QVariant(2) << true << true;
    QTest::newRow("zero") << QVariant(0) << false << false;
    // QVariant turns text that is no number into 0, which reads as off.
    QTest::newRow("not a number") << QVariant(QStringLiteral("yes")) << false << false;
}

void TestUserSettingManager::storedIntegersRead()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, saveFlag);
    QFETCH(bool, stayOnTop);
    // The setters take a bool and could not store -1, 2 or text, so the values go in directly.
    SettingsStore::setValue(QStringLiteral("save_login_user_password"), stored);
    SettingsStore::setValue(QStringLiteral("window_stay_on_top"), stored);
    QCOMPARE(m->isSaveLoginUserPassword(), saveFlag);
    QCOMPARE(m->isWindowStayOnTop(), stayOnTop);
}

void TestUserSettingManager::rememberedPasswordLivesInTheSecretStoreOnly()
{
    // An older version's clear-text value is wiped by the next write.
    SettingsStore::setValue(QStringLiteral("login_password"), QStringLiteral("old-clear-text"));
    const QString password = QStringLiteral("Pa55&wörd");
    m->setSaveLoginUserPassword(true);
    m->setLoginUser(QStringLiteral("alice"));
    QVERIFY(m->setLoginPassword(password));
    QVERIFY(m->setLoginPhonePass(QStringLiteral("phone-secret")));
    QCOMPARE(m->getLoginPassword(), password);
    QCOMPARE(m->getLoginPhonePass(), QStringLiteral("phone-secret"));
    QCOMPARE(secrets->contents().value(QStringLiteral("login_password")), password);

    const QByteArray files = settingsFiles(*ws);
    // Shows that the files were found and hold data; without it the absence checks below would
    // also pass on empty bytes.
    QVERIFY(files.contains("alice"));
    QVERIFY(!files.contains("old-clear-text"));
    // Just the ASCII start of the password is searched for, since the ini format may write ö and &
    // in an escaped form.
    QVERIFY(!files.contains("Pa55"));
    QVERIFY(!files.contains("phone-secret"));
    QVERIFY(!files.contains("login_password"));

    // An empty password forgets the kept one.
    QVERIFY(m->setLoginPassword(QString()));
    // The entry itself must be gone, not merely hold an empty text.
    QVERIFY(!secrets->contents().contains(QStringLiteral("login_password")));
    QVERIFY(m->getLoginPassword().isEmpty());
}

void TestUserSettingManager::withoutSecretStoreOnlyTheNameIsRemembered()
{
    secrets->setAvailable(false);
    LogCapture log;
    UserLogRecorder userLog;
    m->setSaveLoginUserPassword(true);
    m->setLoginUser(QStringLiteral("bob"));
    QVERIFY(!m->setLoginPassword(QStringLiteral("hunter2")));
    QVERIFY(!m->setLoginPhonePass(QStringLiteral("hunter3")));
    QCOMPARE(m->getLoginUser(), QStringLiteral("bob"));
    QVERIFY(m->getLoginPassword().isEmpty());
    // Two passwords were refused above, but the unavailable store is logged once.
    QCOMPARE(log.count(QStringLiteral("系统密钥库不可用")), 1);
    // The box "记住用户名和密码" stays ticked for the name: the status line says the password was not kept.
    QTRY_VERIFY(userLog.contains(QStringLiteral("2:") + MRVUserSettingManager::passwordNotKeptText()));
    // The same holds for the user's own log: one line for both refused passwords.
    QCOMPARE(userLog.lines().filter(MRVUserSettingManager::passwordNotKeptText()).size(), 1);
    const QByteArray files = settingsFiles(*ws);
    QVERIFY(files.contains("bob"));
    // The common start of both passwords, so one search covers the two.
    QVERIFY(!files.contains("hunter"));
}

void TestUserSettingManager::tradingPasswordIsNeverKept()
{
    SettingsStore::setValue(QStringLiteral("login_password_1"), QStringLiteral("legacy"));
    m->setSaveLoginSingleAccountPassword(true);
    m->setLoginAccount(QStringLiteral("8001"));
    m->setLoginPassword1(QStringLiteral("trade-secret"));
    // The getter gives nothing back even though the save flag is on and a password was just set.
    // The checks below make sure it went neither to the secret store nor to the settings files,
    // and that the planted legacy value was wiped.
    QVERIFY(m->getLoginPassword1().isEmpty());
    QVERIFY(secrets->contents().isEmpty());
    const QByteArray files = settingsFiles(*ws);
    QVERIFY(!files.contains("trade-secret"));
    QVERIFY(!files.contains("legacy"));
}

void TestUserSettingManager::perUserValuesAreSeparatedByEncodedName()
{
    // Names that would otherwise nest groups, climb folders or share a key.
    const QStringList users = {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral(".."), QStringLiteral("交易员%1"), QStringLiteral("A")};
    // All users are written before one is read. If two shared a key, the later write would replace
    // the earlier, and the entry, which carries the user's name, would not match.
    for (const QString &user : users)
        m->setActiveAccounts(user, {MRVUserSettingManager::activeAccountEntry(user, 1)});
    for (const QString &user : users)
        QCOMPARE(m->getActiveAccounts(user), QStringList{MRVUserSettingManager::activeAccountEntry(user, 1)});
    // Opened separately from the manager to see the top-level groups as stored: "a/b" must be one
    // flat group, not a group b inside a.
    const QStringList groups = QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsStore::organisation()).childGroups();
    QVERIFY(groups.contains(QStringLiteral("a%2Fb")));
    QVERIFY(groups.contains(QStringLiteral("%2E%2E")));

    // Clearing "a" must leave "a/b" alone, which would fail if one were nested in the other.
    m->setActiveAccounts(QStringLiteral("a"), {});
    QVERIFY(m->getActiveAccounts(QStringLiteral("a")).isEmpty());
    QCOMPARE(m->getActiveAccounts(QStringLiteral("a/b")).size(), 1);
}

void TestUserSettingManager::activeAccountEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("id");
    QTest::newRow("plain") << "8001@12" << true << "8001" << qint64(12);
    // The name may hold an @ itself, so the split is at the last one. The id is 2^53 + 1, which a
    // double cannot hold: a detour through one would give 9007199254740992.
    QTest::newRow("name with @") << "me@firm@9007199254740993" << true << "me@firm" << qint64(9007199254740993LL);
    QTest::newRow("empty name") << "@5" << true << "" << qint64(5);
    QTest::newRow("no @") << "8001" << false << "" << qint64(0);
    QTest::newRow("id not decimal") << "8001@x1" << false << "" << qint64(0);
}

void TestUserSettingManager::activeAccountEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    QFETCH(qint64, id);
    QString gotName;
    qint64 gotId = 0;
    QCOMPARE(MRVUserSettingManager::parseActiveAccountEntry(entry, &gotName, &gotId), ok);
    // On failure the outputs are not looked at, so the name and id in those rows are mere fillers.
    if (!ok)
        return;
    QCOMPARE(gotName, name);
    QCOMPARE(gotId, id);
    // Building the entry from the parsed parts must give the same text back, for example "8001"
    // and 12 give "8001@12".
    QCOMPARE(MRVUserSettingManager::activeAccountEntry(name, id), entry);
}

void TestUserSettingManager::orderInsertOptionsMerge()
{
    m->setUserOrderInsertOption({option("1", "acc1", 0, 0), option("2", "acc2", 1, 5)});
    // An empty list merges nothing; it does not clear the cache.
    m->setUserOrderInsertOption({});
    QVERIFY(sameOptions(m->getUserOrderInsertOptions(), {option("1", "acc1", 0, 0), option("2", "acc2", 1, 5)}));

    {
        LogCapture log;
        // Another name under a cached key: logged once, the name and the timing taken over.
        m->setUserOrderInsertOption({option("2", "renamed", 2, 9)});
        QCOMPARE(log.count(QStringLiteral("原有的orderinsertoption的accountname：acc2与现有的：renamed不匹配！")), 1);
    }
    // Two options of one new key: the second updates what the first appended.
    m->setUserOrderInsertOption({option("3", "acc3", 1, 1), option("3", "acc3", 2, 7)});
    // An update keeps the option's place and a new key goes to the end, hence 1, 2, 3 with the
    // last values given for 2 and 3.
    QVERIFY(sameOptions(m->getUserOrderInsertOptions(),
                        {option("1", "acc1", 0, 0), option("2", "renamed", 2, 9), option("3", "acc3", 2, 7)}));

    QVERIFY(m->removeUserOrderInsertOption("1"));
    QVERIFY(!m->removeUserOrderInsertOption("1"));
    // Keys are compared as text: "02" does not match the cached "2".
    QVERIFY(!m->removeUserOrderInsertOption("02"));
    QVERIFY(sameOptions(m->getUserOrderInsertOptions(), {option("2", "renamed", 2, 9), option("3", "acc3", 2, 7)}));
}

void TestUserSettingManager::orderInsertOptionsRoundTrip()
{
    // A store holding one key twice: the merge and the removal touch only the first.
    SettingsStore::setValue(QStringLiteral("carol/order_insert_options"),
                            QStringList{"7:first:0:0", "7:second:1:1"});
    m->loadUserOrderInsertOption(QStringLiteral("carol"));
    // Both entries have key 7. The first takes mode 2 and delay 3, the second keeps 1 and 1; the
    // removal below then takes the first and leaves the second.
    m->setUserOrderInsertOption({option("7", "first", 2, 3)});
    QVERIFY(sameOptions(m->getUserOrderInsertOptions(), {option("7", "first", 2, 3), option("7", "second", 1, 1)}));
    QVERIFY(m->removeUserOrderInsertOption("7"));
    QVERIFY(sameOptions(m->getUserOrderInsertOptions(), {option("7", "second", 1, 1)}));

    // Names that could break the stored text: colons, which also separate the fields, an empty
    // name, and "%1%2", which would be filled in by a later QString::arg.
    const QList<Option> written = {option("11", "a:b:c", 1, 30), option("12", "期货:账户", 2, 999),
                                   option("13", "", 0, 0), option("14", "%1%2", 1, 2)};
    // Nothing is stored for this user yet, so the load empties the cache and the merge leaves
    // exactly the written options.
    m->loadUserOrderInsertOption(QStringLiteral("carol:x"));
    m->setUserOrderInsertOption(written);
    m->saveUserOrderInsertOption(QStringLiteral("carol:x"));
    // Empties the cache before the reload, so the options compared next must have come from the
    // store.
    m->loadUserOrderInsertOption(QStringLiteral("nobody"));
    QVERIFY(m->getUserOrderInsertOptions().isEmpty());
    QVERIFY(sameOptions(m->loadUserOrderInsertOption(QStringLiteral("carol:x")), written));
    QVERIFY(sameOptions(m->getUserOrderInsertOptions(), written));

    // Saving an empty cache writes an empty list.
    m->loadUserOrderInsertOption(QStringLiteral("nobody"));
    m->saveUserOrderInsertOption(QStringLiteral("carol:x"));
    QVERIFY(m->loadUserOrderInsertOption(QStringLiteral("carol:x")).isEmpty());
}

void TestUserSettingManager::damagedOptionEntriesAreSkipped()
{
    // "1:a:1" has too few fields and the empty text has none, so both are dropped. "2:b:x:y" stays
    // with mode and delay read as 0, and "3::1:4" stays with an empty name.
    SettingsStore::setValue(QStringLiteral("dave/order_insert_options"),
                            QStringList{"1:a:1", "", "2:b:x:y", "3::1:4"});
    QVERIFY(sameOptions(m->loadUserOrderInsertOption(QStringLiteral("dave")),
                        {option("2", "b", 0, 0), option("3", "", 1, 4)}));
}

void TestUserSettingManager::refusedWritesAreSaidOnceInTheLogView()
{
    UserLogRecorder log;
    const QString blocked = ws->filePath(QStringLiteral("blocked"));
    // A plain file under the name the store will use as its folder: no settings file can be
    // created below it, whatever rights the test runs with.
    QFile plain(blocked);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    SettingsStore::useFolder(blocked);
    const QString failure = QStringLiteral("3:设置无法写入%1/FuturesRurezar.ini，本次的更改在重新启动后不会保留").arg(blocked);
    QVERIFY(!m->setActiveAccounts(QStringLiteral("alice"), {QStringLiteral("a@1")}));
    // The getter must not show a value that was never stored; the window flag below is checked for
    // the same reason.
    QVERIFY(m->getActiveAccounts(QStringLiteral("alice")).isEmpty());
    m->setLoginUser(QStringLiteral("bob"));
    m->setWindowStayOnTop(true);
    QVERIFY(!m->isWindowStayOnTop());
    // A write that goes through ends the failure; the next refused one is said again.
    SettingsStore::useFolder(ws->filePath(QStringLiteral("settings")));
    QVERIFY(m->setActiveAccounts(QStringLiteral("alice"), {QStringLiteral("a@1")}));
    SettingsStore::useFolder(blocked);
    m->setLoginUser(QStringLiteral("carol"));
    SettingsStore::useFolder(ws->filePath(QStringLiteral("settings")));
    // Lines arrive in order: once the marker is in, every line before it is.
    MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("marker"));
    QTRY_VERIFY(log.contains(QStringLiteral("1:marker")));
    // Three writes are refused in the first spell and give one line. The write that succeeds ends
    // that spell, and carol's refused name gives the second line.
    QCOMPARE(log.lines().count(failure), 2);
    QCOMPARE(m->getActiveAccounts(QStringLiteral("alice")), QStringList{"a@1"});
}

void TestUserSettingManager::chosenAccountsFollowOnlyTheUsersStartsAndStops()
{
    const QString user = QStringLiteral("alice");
    auto account = [](qint64 id, const QString &name) {
        MRVHttpAccount a;
        a.id = id;
        a.accountName = name;
        return a;
    };
    QVERIFY(m->setActiveAccounts(user, {QStringLiteral("gone@9"), QStringLiteral("a@1")}));
    // Besides returning the stored list, this makes alice the user whose list the add and remove
    // calls below change.
    QCOMPARE(m->beginActiveAccounts(user), (QStringList{"gone@9", "a@1"}));
    // Account a is already listed. It is not doubled but ends up after b, in the order of this
    // call.
    m->addActiveAccounts({account(2, "b"), account(1, "a")});
    QCOMPARE(m->getActiveAccounts(user), (QStringList{"gone@9", "b@2", "a@1"}));
    // The id decides, not the name: "renamed" with id 9 removes "gone@9".
    m->removeActiveAccounts({account(9, "renamed")});
    QCOMPARE(m->getActiveAccounts(user), (QStringList{"b@2", "a@1"}));

    // A refused write keeps the choice in memory; the close's store writes it once the disk takes it.
    const QString blocked = ws->filePath(QStringLiteral("blocked"));
    QFile plain(blocked);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    SettingsStore::useFolder(blocked);
    m->removeActiveAccounts({account(2, "b")});
    QVERIFY(!m->storeActiveAccounts());
    SettingsStore::useFolder(ws->filePath(QStringLiteral("settings")));
    // The store still has the old list, since the removal reached memory alone.
    QCOMPARE(m->getActiveAccounts(user), (QStringList{"b@2", "a@1"}));
    // Writes the list held in memory, so b's removal arrives without being repeated.
    QVERIFY(m->storeActiveAccounts());
    QCOMPARE(m->getActiveAccounts(user), QStringList{"a@1"});

    // Without a user nothing is kept or written.
    m->endActiveAccounts();
    // No user is begun, so this must change neither the list in memory nor alice's stored one.
    m->addActiveAccounts({account(3, "c")});
    QVERIFY(m->activeAccounts().isEmpty());
    QCOMPARE(m->getActiveAccounts(user), QStringList{"a@1"});
}

void TestUserSettingManager::damagedFileIsKeptBeforeTheFirstWrite()
{
    // A file Qt cannot parse (a section never closed, as a cut-off write leaves it): the first change
    // would rewrite it from what little Qt read. It is kept aside first, once, and the user told.
    UserLogRecorder log;
    const QString file = SettingsStore::fileName();
    // The folder may not exist yet in a new workspace, and QFile does not create folders.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    const QByteArray damaged = "[General\nlogin_user=alice\n[risk]\nkeep=1\n";
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(damaged);
    out.close();
    // Lists the folder anew at each call, so the count after the second change is a real one.
    const auto copies = [&file] {
        return QDir(QFileInfo(file).path()).entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")});
    };
    m->setLoginUser(QStringLiteral("bob"));
    QCOMPARE(copies().size(), 1);
    QFile copy(QFileInfo(file).path() + QLatin1Char('/') + copies().first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, including the section Qt could not read, so that its
    // settings can still be recovered by hand.
    QCOMPARE(copy.readAll(), damaged);
    QTRY_VERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("3:设置文件")) && line.contains(QStringLiteral("无法读取，已另存为"));
    }));
    m->setLoginUser(QStringLiteral("carol"));
    QCOMPARE(copies().size(), 1);
}

void TestUserSettingManager::refusedStartsAndStopsAreNotedForTheNextLogin()
{
    const QString user = QStringLiteral("alice");
    const auto account = [](qint64 id, const QString &name) {
        MRVHttpAccount a;
        a.id = id;
        a.accountName = name;
        return a;
    };
    const QString settings = ws->filePath(QStringLiteral("settings"));
    const QString full = ws->filePath(QStringLiteral("full"));
    // This plain file plays the part of the full disk, as no settings file can be written below
    // it.
    QFile plain(full);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(m->setActiveAccounts(user, {QStringLiteral("a@1"), QStringLiteral("b@2")}));
    // The login has to happen while the settings folder still takes writes, because the note for
    // refused changes is set up there at this point.
    QCOMPARE(m->beginActiveAccounts(user), (QStringList{"a@1", "b@2"}));
    QVERIFY(m->unsavedChoices().isEmpty());

    // The store's disk fills after the login: b's stop and c's start are refused, and noted.
    SettingsStore::useFolder(full);
    m->removeActiveAccounts({account(2, "b")});
    m->addActiveAccounts({account(3, "c")});
    QVERIFY(!m->storeActiveAccounts());
    // The store refused the list, yet the changes are kept in the note beside the settings, out of
    // reach of the blocked folder.
    QVERIFY(m->unsavedChoicesNoted());
    m->endActiveAccounts();

    // The next login finds the old list in the store: b is not started, c is, and both are named.
    SettingsStore::useFolder(settings);
    QCOMPARE(m->getActiveAccounts(user), (QStringList{"a@1", "b@2"}));
    // The stored list a, b is corrected by the note: b was stopped and falls out, c was started
    // and is appended, which gives a, c.
    QCOMPARE(m->beginActiveAccounts(user), (QStringList{"a@1", "c@3"}));
    QCOMPARE(m->unsavedChoices().stopped, QStringList{"b@2"});
    QCOMPARE(m->unsavedChoices().started, QStringList{"c@3"});
    // Stored at once: a later login finds nothing noted.
    QCOMPARE(m->getActiveAccounts(user), (QStringList{"a@1", "c@3"}));
    m->endActiveAccounts();
    // Now the list comes from the store alone, and the empty choices below show that the note was
    // used up.
    QCOMPARE(m->beginActiveAccounts(user), (QStringList{"a@1", "c@3"}));
    QVERIFY(m->unsavedChoices().isEmpty());
    m->endActiveAccounts();

    // Without room for the note at the login, a refused store is not noted, and says so.
    const QString note = settings + QLatin1Char('/') + MRVUserSettingManager::unsavedChoicesFileName();
    // The note file exists after a login even with nothing left in it, so the removal must
    // succeed.
    QVERIFY(QFile::remove(note));
    // A folder under the note's name keeps the file from being opened at the next login.
    QVERIFY(QDir().mkpath(note));
    m->beginActiveAccounts(user);
    SettingsStore::useFolder(full);
    m->removeActiveAccounts({account(1, "a")});
    QVERIFY(!m->unsavedChoicesNoted());
    // Puts the store back on a usable folder before the user's list is ended.
    SettingsStore::useFolder(settings);
    m->endActiveAccounts();
}

// No window is needed, but the application object is: the QTRY checks turn its event loop while
// they wait for log lines.
QTEST_GUILESS_MAIN(TestUserSettingManager)
#include "tst_usersettingmanager.moc"
