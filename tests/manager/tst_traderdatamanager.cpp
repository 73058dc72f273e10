/*
 * Drives the shared MRVTraderDataManager through its account methods and by emitting the trader
 * managers' signals, then checks the listener calls, stored lists, Qt signals and log lines that
 * come out. The hub and the managers are singletons, so their state outlives a test: init() drops
 * the stored accounts and registers an emptied recorder, and cleanup() takes it off again. The
 * connections made in initTestCase() have to exist before a signal is emitted. An account's
 * numeric id and the string id in a signal name the same record, so account 1 is addressed as "1".
 * Tests often clear the recorder after their setup, so the expected list holds only the step under
 * test.
 */
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "model/mrvhttpratio.h"
#include "manager/mrvmetatypes.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "userlogrecorder.h"

#include <QSignalSpy>
#include <atomic>
#include <QtTest>

using AccountStatusData = MRVTradePushAccountStatusMessage::AccountStatusData;

// Writes every call as one line, so a test compares the whole sequence at once.
class RecordingListener : public ITraderDataSingleAccountListener
{
public:
    // One entry per callback: the callback's name, the trader id, then enum values as integers and
    // list sizes. "orders 1 2 1" is an orderChanged for trader 1 with change type 2 and one order.
    QStringList calls;
    // Gains one list per orderChanged call, so for a listener added late the first entry is the
    // replay for the first account.
    QList<QList<MRVOrderModel>> orderLists;
    QList<QList<MRVInvestorPositionModel>> positionLists;
    // Overwritten by each accountStatusChanged call, so it holds the list of the latest one only.
    QList<AccountStatusData> lastStatusList;
    MRVOrderModel lastOrder;

    void statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus s) override
    {
        calls << QStringLiteral("status %1 %2").arg(td->id).arg(int(s));
    }
    void accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &f,
                        MRVTraderDataManager::AccountChangeType k) override
    {
        // The number is formatted without trailing zeros, which is why the expected lines say "42"
        // and "-1".
        calls << QStringLiteral("funds %1 %2 %3").arg(td->id).arg(int(k)).arg(f.available);
    }
    void positionChanged(MRVTraderDataManager::TraderData *td, const QList<MRVInvestorPositionModel> &p,
                         MRVTraderDataManager::PositionChangeType k) override
    {
        // Records the size of the list handed over, not of what is stored. Adding one position to
        // a list of three still gives a size of 1.
        calls << QStringLiteral("positions %1 %2 %3").arg(td->id).arg(int(k)).arg(p.size());
        positionLists << p;
    }
    void orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &o,
                      MRVTraderDataManager::OrderChangeType k) override
    {
        calls << QStringLiteral("orders %1 %2 %3").arg(td->id).arg(int(k)).arg(o.size());
        orderLists << o;
    }
    void orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType s, int id, QString text,
                    const MRVOrderModel &o) override
    {
        // The two strings go in with a single arg() call, so a percent sign followed by a digit
        // inside the error text is not taken for the next place marker.
        calls << QStringLiteral("orderError %1 %2 %3 %4 %5").arg(td->id).arg(int(s)).arg(id).arg(text, o.m_orderID);
        lastOrder = o;
    }
    void orderAction(MRVTraderDataManager::TraderData *td, const MRVOrderModel &o) override
    {
        calls << QStringLiteral("orderAction %1 %2").arg(td->id, o.m_orderID);
        lastOrder = o;
    }
    void orderActionError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType s, int id, QString text,
                          const MRVOrderModel &o) override
    {
        calls << QStringLiteral("actionError %1 %2 %3 %4 %5").arg(td->id).arg(int(s)).arg(id).arg(text, o.m_orderID);
    }
    void tradeChanged(MRVTraderDataManager::TraderData *td, const QList<MRVTradeModel> &t,
                      MRVTraderDataManager::TradeChangeType k) override
    {
        calls << QStringLiteral("trades %1 %2 %3").arg(td->id).arg(int(k)).arg(t.size());
    }
    void accountStatusChanged(MRVTraderDataManager::TraderData *td, PushAccountStatusType type, qint64 ts,
                              const QList<AccountStatusData> &list) override
    {
        calls << QStringLiteral("accountStatus %1 %2 %3 %4").arg(td->id).arg(int(type)).arg(ts).arg(list.size());
        lastStatusList = list;
    }
    void settlementInfoReceived(MRVTraderDataManager::TraderData *td, const LOCSettlementInfo &s) override
    {
        calls << QStringLiteral("settlement %1 %2").arg(td->id, s.m_content);
    }
};

// A listener that removes itself on its first call.
class LeavingListener : public ITraderDataSingleAccountListener
{
public:
    // Counts statusChanged calls only; the other callbacks are not overridden here.
    int calls = 0;
    void statusChanged(MRVTraderDataManager::TraderData *, MRVTraderStatus) override
    {
        ++calls;
        // Changes the hub's listener list while the hub is in the middle of calling listeners,
        // which is the situation under test.
        MRVTraderDataManager::getInstance()->removeListener(this);
    }
};

// An empty name becomes "acc" plus the id, so account(2, 2) is named "acc2"; tests rely on that to
// see whether a record was overwritten.
static MRVHttpAccount account(qint64 id, qint8 road, const QString &name = QString())
{
    MRVHttpAccount a;
    a.id = id;
    // In these tests 2 marks a cloud account, 1 a local one, and 0 an account that belongs to
    // neither road.
    a.localRemoteType = road;
    a.accountName = name.isEmpty() ? QStringLiteral("acc%1").arg(id) : name;
    return a;
}

// The status serves as a marker: giving the incoming order another status than the stored one
// shows whether the hub replaced the record or left it alone.
static MRVOrderModel order(const QString &id, int status = 0)
{
    MRVOrderModel o;
    o.m_orderID = id;
    o.m_instrumentCode = "rb2410";
    o.orderStatus = status;
    return o;
}

static MRVTradeModel trade(const QString &id)
{
    MRVTradeModel t;
    t.m_tradeID = id;
    return t;
}

// The hub looks a position up by instrument and direction. The sequence is not part of the match;
// a differing one is only logged, and the volume shows whether the record was replaced.
static MRVInvestorPositionModel position(const QString &instrument, int direction, int sequence, int volume = 1)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = direction;
    p.m_sequence = sequence;
    p.m_position = volume;
    return p;
}

// The text is built from both numbers, for example "k1v2", so a test can tell that an entry was
// replaced as a whole and not just in its value.
static AccountStatusData statusEntry(int kind, int value)
{
    AccountStatusData d;
    d.statusKind = kind;
    d.statusValue = value;
    d.statusText = QStringLiteral("k%1v%2").arg(kind).arg(value);
    return d;
}

static QStringList orderIds(const QList<MRVOrderModel> &orders)
{
    QStringList ids;
    for (const auto &o : orders)
        ids << o.m_orderID;
    return ids;
}

// The date is fixed and only the time of day varies, as the tests use this clock to move in and
// out of the hours in which starting accounts is forbidden.
static MRVQuoteServerStatusModel clockAt(int hour, int minute)
{
    MRVQuoteServerStatusModel m;
    m.year = 2026;
    m.month = 12;
    m.day = 13;
    m.hour = qint8(hour);
    m.minute = qint8(minute);
    return m;
}

// QtTest runs the private slots in the order they are declared, with init() and cleanup() around
// each. A slot with a matching _data function runs once per row, and each row gets its own init()
// and cleanup().
class TestTraderDataManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listenerProtocol();
    void listenerLeavingDuringACallIsNotCalledAgain();
    void accountList();
    void removeAndUpdate();
    void runningAccountsAndSnapshot();
    void snapshotReadWhileTheHubChanges();
    void statusEntries();

    void cloudStatus();
    void cloudOrders();
    void cloudOrderErrorsBySource_data();
    void cloudOrderErrorsBySource();
    void cloudCancelsAndTrades();
    void cloudPositions();
    void cloudAccountStatusMerge();
    void unknownTraderIsLoggedAndIgnored();

    void refusedRatioIsNoRatio();
    void startInitAccountsForbiddenWindow();
    void startInitAccountsLocalRoad();
    void stopAndClearWithoutAccounts();

private:
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    MRVTraderManager *cloud() { return MRVTraderManager::getInstance(); }

    TestWorkspace m_workspace;
    // The hub is given this object's address, so it is a member that lives across init(), the test
    // and cleanup(), not a local of one of them.
    RecordingListener m_listener;
};

void TestTraderDataManager::initTestCase()
{
    // Comes before the connections because a queued signal can only carry argument types that the
    // Qt meta type system knows.
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    hub()->initConnections();
    // The user name given here turns up in the user log lines that startInitAccountsLocalRoad()
    // expects.
    MRVUserManager::instance()->login(7, QStringLiteral("tester"), QStringLiteral("t"), QStringLiteral("r"));
}

void TestTraderDataManager::init()
{
    // Done before the listener is added, so that registering it does not replay accounts left over
    // from the previous test.
    QCOMPARE(hub()->stopAndClearAllAccounts(), 0);
    // Assigning a new value empties the recorded lists as well as the call lines, while the object
    // keeps its address.
    m_listener = RecordingListener();
    QVERIFY(hub()->addListener(&m_listener));
    // Drops whatever the registration itself replayed, so a test starts from an empty record.
    m_listener.calls.clear();
}

void TestTraderDataManager::cleanup()
{
    // Without this the next init() would fail, since adding a listener that is already registered
    // returns false.
    hub()->removeListener(&m_listener);
}

void TestTraderDataManager::listenerProtocol()
{
    hub()->addAccount(account(1, 2));
    hub()->addAccount(account(2, 1));
    // Only account 1 receives data; account 2 stays as created, so the replay below also shows the
    // starting values.
    emit cloud()->signalTraderStatusChanged("1", TraderStatusConfirmed);
    MRVAccountModel funds;
    funds.available = 42;
    emit cloud()->signalTraderAccountChanged("1", funds, true);
    // Given out of alphabetical order on purpose: the replay has to keep the order of the stored
    // list.
    emit cloud()->signalTraderOrderInit("1", {order("o2"), order("o1")});

    RecordingListener late;
    QVERIFY(hub()->addListener(&late));
    // The replay goes kind by kind and, within a kind, account by account. Replayed funds carry
    // change type 2, unlike 0 and 1 for live changes, while replayed lists use type 0 as an init
    // does. Account 2 shows status 0, funds of -1 and empty lists.
    const QStringList expected{
        "status 1 5",      "status 2 0",      "funds 1 2 42",    "funds 2 2 -1",    "positions 1 0 0",
        "positions 2 0 0", "orders 1 0 2",    "orders 2 0 0",    "trades 1 0 0",    "trades 2 0 0",
    };
    QCOMPARE(late.calls, expected);
    QCOMPARE(orderIds(late.orderLists.first()), QStringList({"o2", "o1"}));

    // Twice: refused, nothing replayed.
    late.calls.clear();
    QVERIFY(!hub()->addListener(&late));
    QVERIFY(late.calls.isEmpty());

    // Later changes reach both, in registration order.
    emit cloud()->signalTraderTrade("1", trade("t1"));
    QCOMPARE(m_listener.calls.last(), QStringLiteral("trades 1 1 1"));
    QCOMPARE(late.calls, QStringList({"trades 1 1 1"}));

    // The hub was given a pointer to a local object, so it has to be taken off before the function
    // returns. A second removal finds nothing and returns false.
    QVERIFY(hub()->removeListener(&late));
    QVERIFY(!hub()->removeListener(&late));
    RecordingListener stranger;
    QVERIFY(!hub()->removeListener(&stranger));
}

void TestTraderDataManager::listenerLeavingDuringACallIsNotCalledAgain()
{
    hub()->addAccount(account(1, 2));
    hub()->addAccount(account(2, 2));
    LeavingListener leaving;
    // Registration succeeds even though the listener has already taken itself off during the
    // replay.
    QVERIFY(hub()->addListener(&leaving));
    // Two accounts are stored, so a full replay would make two status calls. One call means the
    // replay stopped for this listener after the first account.
    QCOMPARE(leaving.calls, 1);
    emit cloud()->signalTraderStatusChanged("1", TraderStatusConnecting);
    QCOMPARE(leaving.calls, 1);
    // The listener that stayed still gets the change, so one leaving does not cut off the others.
    QCOMPARE(m_listener.calls, QStringList({"status 1 1"}));
}

void TestTraderDataManager::accountList()
{
    // Counts the hub's own account list signal, which is separate from the listener callbacks.
    QSignalSpy changed(hub(), &MRVTraderDataManager::accountChanged);
    MRVTraderDataManager::TraderData *b = hub()->addAccount(account(2, 2));
    QCOMPARE(changed.count(), 1);
    // The values of a fresh record: not ticked, multiplier 100, and -1 for funds and status time
    // until data arrives.
    QVERIFY(!b->checked);
    QCOMPARE(b->multiplier, 100);
    QCOMPARE(b->funds.available, -1.0);
    QCOMPARE(b->accountStatusTime, qint64(-1));

    // The same id again: the stored record, unchanged, no signal.
    QCOMPARE(hub()->addAccount(account(2, 2, "other")), b);
    // The name "other" of the second call was ignored; changing a stored account takes
    // updateAccount().
    QCOMPARE(b->account.accountName, QStringLiteral("acc2"));
    QCOMPARE(changed.count(), 1);

    LogCapture log;
    MRVHttpRatio ratio;
    ratio.accountId = 1;
    ratio.ratio = 250;
    // Account 2 is stored already and 1 and 3 are new. Only account 1 has a ratio, so its
    // multiplier becomes 250 and account 3 keeps the default of 100.
    const QList<MRVHttpAccount> given{account(1, 2), account(2, 2), account(3, 1)};
    // The result follows the given list, with the existing record in its place. New accounts come
    // out ticked, while the stored one keeps its unticked state.
    const auto result = hub()->addAccountInit(given, {ratio});
    QCOMPARE(result.size(), 3);
    QCOMPARE(result.at(1), b);
    QCOMPARE(result.at(0)->multiplier, 250);
    QCOMPARE(result.at(2)->multiplier, 100);
    QVERIFY(result.at(0)->checked);
    QVERIFY(!b->checked);
    QVERIFY(log.contains(QStringLiteral("在初始化账户一览时出现了已有的账户，ID为2")));
    // The batch raises one signal for both new accounts, taking the count from 1 to 2.
    QCOMPARE(changed.count(), 2);
    // The signal carries the whole account list, not just the two that were added.
    QCOMPARE(changed.last().at(0).value<QList<MRVHttpAccount>>().size(), 3);
    QCOMPARE(changed.last().at(1).toBool(), true);

    // Only stored accounts: nothing emitted.
    hub()->addAccountInit({account(1, 2)}, {});
    QCOMPARE(changed.count(), 2);

    QCOMPARE(hub()->getAllAccounts().size(), 3);
    // The stored order is 2, 1, 3; account 2 is not ticked, which leaves 1 and 3.
    QCOMPARE(hub()->getCheckedTraderDatas(), QList<MRVTraderDataManager::TraderData *>({result.at(0), result.at(2)}));
    QVERIFY(hub()->setAccountChecked(account(2, 2), true));
    QVERIFY(!hub()->setAccountChecked(account(9, 2), true));
    QVERIFY(hub()->setAccountMultiplier(2, 30));
    QCOMPARE(b->multiplier, 30);
    QVERIFY(!hub()->setAccountMultiplier(9, 30));
    QCOMPARE(hub()->findTraderDataByAccountID(3), result.at(2));
    QVERIFY(!hub()->findTraderDataByAccountID(9));
    QVERIFY(!hub()->findTraderDataByID("9"));
    QVERIFY(log.contains(QStringLiteral("无法找到ID为9的TraderData")));
}

void TestTraderDataManager::removeAndUpdate()
{
    hub()->addAccount(account(1, 2));
    hub()->addAccount(account(2, 1));
    hub()->addAccount(account(3, 0));
    // The spies are created after the accounts, so both counts begin at zero.
    QSignalSpy changed(hub(), &MRVTraderDataManager::accountChanged);
    QSignalSpy updated(hub(), &MRVTraderDataManager::accountUpdated);

    // A cloud account without a trader and a local one without a unit are stopped: removed.
    QVERIFY(hub()->removeAccount(account(1, 2)));
    QVERIFY(hub()->removeAccount(account(2, 1)));
    QCOMPARE(changed.count(), 2);
    // Neither road: passed over.
    QVERIFY(!hub()->removeAccount(account(3, 0)));
    // Id 8 was never added: removing it returns false, the same answer as for an account that is
    // passed over.
    QVERIFY(!hub()->removeAccount(account(8, 2)));
    QCOMPARE(hub()->getAllAccounts().size(), 1);

    MRVHttpAccount edited = account(3, 0, "renamed");
    QVERIFY(hub()->updateAccount(edited));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(hub()->findTraderDataByAccountID(3)->account.accountName, QStringLiteral("renamed"));
    QVERIFY(!hub()->updateAccount(account(8, 2)));
    QCOMPARE(updated.count(), 1);
    // Adding, removing and updating accounts is announced by the hub's signals only; none of it
    // reaches a listener.
    QVERIFY(m_listener.calls.isEmpty());
}

void TestTraderDataManager::runningAccountsAndSnapshot()
{
    for (int i = 0; i < 10; ++i)
        hub()->addAccount(account(100 + i, 2));
    // Account 100 gets status 0, account 101 status 1 and so on up to 109, so each status value
    // from 0 to 9 is tried once.
    for (int s = 0; s < 10; ++s)
        emit cloud()->signalTraderStatusChanged(QString::number(100 + s), MRVTraderStatus(s));
    QList<qint64> running;
    for (const auto &a : hub()->getRunningAccounts())
        running << a.id;
    // Only statuses 3 and 5 count as running, hence accounts 103 and 105.
    QCOMPARE(running, QList<qint64>({103, 105}));

    MRVTraderDataManager::AccountSnapshot snap;
    QVERIFY(hub()->getAccountSnapshot(105, &snap));
    QCOMPARE(snap.status, TraderStatusConfirmed);
    QVERIFY(!hub()->getAccountSnapshot(99, &snap));

    // Other threads read the same snapshot.
    QList<MRVHttpAccount> fromThread;
    // The lambda writes to a local by reference; wait() returns only after the thread has ended,
    // so the list is read afterwards and never at the same time.
    QThread *t = QThread::create([&] { fromThread = hub()->getRunningAccounts(); });
    t->start();
    t->wait();
    delete t;
    QCOMPARE(fromThread.size(), 2);
}

void TestTraderDataManager::snapshotReadWhileTheHubChanges()
{
    // Another thread reads while the hub republishes on its own thread: every read sees one whole
    // list, never a list being replaced or an entry being rewritten.
    hub()->addAccount(account(1, 2));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    QThread *reader = QThread::create([&] {
        // The second condition forces at least one pass, even if the main loop finishes before
        // this thread gets going.
        while (!done.load() || reads.load() == 0) {
            for (const auto &s : hub()->getAccountSnapshots()) {
                // Every account here has a string id equal to its number, so a mismatch would mean
                // the entry mixes two records.
                if (QString::number(s.account.id) != s.id)
                    ++torn;
            }
            MRVTraderDataManager::AccountSnapshot snap;
            // Account 1 is never removed or renamed during the run, so any other name counts as a
            // broken read.
            if (hub()->getAccountSnapshot(1, &snap) && snap.account.accountName != QLatin1String("acc1"))
                ++torn;
            hub()->getRunningAccounts();
            ++reads;
        }
    });
    reader->start();
    MRVAccountModel funds;
    for (int i = 0; i < 300; ++i) {
        // Cycles through ids 200 to 206, so the published list grows to eight accounts and shrinks
        // back to one, over and over.
        hub()->addAccount(account(200 + i % 7, 2));
        // Alternates between two different statuses, because a repeated status would not be passed
        // on as a change.
        emit cloud()->signalTraderStatusChanged("1", MRVTraderStatus(i % 2 ? 5 : 3));
        funds.available = i;
        emit cloud()->signalTraderAccountChanged("1", funds, true);
        // After the seventh id all seven are removed again. With 300 rounds the last six, 200 to
        // 205, stay stored until the next init() clears them.
        if (i % 7 == 6) {
            for (int k = 0; k < 7; ++k)
                QVERIFY(hub()->removeAccount(account(200 + k, 2)));
        }
    }
    done.store(true);
    // The thread uses locals of this function, so it has to end before they go away and before the
    // counters are judged.
    reader->wait();
    delete reader;
    QVERIFY(reads.load() > 0);
    QCOMPARE(torn.load(), 0);
}

void TestTraderDataManager::statusEntries()
{
    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    // An arbitrary marker: a getter that finds no entry returns false and has to leave the
    // caller's variable untouched.
    int value = 77;
    QVERIFY(!td->getOpenStatus(&value));
    QCOMPARE(value, 77);
    // The kind 1 entry comes second, and the open status is still found with its value of 2, so
    // the lookup goes by kind and not by position.
    emit cloud()->signalTraderAccountStatus("1", PushAccountStatusType(1), 5, {statusEntry(3, 1), statusEntry(1, 2)});
    // Runs the event loop while waiting, so the check also holds when the signal is delivered
    // later than the emit.
    QTRY_COMPARE(td->accountStatusList.size(), 2);
    QVERIFY(td->getOpenStatus(&value));
    QCOMPARE(value, 2);
    // A null pointer is accepted when the caller only wants to know whether the entry exists.
    QVERIFY(td->getWarnStatus(nullptr));
    QVERIFY(!td->getCloseStatus(&value));
    QCOMPARE(value, 2);
}

void TestTraderDataManager::cloudStatus()
{
    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    emit cloud()->signalTraderStatusChanged("1", TraderStatusConfirmed);
    MRVAccountModel funds;
    funds.available = 10;
    // The flag picks the change type the listener sees: true gives 0 and false gives 1.
    emit cloud()->signalTraderAccountChanged("1", funds, true);
    funds.available = 11;
    emit cloud()->signalTraderAccountChanged("1", funds, false);
    // The init signal takes effect at once, without a turn of the event loop; the later position
    // changes in cloudPositions() need one.
    emit cloud()->signalTraderPositionInit("1", {position("rb2410", 0, 0)});
    emit cloud()->signalTraderOrderInit("1", {order("o1")});
    emit cloud()->signalTraderTradeInit("1", {trade("t1")});
    // A repeated status reaches no listener; 7 keeps the lists, 8 empties them and keeps the funds.
    emit cloud()->signalTraderStatusChanged("1", TraderStatusConfirmed);
    emit cloud()->signalTraderStatusChanged("1", TraderStatusDisconnecting);
    QCOMPARE(td->orders.size(), 1);
    emit cloud()->signalTraderStatusChanged("1", TraderStatusDisconnected);
    QVERIFY(td->positions.isEmpty() && td->orders.isEmpty() && td->trades.isEmpty());
    QCOMPARE(td->funds.available, 11.0);
    // Nothing follows "status 1 8": the lists are emptied without a call of their own, so a
    // listener has to treat status 8 itself as the sign to clear its orders, positions and trades.
    const QStringList expected{"status 1 5",      "funds 1 0 10",   "funds 1 1 11", "positions 1 0 1",
                               "orders 1 0 1",    "trades 1 0 1",   "status 1 7",   "status 1 8"};
    QCOMPARE(m_listener.calls, expected);

    // A second init replaces the list.
    emit cloud()->signalTraderOrderInit("1", {order("a"), order("b")});
    emit cloud()->signalTraderOrderInit("1", {order("c")});
    QCOMPARE(orderIds(td->orders), QStringList({"c"}));
}

void TestTraderDataManager::cloudOrders()
{
    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    emit cloud()->signalTraderOrderInit("1", {order("o1")});
    m_listener.calls.clear();
    LogCapture log;

    // Type 2 adds at the front and type 1 replaces in place. The listener sees other numbers for
    // them: an added order arrives as change type 1, a replaced one as 2.
    emit cloud()->signalTraderOrderUpdate("1", order("o2"), 2);
    emit cloud()->signalTraderOrderUpdate("1", order("o1", 2), 1);
    // Type 2 of a stored id stores a second record at the front.
    emit cloud()->signalTraderOrderUpdate("1", order("o1", 1), 2);
    // Type 1 of an unknown id: logged, no listener.
    emit cloud()->signalTraderOrderUpdate("1", order("zz"), 1);
    emit cloud()->signalTraderOrderUpdate("1", order("o1"), 9);

    // From o1, adding o2 gives o2, o1; the update changes o1 where it stands; adding o1 again
    // gives o1, o2, o1.
    QCOMPARE(orderIds(td->orders), QStringList({"o1", "o2", "o1"}));
    // The older o1 keeps the status 2 from its update, so the later add did not touch it.
    QCOMPARE(td->orders.at(2).orderStatus, 2);
    QCOMPARE(m_listener.calls, QStringList({"orders 1 1 1", "orders 1 2 1", "orders 1 1 1"}));
    QVERIFY(log.contains(QStringLiteral("未能找到对应的ordermodel，ID:1, om:MRVOrderModel m_orderID:zz")));
    QVERIFY(log.contains(QStringLiteral("无法识别的ordermodel更新，ID:1, updateType:9")));
}

void TestTraderDataManager::cloudOrderErrorsBySource_data()
{
    // Every row starts from one stored order, o1 with status 0, and sends an error whose order has
    // status 4. The source number decides what happens to the stored list and which callback is
    // made.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<QStringList>("storedAfter");
    QTest::addColumn<QStringList>("calls");
    // An empty text means the row makes no check on the log.
    QTest::addColumn<QString>("logLine");

    QTest::newRow("exchange, stored") << 1 << "o1" << QStringList({"o1"})
                                      << QStringList({"orderError 1 1 5 bad o1"}) << QString();
    QTest::newRow("exchange, not stored: logged, still reported")
        << 1 << "zz" << QStringList({"o1"}) << QStringList({"orderError 1 1 5 bad zz"})
        << QStringLiteral("在order error回调时无法找到对应的order,orderid=zz");
    // The same unknown order as in the row above, but this source never searches the stored list,
    // so the row expects no log line.
    QTest::newRow("counter: nothing stored") << 2 << "zz" << QStringList({"o1"})
                                             << QStringList({"orderError 1 2 5 bad zz"}) << QString();
    QTest::newRow("exchange check: added at the front")
        << 3 << "zz" << QStringList({"zz", "o1"}) << QStringList({"orderError 1 3 5 bad zz"}) << QString();
    QTest::newRow("cancel refused, stored") << 4 << "o1" << QStringList({"o1"})
                                            << QStringList({"actionError 1 4 5 bad o1"}) << QString();
    // A row kept from an earlier session may ask to cancel an order the list no longer holds.
    QTest::newRow("cancel refused, not stored: still said") << 4 << "zz" << QStringList({"o1"})
                                                            << QStringList({"actionError 1 4 5 bad zz"}) << QString();
    QTest::newRow("unknown source: nothing") << 7 << "o1" << QStringList({"o1"}) << QStringList() << QString();
}

void TestTraderDataManager::cloudOrderErrorsBySource()
{
    QFETCH(int, source);
    QFETCH(QString, orderId);
    QFETCH(QStringList, storedAfter);
    QFETCH(QStringList, calls);
    QFETCH(QString, logLine);

    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    emit cloud()->signalTraderOrderInit("1", {order("o1")});
    m_listener.calls.clear();
    LogCapture log;
    // The 5 and "bad" are the error id and text that reappear in the expected calls, as in
    // "orderError 1 1 5 bad o1".
    emit cloud()->signalTraderOrderError("1", TradeOrderErrorSourceType(source), 5, "bad", order(orderId, 4));
    QCOMPARE(orderIds(td->orders), storedAfter);
    QCOMPARE(m_listener.calls, calls);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));
    // A source-4 refusal leaves the stored order as it was.
    if (source == 4)
        QCOMPARE(td->orders.first().orderStatus, 0);
    // Source 1 replaces the stored order with the one in the error, which takes its status from 0
    // to 4.
    if (source == 1 && orderId == "o1")
        QCOMPARE(td->orders.first().orderStatus, 4);
}

void TestTraderDataManager::cloudCancelsAndTrades()
{
    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    emit cloud()->signalTraderOrderInit("1", {order("o1")});
    emit cloud()->signalTraderTradeInit("1", {trade("t1")});
    m_listener.calls.clear();
    LogCapture log;
    emit cloud()->signalTraderOrderAction("1", order("o1", 3));
    // An unknown order is only logged here and reaches no listener, unlike an order error, which
    // is reported even when the order is not stored.
    emit cloud()->signalTraderOrderAction("1", order("zz", 3));
    emit cloud()->signalTraderTrade("1", trade("t2"));
    // Trades are not checked for duplicates: the same id is stored twice at the front, giving t2,
    // t2, t1, and the listener is called both times.
    emit cloud()->signalTraderTrade("1", trade("t2"));
    QCOMPARE(td->orders.first().orderStatus, 3);
    QCOMPARE(td->trades.size(), 3);
    QCOMPARE(td->trades.first().m_tradeID, QStringLiteral("t2"));
    QCOMPARE(td->trades.last().m_tradeID, QStringLiteral("t1"));
    QCOMPARE(m_listener.calls, QStringList({"orderAction 1 o1", "trades 1 1 1", "trades 1 1 1"}));
    QVERIFY(log.contains(QStringLiteral("在order action回调时无法找到对应的order,orderid=zz")));
}

void TestTraderDataManager::cloudPositions()
{
    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    emit cloud()->signalTraderPositionInit("1", {position("a", 0, 0), position("b", 1, 1)});
    m_listener.calls.clear();
    LogCapture log;
    // Each change is fully handled before the next is sent; without the turn of the event loop the
    // checks after a send would see the old list.
    const auto send = [this](QList<MRVInvestorPositionModel> list, int type) {
        emit cloud()->signalTraderPositionChanged("1", list, type);
        QCoreApplication::processEvents(); // the position signal is queued
    };

    // 1: replaced as a whole, count disagreement logged.
    send({position("a", 0, 0), position("b", 1, 1), position("c", 0, 2)}, 1);
    QCOMPARE(td->positions.size(), 3);
    // Two positions were stored and three arrived; the difference is logged but the new list is
    // still taken.
    QVERIFY(log.contains(QStringLiteral("slotTraderPositionChanged,updateType:1。前后持仓数量不符")));
    // 2: appended even when stored already.
    send({position("a", 0, 3)}, 2);
    // The list is now a, b, c, a, with instrument a held twice on the same side.
    QCOMPARE(td->positions.size(), 4);
    // 3: the first match replaced whole, sequence disagreement logged.
    send({position("a", 0, 9, 5)}, 3);
    // Only the first a takes volume 5 and sequence 9; the one added at the end stays as it was.
    QCOMPARE(td->positions.first().m_position, 5);
    QCOMPARE(td->positions.first().m_sequence, 9);
    QVERIFY(log.contains(QStringLiteral("slotTraderPositionChanged,修改前后的m_sequence不一致")));
    // 3 and 4 for a side that is not held: logged, no listener.
    send({position("b", 0, 1)}, 3);
    // Instrument c is held, but with direction 0, so asking for direction 1 matches nothing.
    send({position("c", 1, 2)}, 4);
    QVERIFY(log.contains(QStringLiteral("slotTraderPositionChanged, update.未能找到对应的现有持仓")));
    QVERIFY(log.contains(QStringLiteral("slotTraderPositionChanged, delete.未能找到对应的现有持仓")));
    // 4: removed.
    send({position("c", 0, 2)}, 4);
    QCOMPARE(td->positions.size(), 3);
    // An empty list and an unknown type change nothing.
    send({}, 3);
    send({position("a", 0, 0)}, 6);
    QVERIFY(log.contains(QStringLiteral("无法识别slotTraderPositionChanged中的updateType，值6")));
    QCOMPARE(td->positions.size(), 3);
    // The listener's change types differ from the update types: 1, 2, 3 and 4 arrive as 4, 1, 2
    // and 3. A full replacement hands over all three positions, the others just the one affected.
    // The misses, the empty list and type 6 add no line.
    QCOMPARE(m_listener.calls, QStringList({"positions 1 4 3", "positions 1 1 1", "positions 1 2 1",
                                            "positions 1 3 1"}));
}

void TestTraderDataManager::cloudAccountStatusMerge()
{
    MRVTraderDataManager::TraderData *td = hub()->addAccount(account(1, 2));
    emit cloud()->signalTraderAccountStatus("1", PushAccountStatusType(1), 10, {statusEntry(1, 0), statusEntry(2, 1)});
    // Type 2 merges by kind: kind 1 is overwritten in its place, kind 2 is kept and kind 3 is
    // appended, which makes three entries out of two and two.
    emit cloud()->signalTraderAccountStatus("1", PushAccountStatusType(2), 20, {statusEntry(1, 2), statusEntry(3, 1)});
    QTRY_COMPARE(m_listener.calls.size(), 2);
    // The listener receives the merged list of three, not the two entries that were sent.
    QCOMPARE(m_listener.calls.last(), QStringLiteral("accountStatus 1 2 20 3"));
    QCOMPARE(td->accountStatusTime, qint64(20));
    QCOMPARE(m_listener.lastStatusList.size(), 3);
    QCOMPARE(m_listener.lastStatusList.at(0).statusValue, 2);
    QCOMPARE(m_listener.lastStatusList.at(0).statusText, QStringLiteral("k1v2"));
    QCOMPARE(m_listener.lastStatusList.at(1).statusKind, 2);
    QCOMPARE(m_listener.lastStatusList.at(2).statusKind, 3);
    // Permissions survive a stop.
    emit cloud()->signalTraderStatusChanged("1", TraderStatusConfirmed);
    emit cloud()->signalTraderStatusChanged("1", TraderStatusDisconnected);
    QCOMPARE(td->accountStatusList.size(), 3);
}

void TestTraderDataManager::unknownTraderIsLoggedAndIgnored()
{
    LogCapture log;
    emit cloud()->signalTraderStatusChanged("404", TraderStatusConfirmed);
    emit cloud()->signalTraderTrade("404", trade("t"));
    // The local road has its own signal and its own log text, so it is checked beside the two
    // cloud signals.
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged("404", TraderStatusConfirmed);
    QVERIFY(log.contains(QStringLiteral("在更新trader状态时出现了错误，ID为404")));
    QVERIFY(log.contains(QStringLiteral("在trade回调时出现了错误，ID:404")));
    QVERIFY(log.contains(QStringLiteral("在更新local tradeunit状态时出现了错误，ID为404")));
    QVERIFY(m_listener.calls.isEmpty());

    // An account dropped (a logout, a removal) still hears from its stopping trader: no error.
    hub()->addAccount(account(7, 1));
    hub()->addAccount(account(8, 2));
    // The two ways of dropping an account are both covered: 7 goes by removeAccount() and 8 by
    // clearing the whole list.
    QVERIFY(hub()->removeAccount(account(7, 1)));
    QCOMPARE(hub()->stopAndClearAllAccounts(), 0);
    m_listener.calls.clear();
    log.clear();
    emit cloud()->signalTraderStatusChanged("8", TraderStatusDisconnected);
    emit LOCTradeProcessManager::getInstance()->signalLOCTraderStatusChanged("7", TraderStatusDisconnected);
    // Both status error lines contain this piece of text, so one filter covers the cloud and the
    // local road; on failure the whole log is printed.
    QVERIFY2(log.lines().filter(QStringLiteral("ID为")).isEmpty(), qPrintable(log.lines().join(QLatin1Char('|'))));
    QVERIFY(m_listener.calls.isEmpty());
}

// A stored ratio the reader refused (0) is a failed read for its account: no lots, not ticked,
// and the log view says so; the other accounts keep theirs.
void TestTraderDataManager::refusedRatioIsNoRatio()
{
    UserLogRecorder userLog;
    MRVHttpRatio refused;
    refused.accountId = 1;
    refused.ratio = 0;
    MRVHttpRatio kept;
    kept.accountId = 2;
    kept.ratio = 150;
    const auto result = hub()->addAccountInit({account(1, 2, "r1"), account(2, 2, "r2")}, {refused, kept});
    QCOMPARE(result.size(), 2);
    // Zero, and not the default of 100 that an account without any stored ratio gets in
    // accountList(): a refused value is kept apart from a missing one.
    QCOMPARE(result.at(0)->multiplier, 0);
    QVERIFY(!result.at(0)->checked);
    QCOMPARE(result.at(1)->multiplier, 150);
    QVERIFY(result.at(1)->checked);
    QTRY_COMPARE(userLog.lines(),
                 QStringList{"3:账户r1保存的倍率无效（须为0.01到100.00），未能读取该账户的倍率，请重新设定"});
}

void TestTraderDataManager::startInitAccountsForbiddenWindow()
{
    QStringList shown;
    // Replaces the way warnings are shown, so the test collects them as "title/text" instead.
    MRVTraderDataManager::setWarningPresenter([&](const QString &t, const QString &x) { shown << t + "/" + x; });
    UserLogRecorder userLog;
    LogCapture log;
    MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clockAt(8, 0));
    // Even an empty list brings up the warning, so the time window is checked before the list is
    // looked at.
    hub()->startInitAccounts({});
    hub()->startInitAccounts({account(1, 1)});
    // The clock lives in a singleton, so it is moved out of the forbidden hours again for the
    // checks below and for the tests that follow.
    MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clockAt(12, 0));
    // The presenter refers to a local list and must not stay installed after this function
    // returns.
    MRVTraderDataManager::setWarningPresenter(nullptr);

    QCOMPARE(shown, QStringList({"无法启动/当前时间段禁止启动账户", "无法启动/当前时间段禁止启动账户"}));
    QTRY_COMPARE(userLog.lines(), QStringList({"1:当前时间段禁止启动账户", "1:当前时间段禁止启动账户"}));
    QVERIFY(!log.contains(QStringLiteral("startTrading开始")));

    // Outside the windows an empty list does nothing at all.
    hub()->startInitAccounts({});
    // That nothing happens cannot be waited for, so the event loop gets a short time in which a
    // late line would show up.
    QTest::qWait(50);
    QCOMPARE(userLog.lines().size(), 2);
    QCOMPARE(shown.size(), 2);
}

void TestTraderDataManager::startInitAccountsLocalRoad()
{
    UserLogRecorder userLog;
    LogCapture log;
    // Without a local engine every local account fails to start; a type-0 account is logged as
    // started but goes to neither road.
    hub()->startInitAccounts({account(1, 1, "L1"), account(2, 1, "L2"), account(3, 0, "Z")});
    // Waits for the number of lines first, so the comparison of their text runs once they have all
    // arrived.
    QTRY_COMPARE(userLog.lines().size(), 4);
    // One start line per account in the given order, then a single line that joins the names of
    // all failures. Z is missing from that one, since an account on neither road is not counted as
    // failed.
    QCOMPARE(userLog.lines(), QStringList({"1:用户tester初始账户启动，启动的账户名为L1",
                                            "1:用户tester初始账户启动，启动的账户名为L2",
                                            "1:用户tester初始账户启动，启动的账户名为Z",
                                            "3:用户tester账户启动失败，失败的账户名为L1,L2"}));
    // The entry is written once for the whole batch, not once per account.
    QCOMPARE(log.count(QStringLiteral("startTrading开始")), 1);
}

void TestTraderDataManager::stopAndClearWithoutAccounts()
{
    QSignalSpy changed(hub(), &MRVTraderDataManager::accountChanged);
    QCOMPARE(hub()->stopAndClearAllAccounts(), 0);
    // The signal is sent even when there was nothing to clear, so receivers cannot take it as
    // proof that the list changed.
    QCOMPARE(changed.count(), 1);
    QVERIFY(changed.first().at(0).value<QList<MRVHttpAccount>>().isEmpty());
    QVERIFY(m_listener.calls.isEmpty());
}

// Runs with a QCoreApplication and no GUI, which is enough for the queued signals and timed waits
// used above.
QTEST_GUILESS_MAIN(TestTraderDataManager)
#include "tst_traderdatamanager.moc"
