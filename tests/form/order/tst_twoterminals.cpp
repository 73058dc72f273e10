// Two terminals of one user trading the same cloud and local account against one set of simulated
// peers. The terminal's state is the process's (trader manager, data hub, local process manager,
// user manager and number sequencer are each one per process), so only one terminal can live in a
// test process: this one is the program's own, whose order window sends and cancels as the user
// does. The other terminal is played by an in-test client speaking the peers' protocols on
// sessions of its own: a long connection logged in at the trade server and a library session
// logged in at the counter front, which send and cancel the other terminal's orders with the
// numbers another run of the program would give them.
#include "custom/mrvmenurunner.h"
#include "custom/mrvmessagebox.h"
#include "form/clickprice/clickpriceorder.h"
#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "db/mrvlocaldbmanager.h"
#include "form/order/orderconfirmdialog.h"
#include "form/order/ordermainform.h"
#include "form/shell/futuresrurezar.h"
#include "form/shell/mrvshellservices.h"
#include "ui_futuresrurezarmain.h"
#include "form/shell/shellmetatypes.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "quote/mrvquotemanager.h"
#include "service/mrvusermanager.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "sim/quotemarket.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "sim/tradewire.h"
#include "support/orderpeerteardown.h"
#include "support/othercountersession.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "ui_orderconfirmdialog.h"
#include "ui_ordermainform.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvstringutil.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2405"); // SHFE, on the quote server's list
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");
const QString localUser = QStringLiteral("880001");
const QString localPassword = QStringLiteral("123456");

// The other terminal's long connection at the trade server: it logs in one account and sends
// orders and cancels on its session; the server answers each request on it.
class OtherCloudTerminal
{
public:
    explicit OtherCloudTerminal(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_buffer += m_socket.readAll();
            while (m_buffer.size() >= 7) {
                const qint32 length = qFromBigEndian<qint32>(m_buffer.constData() + 3);
                if (m_buffer.size() < 7 + length)
                    break;
                m_replies.append(qMakePair(quint8(m_buffer.at(0)), m_buffer.mid(7, length)));
                m_buffer.remove(0, 7 + length);
            }
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // True once the server handed out a session.
    bool login(const QString &account, const QString &password)
    {
        if (!m_socket.waitForConnected(10000))
            return false;
        sim::TradeWireWriter w;
        w.int8(90).string(account).string(password).string(QStringLiteral("9999")).int8(0).string(QString());
        w.int8(0).int8(0).int8(0);
        const QByteArray body = request(sim::tradecmd::login, w.bytes());
        if (body.isNull())
            return false;
        sim::TradeWireReader r(body);
        const qint32 result = r.int32();
        m_session = r.int32();
        return r.ok() && result == 0 && m_session != 0;
    }
    // The server's code for an order; 0 accepted.
    qint32 insert(int custom, double price, int volume)
    {
        sim::TradeWireWriter w;
        w.string(instrument).int8(0).int8(0).int64(qRound64(price * 10000)).int32(volume).int32(custom).int8(0).int8(0);
        return result(request(sim::tradecmd::orderInsert, w.bytes()));
    }
    qint32 cancel(const QString &orderId)
    {
        sim::TradeWireWriter w;
        w.string(orderId);
        return result(request(sim::tradecmd::orderAction, w.bytes()));
    }

private:
    static qint32 result(const QByteArray &body)
    {
        if (body.isNull())
            return -10000;
        sim::TradeWireReader r(body);
        const qint32 code = r.int32();
        return r.ok() ? code : -10001;
    }
    // The body of the request's reply (pushes are not sent to this session while it is the older).
    QByteArray request(quint8 command, const QByteArray &body)
    {
        QByteArray bytes(10, '\0');
        bytes[0] = char(command);
        bytes[1] = 4;
        qToBigEndian<qint32>(m_session, bytes.data() + 2);
        qToBigEndian<qint32>(body.size(), bytes.data() + 6);
        m_socket.write(bytes + body);
        const auto answered = [this, command] {
            for (const auto &reply : qAsConst(m_replies)) {
                if (reply.first == command)
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(answered, 10000))
            return QByteArray();
        for (int i = 0; i < m_replies.size(); ++i) {
            if (m_replies.at(i).first == command)
                return m_replies.takeAt(i).second;
        }
        return QByteArray();
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QPair<quint8, QByteArray>> m_replies;
    qint32 m_session = 0;
};

} // namespace

class TestTwoTerminals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sendsOfBothTerminalsInOneSecond_data();
    void sendsOfBothTerminalsInOneSecond();
    void everyListAfterALogoutALoginOrARestart_data();
    void everyListAfterALogoutALoginOrARestart();
    // Runs last: the login is taken over for good.
    void theOlderTerminalTradesItsCloudAccountsNoMore();

private:
    QString cell(OrderMainForm *w, int row, int column) const;
    void doubleClickRow(OrderMainForm *w, int row);
    int rowOf(OrderMainForm *w, const MRVHttpAccount &a) const;
    // The other terminal's cloud order of the custom number (status -1 when the server has none).
    sim::BookOrder cloudOrder(int custom, int volume);
    // The other terminal's local order: its status at the counter ("" when none).
    QString localStatus(int session, int ref);
    bool localOrderArrived(int session, int ref) { return !localStatus(session, ref).isEmpty(); }
    // What the lists that keep rows show of one account.
    struct Shown
    {
        QStringList orderTab;   // "委托": the order ids of the account's rows, in row order
        QStringList ladder;     // the ladder's record of the account: its order ids
        int positionLots = 0;   // the positions tab: the account's long lots of the instrument
        int orderWindowRows = 0; // the order window: rows of the account
    };
    Shown shown(FuturesRurezar *main, ClickPriceOrder *ladder, OrderMainForm *w, const MRVHttpAccount &a) const;

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    sim::QuoteMarket *m_quoteMarket = nullptr;     // on the peers' thread
    std::unique_ptr<OtherCloudTerminal> m_otherCloud; // logged in before this terminal: the older
    MRVHttpAccount m_cloud = peerAccount(721, 2, QStringLiteral("cloud1"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(821, 1, localUser, localPassword);
    QStringList m_boxes;
    QDateTime m_clockBase;
    int m_case = 0;
};

void TestTwoTerminals::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10); // no price: its orders rest
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        m_quoteMarket = new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        sim::InstrumentTerms rb;
        rb.instrumentId = instrument;
        rb.productId = QStringLiteral("rb");
        rb.multiple = 10;
        accounts->setInstrument(rb);
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        // Far above the quote server's prices: buys rest until a test moves the market.
        accounts->setMarket(instrument, 8000, 100, 8002, 100, 8001);
    });
    // The other terminal's session comes first: this terminal's is the newest and hears the
    // account's reports, the other terminal's orders among them.
    m_otherCloud = std::make_unique<OtherCloudTerminal>(m_sim.tradePort());
    QVERIFY(m_otherCloud->login(m_cloud.accountName, cloudPassword));

    QVERIFY(startBothRoads(m_sim.tradePort()));
    QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1); // the order groups' store
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);
    QTRY_COMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud, m_local}, {});
    hub->startInitAccounts({m_cloud, m_local});
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        hub->setAccountChecked(a, true);
        QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 15000);
    }
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.text;
        return QMessageBox::Ok;
    });
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });
    OrderConfirmDialog::setRunner([](OrderConfirmDialog *d) {
        d->form()->cancelButton->click();
        return d->result();
    });
    // The sends of a case fall in one second of a clock of the test's, a later one for each case.
    m_clockBase = QDateTime::currentDateTime().addSecs(5);
}

void TestTwoTerminals::cleanupTestCase()
{
    MRVCustomNoSequencer::instance()->setClock({});
    m_otherCloud.reset();
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

QString TestTwoTerminals::cell(OrderMainForm *w, int row, int column) const
{
    const QTableWidgetItem *item = w->form()->tblOrder->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

void TestTwoTerminals::doubleClickRow(OrderMainForm *w, int row)
{
    QTableWidget *table = w->form()->tblOrder;
    const QPoint at = table->visualItemRect(table->item(row, 2)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

int TestTwoTerminals::rowOf(OrderMainForm *w, const MRVHttpAccount &a) const
{
    for (int r = 0; r < w->orderRows().size(); ++r) {
        if (w->orderRows().at(r).accountId == QString::number(a.id))
            return r;
    }
    return -1;
}

sim::BookOrder TestTwoTerminals::cloudOrder(int custom, int volume)
{
    sim::BookOrder found;
    found.status = -1;
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const sim::BookOrder &o : m_tradeAccounts->book(m_cloud.accountName)->orders()) {
            if (o.custom == custom && o.volume == volume)
                found = o;
        }
    });
    return found;
}

QString TestTwoTerminals::localStatus(int session, int ref)
{
    for (const counterwire::Message &o : m_counter.book(QStringLiteral("9999"), localUser).orders) {
        if (o.integer("SessionID") == session && o.integer("OrderRef") == ref)
            return QString::fromStdString(o.text("OrderStatus"));
    }
    return QString();
}

// Every order of events of one second in which both terminals send a buy of the same instrument
// to the same cloud and local account: which terminal sends first; whether the other terminal's
// run gave its order this terminal's custom number (its sequence started where ours did: the
// numbers then tell the orders apart no more, the volumes do) or its own; on the local road,
// whose returns the counter lets out first; and whether this terminal cancels its rows before or
// after the other terminal's order fills. Each row ends bound to this terminal's own order.
void TestTwoTerminals::sendsOfBothTerminalsInOneSecond_data()
{
    QTest::addColumn<bool>("otherFirst");
    QTest::addColumn<bool>("sameNumber");
    QTest::addColumn<bool>("otherReturnsFirst");
    QTest::addColumn<bool>("cancelAfterOthersFill");
    for (bool otherFirst : {false, true}) {
        for (bool sameNumber : {true, false}) {
            for (bool otherReturnsFirst : {true, false}) {
                for (bool cancelAfter : {false, true}) {
                    QTest::addRow("%s first, %s number, %s returns first, cancel %s its fill",
                                  otherFirst ? "other" : "own", sameNumber ? "same" : "own",
                                  otherReturnsFirst ? "other's" : "own", cancelAfter ? "after" : "before")
                        << otherFirst << sameNumber << otherReturnsFirst << cancelAfter;
                }
            }
        }
    }
}

void TestTwoTerminals::sendsOfBothTerminalsInOneSecond()
{
    QFETCH(bool, otherFirst);
    QFETCH(bool, sameNumber);
    QFETCH(bool, otherReturnsFirst);
    QFETCH(bool, cancelAfterOthersFill);
    m_boxes.clear();

    // This terminal's next number is known: a second of its own and a start of its sequence.
    const QDateTime at = m_clockBase.addSecs(++m_case);
    MRVCustomNoSequencer *sequencer = MRVCustomNoSequencer::instance();
    sequencer->setClock([at] { return at; });
    const int start = (m_case * 37) % MRVCustomNoSequencer::sequencesPerSecond;
    sequencer->setSequenceStart(start);
    // The send numbers its accounts' orders in turn: the cloud account's first.
    const auto number = [at](int sequence) {
        MRVCustomNoStamp stamp;
        stamp.hour = at.time().hour();
        stamp.minute = at.time().minute();
        stamp.second = at.time().second();
        stamp.dayOfWeek = at.date().dayOfWeek();
        stamp.sequence = sequence % MRVCustomNoSequencer::sequencesPerSecond;
        return stamp.customNo(false);
    };
    const int ownCloudNumber = number(start);
    const int ownLocalNumber = number(start + 1);
    // The other run's sequence starts where ours did, or half a second's numbers away.
    const int otherStart = sameNumber ? start : start + MRVCustomNoSequencer::sequencesPerSecond / 2;
    const int otherCloudNumber = number(otherStart);
    const int otherLocalNumber = number(otherStart + 1);

    auto w = std::make_unique<OrderMainForm>(instrument, nullptr);
    w->showForm();
    w->resize(700, 560);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    const double ownPrice = w->form()->lblBuyPrice->text().toDouble();
    QVERIFY(ownPrice > 0);
    // The other terminal's buy: one lot more where the numbers are the same, so only the volume
    // tells the orders apart; it outbids ours, and the market that fills it leaves ours resting.
    const int otherVolume = sameNumber ? 2 : 1;
    const double otherPrice = ownPrice + 50;

    OtherCounterSession otherLocal(m_counter.port(), QStringLiteral("9999"), localUser, localPassword);
    QVERIFY(otherLocal.login());
    const int otherSession = otherLocal.session();
    m_counter.holdReturns(true);
    auto releaseAll = qScopeGuard([this] {
        m_counter.holdReturns(false);
        while (m_counter.releaseReturn(0)) {
        }
    });

    QCOMPARE(cloudOrder(ownCloudNumber, 1).status, -1);
    const auto otherSends = [&] {
        QCOMPARE(m_otherCloud->insert(otherCloudNumber, otherPrice, otherVolume), 0);
        otherLocal.insert(instrument, otherLocalNumber, '0', '0', otherPrice, otherVolume);
        QTRY_VERIFY_WITH_TIMEOUT(localOrderArrived(otherSession, otherLocalNumber), 10000);
    };
    const auto ownSends = [&] {
        QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
        QCOMPARE(w->orderRows().size(), 2);
        for (const OrderMainForm::ProcessedOrderTableInfo &row : w->orderRows())
            QCOMPARE(row.customNo, row.accountId == QString::number(m_cloud.id) ? ownCloudNumber : ownLocalNumber);
        QTRY_VERIFY_WITH_TIMEOUT(cloudOrder(ownCloudNumber, 1).status >= 0, 10000);
        QVERIFY(localRoadSettled(m_local.id));
    };
    if (otherFirst) {
        otherSends();
        ownSends();
    } else {
        ownSends();
        otherSends();
    }
    if (QTest::currentTestFailed())
        return;
    const int cloudRow = rowOf(w.get(), m_cloud);
    const int localRow = rowOf(w.get(), m_local);
    QVERIFY(cloudRow >= 0 && localRow >= 0);

    // The counter lets the held returns out: all of one session's, then the other's.
    const auto isOthers = [&](int i) { return m_counter.heldReturn(i).integer("SessionID") == otherSession; };
    const auto held = [&](bool others) {
        for (int i = 0; i < m_counter.heldReturnCount(); ++i) {
            if (isOthers(i) == others)
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(held(true) >= 0 && held(false) >= 0, 10000);
    while (m_counter.heldReturnCount() > 0)
        QVERIFY(m_counter.releaseReturn(qMax(0, held(otherReturnsFirst))));
    m_counter.holdReturns(false);
    releaseAll.dismiss();

    const sim::BookOrder ownCloud = cloudOrder(ownCloudNumber, 1);
    const sim::BookOrder otherCloud = cloudOrder(otherCloudNumber, otherVolume);
    QVERIFY(!ownCloud.orderId.isEmpty() && !otherCloud.orderId.isEmpty());
    QVERIFY(ownCloud.orderId != otherCloud.orderId);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), cloudRow, 3), QStringLiteral("未成交"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), localRow, 3), QStringLiteral("未成交"), 10000);
    // The hub heard the other terminal's orders too: this terminal's session is the newest.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const MRVOrderModel &o : hub->findTraderDataByAccountID(m_cloud.id)->orders) {
                if (o.m_orderID == otherCloud.orderId)
                    return true;
            }
            return false;
        }(),
        10000);
    QCOMPARE(w->orderRows().at(cloudRow).order.m_orderID, ownCloud.orderId);
    const QString ownLocalId = w->orderRows().at(localRow).order.m_orderID;
    QVERIFY(!ownLocalId.isEmpty());
    QVERIFY2(w->orderRows().at(localRow).order.isLocal, qPrintable(ownLocalId));
    QCOMPARE(w->orderRows().at(localRow).order.volumn, 1);

    const auto fillOthers = [&] {
        m_sim.onPeers([&](sim::SimPeers &) {
            m_tradeAccounts->setMarket(instrument, otherPrice - 1, 100, otherPrice, 100, otherPrice);
            m_tradeAccounts->flushPushes();
        });
        m_counter.setPrice(instrument, otherPrice);
        QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(otherCloudNumber, otherVolume).status, 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(localStatus(otherSession, otherLocalNumber), QStringLiteral("0"), 10000);
        // The market goes back above every order left.
        m_sim.onPeers([&](sim::SimPeers &) { m_tradeAccounts->setMarket(instrument, 8000, 100, 8002, 100, 8001); });
        m_counter.setPrice(instrument, 8002);
        QVERIFY(localRoadSettled(m_local.id));
    };
    const QString cancelled = MRVStringUtil::getOrderStatusText(3);
    const auto cancelOwn = [&] {
        for (int row : {cloudRow, localRow}) {
            doubleClickRow(w.get(), row);
            QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), row, 3), cancelled, 10000);
        }
    };
    if (cancelAfterOthersFill) {
        fillOthers();
        QCOMPARE(cell(w.get(), cloudRow, 3), QStringLiteral("未成交"));
        QCOMPARE(cell(w.get(), localRow, 3), QStringLiteral("未成交"));
        cancelOwn();
    } else {
        cancelOwn();
        // The other terminal's order still works: this terminal's cancels reached its own only.
        QCOMPARE(cloudOrder(otherCloudNumber, otherVolume).status, 0);
        QCOMPARE(localStatus(otherSession, otherLocalNumber), QStringLiteral("3"));
        fillOthers();
    }
    QCOMPARE(cloudOrder(ownCloudNumber, 1).status, 3);
    QCOMPARE(cloudOrder(otherCloudNumber, otherVolume).status, 2);
    QCOMPARE(localStatus(otherSession, otherLocalNumber), QStringLiteral("0"));
    // Each row stays on this terminal's own order, cancelled, whatever the other's did after.
    QCOMPARE(w->orderRows().at(cloudRow).order.m_orderID, ownCloud.orderId);
    QCOMPARE(w->orderRows().at(localRow).order.m_orderID, ownLocalId);
    QCOMPARE(cell(w.get(), cloudRow, 3), cancelled);
    QCOMPARE(cell(w.get(), localRow, 3), cancelled);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
}

TestTwoTerminals::Shown TestTwoTerminals::shown(FuturesRurezar *main, ClickPriceOrder *ladder, OrderMainForm *w,
                                                const MRVHttpAccount &a) const
{
    Shown s;
    for (const AccountDetailOrder::OrderTableData &row : main->orderTab()->rows()) {
        if (row.accountId == a.id)
            s.orderTab << row.order.m_orderID;
    }
    if (const ClickPriceOrderRecord *r = ladder->accountRecords().findOrderRecord(a.id)) {
        for (const MRVOrderModel &o : r->orders)
            s.ladder << o.m_orderID;
    }
    for (const AccountDetailPosition::PositionTableData &row : main->positionTab()->rows()) {
        if (row.m_instrumentID != instrument || row.m_directionType != 0)
            continue;
        for (const AccountDetailPosition::PositionTableDataAccountItem &item : row.m_accountItems) {
            if (item.m_accountID == a.id)
                s.positionLots += item.m_position;
        }
    }
    if (w)
        s.orderWindowRows = rowOf(w, a) >= 0 ? 1 : 0;
    return s;
}

// The main window's logout, then a login of the same user, of another user (who runs only the
// local account), or a restart (a new main window over the same peers, after the old one ended
// its accounts). Every list that keeps rows shows the accounts of whoever is logged in, rebuilt
// from the peers, each order once and bound to its id; and a row of the order window sent after
// the login cancels its own order only, never the one the previous session left working.
void TestTwoTerminals::everyListAfterALogoutALoginOrARestart_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("the same user's login") << QStringLiteral("same");
    QTest::newRow("another user's login") << QStringLiteral("other");
    QTest::newRow("a restart") << QStringLiteral("restart");
}

void TestTwoTerminals::everyListAfterALogoutALoginOrARestart()
{
    QFETCH(QString, next);
    MRVCustomNoSequencer::instance()->setClock({});
    MRVUserManager *users = MRVUserManager::instance();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const auto started = [this, hub](const QList<MRVHttpAccount> &accounts) {
        for (const MRVHttpAccount &a : accounts) {
            const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
            if (!td || td->status != TraderStatusConfirmed || !td->ordersListed)
                return false;
        }
        return localRoadSettled(m_local.id);
    };
    // The user centre's answer to a login: the user and the accounts it lists, which start, ticked.
    qint64 user = 61;
    QList<MRVHttpAccount> accounts{m_cloud, m_local};
    FuturesRurezar::setLoginDialogRunner([&](UserLoginDialog *) {
        users->login(user, QStringLiteral("u%1").arg(user), QStringLiteral("t%1").arg(user), QStringLiteral("r"));
        users->stopRefreshTimer();
        hub->addAccountInit(accounts, {});
        hub->startInitAccounts(accounts);
        for (const MRVHttpAccount &a : qAsConst(accounts))
            hub->setAccountChecked(a, true);
        users->setLoginType(MultipleAccountLogin);
        users->emitCustomLogin(MultipleAccountLogin);
        return int(QDialog::Accepted);
    });
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.text;
        return box.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    const auto restore = qScopeGuard([this, hub, users] {
        FuturesRurezar::setLoginDialogRunner({});
        MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
            m_boxes << box.text;
            return QMessageBox::Ok;
        });
        users->logout();
        users->setLoginType(NobodyLoggedIn);
        // The fixture's accounts run on for the cases after this one.
        for (const MRVHttpAccount &a : {m_cloud, m_local}) {
            if (!hub->findTraderDataByAccountID(a.id)) {
                hub->addAccountInit({a}, {});
                hub->startInitAccounts({a});
            }
            hub->setAccountChecked(a, true);
        }
        QTest::qWaitFor([this, hub] {
            for (const MRVHttpAccount &a : {m_cloud, m_local}) {
                if (hub->findTraderDataByAccountID(a.id)->status != TraderStatusConfirmed)
                    return false;
            }
            return localRoadSettled(m_local.id);
        }, 15000);
    });
    // The fixture's accounts stop: the main window's login starts them again, as a login does.
    QVERIFY(hub->stopAndClearAllAccounts() >= 0);
    auto main = std::make_unique<FuturesRurezar>();
    main->showLoginDialog();
    QVERIFY(main->isLogin());
    QTRY_VERIFY_WITH_TIMEOUT(started(accounts), 15000);
    // Orders an earlier case left working go first: the fill below is to take this case's only.
    const auto working = [hub, this] {
        QList<QPair<const MRVTraderDataManager::TraderData *, QString>> found;
        for (const MRVHttpAccount &a : {m_cloud, m_local}) {
            const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
            for (const MRVOrderModel &o : td->orders) {
                if (o.m_instrumentCode == instrument && MRVAccountCommands::isCancellable(o, a.id))
                    found.append(qMakePair(td, o.m_orderID));
            }
        }
        return found;
    };
    for (const auto &order : working()) {
        MRVAccountCommands::forRoad(order.first->account.road())
            ->cancelOrder(order.first->id, order.second, nullptr, [](const MRVAccountCommandResult &) {});
    }
    QTRY_VERIFY_WITH_TIMEOUT(working().isEmpty(), 10000);
    QVERIFY(localRoadSettled(m_local.id));
    QPointer<ClickPriceOrder> ladder;
    const auto openLadder = [&] {
        main->clickPriceTabButton()->click();
        QVERIFY(!main->clickPriceOrders().isEmpty());
        ladder = main->clickPriceOrders().last();
        QVERIFY(ladder->setCurrentInstrument(instrument));
    };
    openLadder();
    QVERIFY(ladder);

    // One buy on both accounts fills (a holding), a second rests (a working order).
    auto w = std::make_unique<OrderMainForm>(instrument, nullptr);
    w->showForm();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    const double price = w->form()->lblBuyPrice->text().toDouble();
    QVERIFY(price > 0);
    const Shown cloudBefore = shown(main.get(), ladder, w.get(), m_cloud);
    const Shown localBefore = shown(main.get(), ladder, w.get(), m_local);
    m_sim.onPeers([&](sim::SimPeers &) {
        m_tradeAccounts->setMarket(instrument, price - 1, 100, price, 100, price);
        m_tradeAccounts->flushPushes();
    });
    m_counter.setPrice(instrument, price);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(shown(main.get(), ladder, w.get(), m_cloud).positionLots == cloudBefore.positionLots + 1
                                 && shown(main.get(), ladder, w.get(), m_local).positionLots
                                        == localBefore.positionLots + 1,
                             10000);
    m_sim.onPeers([&](sim::SimPeers &) { m_tradeAccounts->setMarket(instrument, 8000, 100, 8002, 100, 8001); });
    m_counter.setPrice(instrument, 8002);
    QVERIFY(localRoadSettled(m_local.id));
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 4);
    for (int row = 2; row < 4; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), row, 3), QStringLiteral("未成交"), 10000);
    QStringList leftWorking; // the resting orders' ids
    for (int row = 2; row < 4; ++row)
        leftWorking << w->orderRows().at(row).order.m_orderID;
    QVERIFY(!leftWorking.contains(QString()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(main.get(), ladder, w.get(), m_cloud).orderTab.contains(leftWorking.at(0))
                                 || shown(main.get(), ladder, w.get(), m_local).orderTab.contains(leftWorking.at(0)),
                             10000);
    QVERIFY(localRoadSettled(m_local.id));
    // What the lists show before the logout: each order once.
    QHash<qint64, Shown> before;
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const Shown s = shown(main.get(), ladder, w.get(), a);
        QCOMPARE(QSet<QString>(s.orderTab.cbegin(), s.orderTab.cend()).size(), s.orderTab.size());
        QCOMPARE(QSet<QString>(s.ladder.cbegin(), s.ladder.cend()).size(), s.ladder.size());
        QVERIFY(s.orderTab.size() >= 2);
        before.insert(a.id, s);
    }

    if (next == QLatin1String("restart")) {
        // The process ends with its windows and its accounts' sessions; a new one starts over the
        // same peers, from no state of the last run.
        ladder->close();
        QTRY_VERIFY(!ladder);
        w.reset();
        main.reset();
        QVERIFY(MRVShellServices().stopAndClearAllAccounts() >= 0);
        users->logout();
        users->setLoginType(NobodyLoggedIn);
        main = std::make_unique<FuturesRurezar>();
    } else {
        // The main window's logout: nothing of the accounts stays in view.
        main->form()->userLogout->trigger();
        QVERIFY(!main->isLogin());
        QVERIFY(w->orderRows().isEmpty());
        for (const MRVHttpAccount &a : {m_cloud, m_local}) {
            const Shown s = shown(main.get(), ladder, w.get(), a);
            QVERIFY2(s.orderTab.isEmpty() && s.ladder.isEmpty() && s.positionLots == 0, qPrintable(a.accountName));
        }
        if (next == QLatin1String("other")) {
            user = 62;
            accounts = {m_local};
        }
    }
    if (next == QLatin1String("restart"))
        main->showLoginDialog();
    else
        main->form()->userLogin->trigger();
    QVERIFY(main->isLogin());
    QTRY_VERIFY_WITH_TIMEOUT(started(accounts), 15000);
    if (!ladder)
        openLadder();
    QVERIFY(ladder);
    if (!w) { // the new run's order window, opened once logged in
        w = std::make_unique<OrderMainForm>(instrument, nullptr);
        w->showForm();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
        w->form()->fastOrderCheckBox->click();
    }
    QVERIFY(w->orderRows().isEmpty());

    // Each list rebuilt from the peers: the same orders and lots as before, each order once; an
    // account the user does not run shows nothing.
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const bool runs = std::any_of(accounts.cbegin(), accounts.cend(),
                                      [&a](const MRVHttpAccount &x) { return x.id == a.id; });
        const Shown expected = runs ? before.value(a.id) : Shown();
        QTRY_COMPARE_WITH_TIMEOUT(shown(main.get(), ladder, w.get(), a).positionLots, expected.positionLots, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(main.get(), ladder, w.get(), a).orderTab.size(), expected.orderTab.size(),
                                  10000);
        const Shown s = shown(main.get(), ladder, w.get(), a);
        QCOMPARE(QSet<QString>(s.orderTab.cbegin(), s.orderTab.cend()),
                 QSet<QString>(expected.orderTab.cbegin(), expected.orderTab.cend()));
        QCOMPARE(s.orderTab.size(), expected.orderTab.size());
        QCOMPARE(QSet<QString>(s.ladder.cbegin(), s.ladder.cend()),
                 QSet<QString>(expected.ladder.cbegin(), expected.ladder.cend()));
        QCOMPARE(s.ladder.size(), expected.ladder.size());
    }

    // A send after the login: each row bound to its new order, and its cancel reaches that order
    // only; the order the previous session left working rests on.
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), accounts.size());
    for (int row = 0; row < accounts.size(); ++row) {
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), row, 3), QStringLiteral("未成交"), 10000);
        QVERIFY(!leftWorking.contains(w->orderRows().at(row).order.m_orderID));
    }
    QVERIFY(localRoadSettled(m_local.id));
    for (int row = 0; row < accounts.size(); ++row) {
        doubleClickRow(w.get(), row);
        QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), row, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    }
    QVERIFY(localRoadSettled(m_local.id));
    for (const MRVHttpAccount &a : qAsConst(accounts)) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        for (const QString &id : qAsConst(leftWorking)) {
            for (const MRVOrderModel &o : td->orders) {
                if (o.m_orderID == id)
                    QVERIFY2(AccountDetailOrder::isWorking(o, a.id), qPrintable(id));
            }
        }
    }
    main->form()->userLogout->trigger();
    QVERIFY(!main->isLogin());
    if (ladder)
        ladder->close();
    QTRY_VERIFY(!ladder);
    w.reset();
    main.reset();
}

// The other terminal logs in again: its session at the trade server is now the newest, and the
// user centre refuses this terminal's next refresh. This terminal hears its cloud account no more:
// it marks it not live and sends it no order, while the local account trades on; the other
// terminal's orders go through and the hub here learns nothing of them.
void TestTwoTerminals::theOlderTerminalTradesItsCloudAccountsNoMore()
{
    MRVCustomNoSequencer::instance()->setClock({});
    UserPeer centre;
    QVERIFY(centre.start());
    UserPeerLogin login(centre);
    OtherCloudTerminal newer(m_sim.tradePort());
    QVERIFY(newer.login(m_cloud.accountName, cloudPassword));
    QVERIFY(login.takeOver());
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderDataManager::TraderData *cloud = hub->findTraderDataByAccountID(m_cloud.id);
    QVERIFY(!MRVTraderDataManager::isLive(*cloud));
    QVERIFY(MRVTraderDataManager::isLive(*hub->findTraderDataByAccountID(m_local.id)));
    QCOMPARE(MRVTraderDataManager::statusText(*cloud), QStringLiteral("已确认（非实时）"));

    const int heardBefore = cloud->orders.size();
    QCOMPARE(newer.insert(4242, 3000, 3), 0);
    QTRY_VERIFY_WITH_TIMEOUT(cloudOrder(4242, 3).status == 0, 10000);

    auto w = std::make_unique<OrderMainForm>(instrument, nullptr);
    w->showForm();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->click();
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 2);
    const int cloudRow = rowOf(w.get(), m_cloud);
    const int localRow = rowOf(w.get(), m_local);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), cloudRow, 3), MRVTraderDataManager::notLiveRefusal(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), localRow, 3), QStringLiteral("未成交"), 10000);
    QCOMPARE(cloudOrder(w->orderRows().at(cloudRow).customNo, 1).status, -1);
    // The newer terminal's order went to the newer terminal's session alone.
    QCOMPARE(cloud->orders.size(), heardBefore);

    // The local row is cancelled from its row as before; the newer terminal cancels its own.
    doubleClickRow(w.get(), localRow);
    QTRY_COMPARE_WITH_TIMEOUT(cell(w.get(), localRow, 3), MRVStringUtil::getOrderStatusText(3), 10000);
    QCOMPARE(newer.cancel(cloudOrder(4242, 3).orderId), 0);
    QTRY_COMPARE_WITH_TIMEOUT(cloudOrder(4242, 3).status, 3, 10000);
}

QTEST_MAIN(TestTwoTerminals)
#include "tst_twoterminals.moc"
