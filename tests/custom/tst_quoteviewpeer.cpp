// The futures quote views against the simulated quote server: visible-row subscriptions, header
// snapshots, the category tree over the six-exchange fixture, the option quote list, and screenshots
// of live rows.
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "custom/quoteview/mrvquotefavourites.h"
#include "custom/quoteview/mrvvisiblerowsubscription.h"
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "sim/quotemessages.h"
#include "custom/mrvmessagebox.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/marketfixture.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "util/mrvstartupvalues.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMutex>
#include <functional>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace sim;

namespace {

struct Favourites : MRVQuoteFavourites
{
    QList<QPair<QString, int>> list;
    bool containsUserInstrument(const QString &id) const override
    {
        for (const auto &f : list)
            if (f.first == id)
                return true;
        return false;
    }
    bool addUserInstrument(const QString &id, int group) override
    {
        if (containsUserInstrument(id))
            return false;
        list << qMakePair(id, group);
        return true;
    }
    bool removeUserInstrument(const QString &id) override
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).first == id) {
                list.removeAt(i);
                return true;
            }
        }
        return false;
    }
    QList<QPair<QString, int>> getUserInstruments() const override { return list; }
};

// The main window's quote area: the tree on the left, the quote stack on the right.
struct QuoteArea
{
    QWidget window;
    QTreeWidget *tree = new QTreeWidget;
    QStackedWidget *stack = new QStackedWidget;
    QWidget *futuresPage = new QWidget;
    QWidget *optionPage = new QWidget;
    std::unique_ptr<MRVQuoteCategoryTree> area;

    QuoteArea()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(tree, 1);
        layout->addWidget(stack, 5);
        stack->addWidget(futuresPage);
        stack->addWidget(optionPage);
        window.resize(1280, 640);
        area = std::make_unique<MRVQuoteCategoryTree>(tree, stack, futuresPage, optionPage);
        area->setupQuoteArea();
    }
    QTreeWidgetItem *futures() const { return tree->topLevelItem(0); }
    QTreeWidgetItem *options() const { return tree->topLevelItem(1); }
    MRVInstrumentListMainView *table() const { return area->instrumentListView()->mainView; }
    MRVOptionInstrumentListMainView *optionTable() const { return area->optionListView()->mainView; }
    void click(QTreeWidgetItem *item) { emit tree->itemClicked(item, 0); }
};

QStringList ids(const QList<MRVInstrumentModel> &list)
{
    QStringList out;
    for (const MRVInstrumentModel &m : list)
        out << m.m_instrumentID;
    return out;
}

// Runs `act` once, just before the first queued call that reaches the watched objects while `due`
// holds: the window between a status change on the quote thread and its queued handler.
class BeforeQueuedCall : public QObject
{
public:
    BeforeQueuedCall(const QList<QObject *> &watched, std::function<bool()> due, std::function<void()> act)
        : m_due(std::move(due))
        , m_act(std::move(act))
    {
        for (QObject *o : watched)
            o->installEventFilter(this);
    }
    bool done = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!done && event->type() == QEvent::MetaCall && m_due()) {
            done = true;
            m_act();
        }
        return false;
    }

private:
    std::function<bool()> m_due;
    std::function<void()> m_act;
};

} // namespace

class TestQuoteViewPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void subscriptionsFollowVisibleRows();
    void failedSubscriptionsDoNotCount();
    void resubscriptionAfterARecomputeCountsOnce();
    void oneRequestChainAtATime();
    void aProductAfterTheMainTabSubscribesItsOwnRows();
    void optionSubscriptionsFollowVisibleRows();
    void optionPageScreenshot();
    void headerPressSortsBySnapshot();
    void snapshotFailures();
    void categoryTree();
    void optionProductsListTheirOptions();
    void locateInstrument();
    void favouritesCategories();
    void screenshotWithLiveRows();

private:
    QStringList serverSubscriptions() const;
    int requests(quint8 command) const;
    QList<MRVInstrumentModel> exchange(const QString &id) const
    {
        return MRVQuoteInstrumentManager::getInstance()->getInstrumentModelsOfExchange(id);
    }
    // A container with room for exactly 20 rows.
    std::unique_ptr<MRVInstrumentListView> container(const QList<MRVInstrumentModel> &list) const
    {
        auto view = std::make_unique<MRVInstrumentListView>();
        view->resize(900, 26 + 27 + 20 * 26);
        view->setInstrumentList(list, 0, false);
        return view;
    }
    // No request chain of the table's is in flight: what it does next goes out at once.
    static bool idle(const MRVQuoteTableView *table)
    {
        const auto *subscription = table->findChild<MRVVisibleRowSubscription *>();
        return subscription && !subscription->isBusy();
    }
    QStringList visible(const MRVQuoteTableView *table) const
    {
        QStringList ids = table->displayedInstrumentIds().mid(table->firstRow(), table->pageRowCount());
        ids.sort();
        return ids;
    }
    // The regist requests the server received since `from`, as (level, ids).
    QList<QuoteRegistRequest> registsSince(int from) const
    {
        QList<QuoteRegistRequest> out;
        int n = 0;
        for (const RequestFrame &r : m_peers->quoteServer().receivedRequests()) {
            if (r.commandId != QuoteCommand::Regist || n++ < from)
                continue;
            QuoteRegistRequest request;
            if (decodeQuoteRegist(r.body, request))
                out << request;
        }
        return out;
    }
    QList<MRVOptionInstrumentModel> optionsOf(const QString &exchange) const
    {
        return MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange(exchange);
    }

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<SimPeers> m_peers;
    std::unique_ptr<QuoteMarket> m_market;
    MRVQuoteManager *m_manager = nullptr;
};

void TestQuoteViewPeer::initTestCase()
{
    m_workspace = std::make_unique<TestWorkspace>();
    m_peers = std::make_unique<SimPeers>();
    QVERIFY(m_peers->start());
    m_market = std::make_unique<QuoteMarket>(m_peers->quote());
    // No case waits for the command time-out; a loaded machine answers late.
    m_manager = startProgramQuotes(m_peers->ports().quote, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isInitFinished(), 10000);
    // The server's snapshot: last price falls along the list, so ascending reverses it.
    m_peers->quote().setSnapshotHandler([](const QStringList &requested, bool, const QuoteRequestContext &) {
        QList<SnapshotRecord> records;
        for (int i = 0; i < requested.size(); ++i) {
            SnapshotRecord r;
            r.instrumentCode = requested.at(i);
            r.lastPrice = float(1000 - i);
            r.preSettlementPrice = 500;
            records << r;
        }
        return records;
    });
    QVERIFY(exchange(QStringLiteral("SHFE")).size() > 20);
}

void TestQuoteViewPeer::cleanupTestCase()
{
    QVERIFY(stopProgramQuotes());
}

QStringList TestQuoteViewPeer::serverSubscriptions() const
{
    return quoteServerSubscriptions(*m_peers, m_manager->getSessionId());
}

int TestQuoteViewPeer::requests(quint8 command) const
{
    return quoteServerRequests(*m_peers, command);
}

void TestQuoteViewPeer::subscriptionsFollowVisibleRows()
{
    auto view = container(exchange(QStringLiteral("SHFE")));
    MRVInstrumentListMainView *table = view->mainView;
    QStringList shown = visible(table);
    QCOMPARE(shown.size(), 20);
    shown.sort();
    QTRY_COMPARE(serverSubscriptions(), shown);
    QCOMPARE(table->registeredInstruments().size(), 20);

    // A scroll by three rows: one dual call, a cancel and a subscription at the server.
    int before = requests(QuoteCommand::Regist);
    table->mouseWheel(-15);
    QCOMPARE(table->firstRow(), 3);
    shown = visible(table);
    shown.sort();
    QTRY_COMPARE(serverSubscriptions(), shown);
    QTRY_COMPARE(requests(QuoteCommand::Regist), before + 2);

    // The same rows again: no traffic.
    before = requests(QuoteCommand::Regist);
    table->calculateRowDisplayData();
    QTest::qWait(100);
    QCOMPARE(requests(QuoteCommand::Regist), before);

    // An empty list: one cancel.
    view->clearInstrumentList();
    QTRY_COMPARE(serverSubscriptions(), QStringList());
    QCOMPARE(requests(QuoteCommand::Regist), before + 1);

    // A reconnect: the visible rows are subscribed again in the new session.
    view->setInstrumentList(exchange(QStringLiteral("DCE")), 0, false);
    shown = visible(table);
    shown.sort();
    QTRY_COMPARE(serverSubscriptions(), shown);
    const qint32 session = m_manager->getSessionId();
    QCOMPARE(m_market->dropLongConnections(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->getSessionId() != session
                                 && m_manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected,
                             5000);
    QTRY_COMPARE_WITH_TIMEOUT(serverSubscriptions(), shown, 15000);
    QTRY_VERIFY(m_manager->isInitFinished());

    // The table gives its subscriptions back when it goes.
    view.reset();
    QTRY_COMPARE(serverSubscriptions(), QStringList());
}

void TestQuoteViewPeer::failedSubscriptionsDoNotCount()
{
    auto view = container(exchange(QStringLiteral("SHFE")));
    MRVInstrumentListMainView *table = view->mainView;
    QTRY_COMPARE(serverSubscriptions().size(), 20);
    QTRY_VERIFY(idle(table));
    m_market->setCommandError(QuoteCommand::Regist, 5);
    int before = requests(QuoteCommand::Regist);
    table->mouseWheel(-15);
    const QStringList came = table->displayedInstrumentIds().mid(table->firstRow() + 17, 3);
    QTRY_VERIFY(!table->registeredInstruments().contains(came.first()));
    QCOMPARE(table->registeredInstruments().size(), 17);
    // The cancel and the subscription of the scroll, and the count given back for the failure.
    QTRY_COMPARE(requests(QuoteCommand::Regist), before + 3);
    m_market->clearFaults();
    // The next change of the visible rows asks for them again.
    before = requests(QuoteCommand::Regist);
    table->mouseWheel(15);
    QTRY_COMPARE(requests(QuoteCommand::Regist), before + 1);
    QTRY_COMPARE(table->registeredInstruments().size(), 20);
    QTest::qWait(50);
    table->mouseWheel(-15);
    QStringList shown = visible(table);
    QTRY_COMPARE(table->registeredInstruments().size(), 20);
    shown.sort();
    QTRY_COMPARE(serverSubscriptions(), shown);
    // The next case shows most of these rows again: its subscription must not meet this cancel,
    // which travels on a connection of its own, at the server.
    view.reset();
    QTRY_COMPARE(serverSubscriptions(), QStringList());
}

void TestQuoteViewPeer::resubscriptionAfterARecomputeCountsOnce()
{
    auto view = container(exchange(QStringLiteral("SHFE")));
    MRVInstrumentListMainView *table = view->mainView;
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    // Recomputes between status 5 and the table's queued status handler: a resize and a scroll
    // subscribe the page in the new connection before the handler resubscribes.
    const qint32 session = m_manager->getSessionId();
    QList<QObject *> watched = table->findChildren<QObject *>();
    watched << table;
    BeforeQueuedCall window(
        watched,
        [this, session] {
            return m_manager->getSessionId() != session
                   && m_manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected;
        },
        [table] {
            table->calculateRowDisplayData();
            table->mouseWheel(-15);
        });
    QCOMPARE(m_market->dropLongConnections(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(window.done, 15000);
    QCOMPARE(table->firstRow(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(serverSubscriptions(), visible(table), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isInitFinished(), 15000);
    QTest::qWait(100);
    // Every row counted once: scrolling away cancels it at the server.
    table->mouseWheel(15);
    QCOMPARE(table->firstRow(), 0);
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    table->mouseWheel(-30);
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    QCOMPARE(table->registeredInstruments().size(), 20);
    view.reset();
    QTRY_COMPARE(serverSubscriptions(), QStringList());
}

void TestQuoteViewPeer::oneRequestChainAtATime()
{
    auto view = container(exchange(QStringLiteral("SHFE")));
    MRVInstrumentListMainView *table = view->mainView;
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    QTRY_VERIFY(idle(table));

    // Every answer leaves the server 150 ms after its request came: a request sent only once the
    // previous one is answered comes at least that long after it.
    const int lateMs = 150;
    m_market->setCommandFault(QuoteCommand::Regist, Fault::AnswerLate, lateMs);
    QMutex mutex;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals;
    // Ends with this case, also one that fails half-way: the watch writes into its locals.
    QObject watching;
    connect(
        &m_peers->quoteServer(), &FrameServer::requestReceived, &watching,
        [&](FrameConnection *, const RequestFrame &request) {
            if (request.commandId == QuoteCommand::Regist) {
                QMutexLocker lock(&mutex);
                arrivals << clock.elapsed();
            }
        },
        Qt::DirectConnection);
    const auto arrived = [&] {
        QMutexLocker lock(&mutex);
        return arrivals;
    };

    // Two scrolls inside one round trip: down three rows and back.
    int before = requests(QuoteCommand::Regist);
    table->mouseWheel(-15);
    table->mouseWheel(15);
    QCOMPARE(table->firstRow(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(table) && requests(QuoteCommand::Regist) == before + 4, 15000);
    QCOMPARE(serverSubscriptions(), visible(table));
    const QList<qint64> times = arrived();
    QCOMPARE(times.size(), 4);
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i) - times.at(i - 1) >= lateMs * 9 / 10, qPrintable(QString::number(times.at(i) - times.at(i - 1))));

    // A table that goes with a scroll in flight: its cancel waits for the scroll's last request, so
    // nothing is left subscribed behind it.
    before = requests(QuoteCommand::Regist);
    table->mouseWheel(-15);
    view.reset();
    QTRY_COMPARE(requests(QuoteCommand::Regist), before + 3);
    QCOMPARE(serverSubscriptions(), QStringList());
    m_market->clearFaults();
}

// "主力" and then the product whose first row is the top row again: the page is the product's,
// subscribed at the server, and a double click opens the row shown.
void TestQuoteViewPeer::aProductAfterTheMainTabSubscribesItsOwnRows()
{
    const QList<MRVInstrumentModel> shfe = exchange(QStringLiteral("SHFE"));
    auto view = container(shfe);
    MRVInstrumentListMainView *table = view->mainView;
    table->jumpToProduct(QStringLiteral("MAIN"));
    QVERIFY(table->rowCount() > 0 && table->rowCount() < shfe.size());
    QTRY_VERIFY(idle(table));
    QTRY_COMPARE(serverSubscriptions(), visible(table));

    table->jumpToProduct(shfe.first().m_productID);
    QCOMPARE(table->rowCount(), shfe.size());
    QCOMPARE(table->firstRow(), 0);
    QCOMPARE(visible(table).size(), 20);
    QTRY_VERIFY(idle(table));
    QStringList registered = table->registeredInstruments();
    registered.sort();
    QCOMPARE(registered, visible(table));
    QTRY_COMPARE(serverSubscriptions(), visible(table));

    QSignalSpy doubles(table, &MRVInstrumentListMainView::instrumentDoubleClicked);
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(60, table->dataRect().top() + 26 + 13));
    QCOMPARE(doubles.size(), 1);
    QCOMPARE(doubles.last().at(0).value<MRVInstrumentModel>().m_instrumentID, shfe.at(1).m_instrumentID);
}

void TestQuoteViewPeer::optionSubscriptionsFollowVisibleRows()
{
    const QList<MRVOptionInstrumentModel> shfe = optionsOf(QStringLiteral("SHFE"));
    QVERIFY(shfe.size() > 23);
    auto view = std::make_unique<MRVOptionInstrumentListView>();
    view->resize(900, 28 + 29 + 20 * 28);
    view->setOptionList(shfe, QStringLiteral("SHFE"), MRVOptionInstrumentListView::ShowExchange);
    MRVOptionInstrumentListMainView *table = view->mainView;
    QCOMPARE(view->products().size(), 2);
    QCOMPARE(table->pageRowCount(), 20);
    // The first page.
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    QTRY_COMPARE(table->registeredInstruments().size(), 20);

    // A scroll by three rows: the three that left are cancelled, then the three that came subscribed.
    int before = requests(QuoteCommand::Regist);
    const QStringList left = table->displayedInstrumentIds().mid(0, 3);
    const QStringList came = table->displayedInstrumentIds().mid(20, 3);
    table->mouseWheel(-15);
    QCOMPARE(table->firstRow(), 3);
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    QTRY_COMPARE(requests(QuoteCommand::Regist), before + 2);
    const QList<QuoteRegistRequest> sent = registsSince(before);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).level(), QuoteRegistRequest::Level::Cancel);
    QCOMPARE(sent.at(0).instrumentIds, left);
    QCOMPARE(sent.at(1).level(), QuoteRegistRequest::Level::Simple);
    QCOMPARE(sent.at(1).instrumentIds, came);

    // Two scrolls before the first cancel is answered: no id is subscribed twice or left behind.
    table->mouseWheel(-15);
    table->mouseWheel(15);
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    QTRY_VERIFY(table->registeredInstruments().size() == 20);
    QTest::qWait(100);
    QCOMPARE(serverSubscriptions(), visible(table));

    // The same rows: no traffic.
    before = requests(QuoteCommand::Regist);
    table->calculateRowDisplayData();
    QTest::qWait(100);
    QCOMPARE(requests(QuoteCommand::Regist), before);

    // An empty list cancels everything.
    view->clearOptionList();
    QTRY_COMPARE(serverSubscriptions(), QStringList());
    QCOMPARE(table->registeredInstruments(), QStringList());

    // A reconnect: the page is subscribed again in the new session.
    view->setOptionList(shfe, QStringLiteral("SHFE"), MRVOptionInstrumentListView::ShowExchange);
    QTRY_COMPARE(serverSubscriptions(), visible(table));
    const qint32 session = m_manager->getSessionId();
    QCOMPARE(m_market->dropLongConnections(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->getSessionId() != session
                                 && m_manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected,
                             5000);
    QTRY_COMPARE_WITH_TIMEOUT(serverSubscriptions(), visible(table), 15000);
    QTRY_VERIFY(m_manager->isInitFinished());

    // The list gives its subscriptions back when it goes.
    view.reset();
    QTRY_COMPARE(serverSubscriptions(), QStringList());
}

void TestQuoteViewPeer::optionPageScreenshot()
{
    QuoteArea q;
    q.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&q.window));
    // "上海期货交易所" under "期权": both products' options, two tabs.
    q.click(q.options()->child(5));
    QCOMPARE(q.stack->currentIndex(), 1);
    MRVOptionInstrumentListMainView *table = q.optionTable();
    QCOMPARE(table->rowCount(), optionsOf(QStringLiteral("SHFE")).size());
    QCOMPARE(q.area->optionListView()->productView->tabs().size(), 2);
    table->setRepaintIntervalMs(50);
    m_market->setPushIntervalMs(50);
    m_market->start();
    QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(0) && table->displayRow(0)->cells[3].number() > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(8) && table->displayRow(8)->cells[3].number() > 0, 15000);
    QTest::qWait(300);
    const QImage image = q.window.grab().toImage();
    m_market->stop();
    QVERIFY(image.save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/option-quote-page.png")));
}

void TestQuoteViewPeer::headerPressSortsBySnapshot()
{
    auto view = container(exchange(QStringLiteral("INE")));
    MRVInstrumentListMainView *table = view->mainView;
    const QStringList listOrder = table->displayedInstrumentIds();
    QStringList reversed = listOrder;
    std::reverse(reversed.begin(), reversed.end());
    const QRect last = table->visibleHeaderRect(3);
    const int primary = requests(123);
    QVERIFY(table->mousePress(last.center().x(), last.center().y()));
    QTRY_COMPARE(table->displayedInstrumentIds(), reversed);
    QCOMPARE(requests(123), primary + 1);
    QCOMPARE(requests(124), 0);
    // The header of "乘数" sends nothing and is still taken; it lies right of the first page.
    QRect multiple = table->visibleHeaderRect(20);
    for (int step = 0; multiple.isNull() && !table->rightArrowRect().isNull() && step < 23; ++step) {
        table->mousePress(table->rightArrowRect().center().x(), table->rightArrowRect().center().y());
        multiple = table->visibleHeaderRect(20);
    }
    QVERIFY(!multiple.isNull());
    // Its left end: the cell may reach past the view's right edge.
    QVERIFY(table->mousePress(multiple.left() + 2, multiple.center().y()));
    QTest::qWait(50);
    QCOMPARE(requests(123), primary + 1);
}

void TestQuoteViewPeer::snapshotFailures()
{
    auto view = container(exchange(QStringLiteral("INE")));
    MRVInstrumentListMainView *table = view->mainView;
    const QRect last = table->visibleHeaderRect(3);
    const QStringList listOrder = table->displayedInstrumentIds();
    QStringList reversed = listOrder;
    std::reverse(reversed.begin(), reversed.end());
    LogCapture log;

    // An error reply of the primary source is logged and the backup source (124) asked.
    m_market->setCommandError(123, 7);
    int backups = requests(124);
    table->mousePress(last.center().x(), last.center().y());
    QTRY_COMPARE(table->displayedInstrumentIds(), reversed);
    QCOMPARE(requests(124), backups + 1);
    QCOMPARE(log.count(QStringLiteral("获取行情快照操作失败。试图获取backup快照信息,errorid:7")), 1);

    // A primary connection closed without reply is a failure too: the backup answers.
    m_market->setCommandFault(123, Fault::CloseWithoutAnswer);
    table->mousePress(last.center().x(), last.center().y());
    QTRY_COMPARE(requests(124), backups + 2);
    QTRY_COMPARE(table->sortState(3), 1);
    QCOMPARE(table->displayedInstrumentIds(), listOrder);

    // Both sources refuse: the rows stay, the state stays, one error line.
    m_market->clearFaults();
    m_peers->quote().setScript(124, [] {
        QuoteReplyScript s;
        s.errorID = 3;
        return s;
    }());
    m_market->setCommandError(123, 7);
    log.clear();
    table->mousePress(last.center().x(), last.center().y());
    QTRY_COMPARE(requests(124), backups + 3);
    QTest::qWait(100);
    QCOMPARE(table->sortState(3), 1);
    QCOMPARE(table->displayedInstrumentIds(), listOrder);
    QCOMPARE(log.count(QStringLiteral("获取行情快照操作失败")), 1);
    m_market->clearFaults();
    m_peers->quote().clearScripts();

    // The table emptied while the primary request fails: the fallback still goes out, with no
    // instruments, and its empty reply is logged.
    m_peers->quote().setScript(123, [] {
        QuoteReplyScript s;
        s.delayMs = 200;
        s.errorID = 7;
        return s;
    }());
    log.clear();
    table->mousePress(last.center().x(), last.center().y());
    view->setInstrumentList({}, 0, false);
    QTRY_COMPARE(requests(124), backups + 4);
    QTRY_COMPARE(log.count(QStringLiteral("获取行情backup快照操作失败")), 1);
    m_peers->quote().clearScripts();
    view->setInstrumentList(exchange(QStringLiteral("INE")), 0, false);

    // A table destroyed with a snapshot in flight is never reached by the reply.
    m_peers->quote().setScript(123, [] {
        QuoteReplyScript s;
        s.delayMs = 200;
        return s;
    }());
    const int primary = requests(123);
    table->mousePress(last.center().x(), last.center().y());
    // Gone while the request is still on its way: the reply comes after, to a completion that must
    // not touch the table (the sanitizer stops on any use of it).
    view.reset();
    QTRY_COMPARE(requests(123), primary + 1);
    QTest::qWait(200);
    m_peers->quote().clearScripts();
}

void TestQuoteViewPeer::categoryTree()
{
    QuoteArea q;
    QCOMPARE(q.futures()->childCount(), 12);
    QCOMPARE(q.options()->childCount(), 6);
    QCOMPARE(q.futures()->child(0)->text(0), QStringLiteral("自选合约"));
    QCOMPARE(q.futures()->child(0)->childCount(), 4);
    QCOMPARE(q.futures()->child(3)->data(0, Qt::UserRole).toString(), QStringLiteral("CFFEX"));
    QCOMPARE(q.futures()->child(8)->data(0, Qt::UserRole).toString(), QStringLiteral("SHFE"));
    QCOMPARE(q.futures()->child(11)->text(0), QStringLiteral("广期所套利"));
    QCOMPARE(q.area->currentCategoryItem(), q.futures()->child(0));
    QCOMPARE(q.area->categoryItems().size(), 12);
    QVERIFY(q.options()->child(5)->childCount() > 0);

    // By item type.
    q.click(q.futures()->child(8));
    QCOMPARE(q.table()->displayedInstrumentIds().first(), exchange("SHFE").first().m_instrumentID);
    QCOMPARE(q.area->instrumentListView()->productView->tabs().first().code, QStringLiteral("MAIN"));
    q.click(q.futures()->child(1));
    QCOMPARE(q.table()->displayedInstrumentIds(), ids(MRVQuoteInstrumentManager::getInstance()->getMainInstrumentModels()));
    QVERIFY(q.area->instrumentListView()->productView->tabs().isEmpty());
    q.click(q.futures()->child(2));
    const QStringList night = q.table()->displayedInstrumentIds();
    QVERIFY(!night.isEmpty());
    // Arbitrage: sorted by name, leg product ids replaced by product names (case-sensitive).
    q.click(q.futures()->child(9));
    QCOMPARE(q.table()->displayedInstrumentIds(), QStringList({"IPS CF405&CF409", "SPD SR401&SR405"}));
    QCOMPARE(q.table()->displayRow(0)->model.m_instrumentName, QStringLiteral("棉花405&棉花409"));
    QCOMPARE(q.table()->displayRow(1)->model.m_instrumentName, QStringLiteral("白糖401&白糖405"));
    // The same category again does not reload: the scroll stays.
    q.click(q.futures()->child(8));
    q.table()->jumpToProduct(QStringLiteral("rb"));
    const int firstRow = q.table()->firstRow();
    QVERIFY(firstRow > 0);
    q.click(q.futures()->child(8));
    QCOMPARE(q.table()->firstRow(), firstRow);
    // A root changes nothing.
    q.click(q.futures());
    QCOMPARE(q.area->currentCategoryItem(), q.futures()->child(8));
    // An option exchange empties the futures list and shows page 1; a futures category comes back.
    q.click(q.options()->child(5));
    QCOMPARE(q.stack->currentIndex(), 1);
    QCOMPARE(q.table()->rowCount(), 0);
    q.click(q.options()->child(5)->child(0));
    QCOMPARE(q.area->currentCategoryItem(), q.options()->child(5)->child(0));
    q.click(q.futures()->child(5));
    QCOMPARE(q.stack->currentIndex(), 0);
    QCOMPARE(q.table()->displayedInstrumentIds(), ids(exchange("DCE")));
}

void TestQuoteViewPeer::optionProductsListTheirOptions()
{
    // Every option product of the market lists exactly its own options, whichever was shown before.
    QuoteArea q;
    QMap<QString, QStringList> expected;
    for (const FixtureOption &o : m_market->fixture().options)
        expected[o.product] << o.id;
    QMap<QString, QStringList> shown;
    for (int e = 0; e < q.options()->childCount(); ++e) {
        QTreeWidgetItem *exchangeItem = q.options()->child(e);
        for (int p = 0; p < exchangeItem->childCount(); ++p) {
            QTreeWidgetItem *product = exchangeItem->child(p);
            q.click(product);
            QCOMPARE(q.stack->currentIndex(), 1);
            QStringList ids = q.optionTable()->displayedInstrumentIds();
            ids.sort();
            shown.insert(product->data(0, Qt::UserRole).toString(), ids);
        }
    }
    for (QStringList &ids : expected)
        ids.sort();
    QCOMPARE(shown.keys(), expected.keys());
    QCOMPARE(shown, expected);
}

void TestQuoteViewPeer::locateInstrument()
{
    QuoteArea q;
    // A CFFEX future: child 3 of "期货", then the table jumps to it.
    const QString future = exchange("CFFEX").at(7).m_instrumentID;
    q.area->locateInstrument(future);
    QCOMPARE(q.tree->currentItem(), q.futures()->child(3));
    QCOMPARE(q.area->currentCategoryItem(), q.futures()->child(3));
    MRVInstrumentModel selected;
    QVERIFY(q.table()->getSelectedInstrument(&selected));
    QCOMPARE(selected.m_instrumentID, future);
    // A CZCE combination: child 9.
    q.area->locateInstrument(QStringLiteral("SPD SR401&SR405"));
    QCOMPARE(q.tree->currentItem(), q.futures()->child(9));
    QVERIFY(q.table()->getSelectedInstrument(&selected));
    QCOMPARE(selected.m_instrumentID, QStringLiteral("SPD SR401&SR405"));
    // An unknown id changes nothing.
    q.area->locateInstrument(QStringLiteral("zz9999"));
    QCOMPARE(q.tree->currentItem(), q.futures()->child(9));
}

void TestQuoteViewPeer::favouritesCategories()
{
    Favourites favourites;
    MRVQuoteFavourites::install(&favourites);
    const QString cu = QStringLiteral("cu2403"), sc = QStringLiteral("sc2403"), m = QStringLiteral("m2405");
    favourites.list = {{sc, 1}, {cu, 2}, {QStringLiteral("gone"), 1}, {m, 1}};
    QuoteArea q;
    q.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&q.window));
    // "自选合约" is shown at set-up: stored order, unknown ids left out.
    QCOMPARE(q.table()->displayedInstrumentIds(), QStringList({sc, cu, m}));
    q.click(q.futures()->child(0)->child(0));
    QCOMPARE(q.table()->displayedInstrumentIds(), QStringList({sc, m}));
    q.click(q.futures()->child(0)->child(1));
    QCOMPARE(q.table()->displayedInstrumentIds(), QStringList({cu}));
    // A change of the favourites reloads the group sorted by exchange and id.
    favourites.list << qMakePair(QStringLiteral("al2403"), 2);
    q.area->refreshUserInstrumentList();
    QCOMPARE(q.table()->displayedInstrumentIds(), QStringList({"al2403", cu}));

    // The menu on a favourite offers its removal; on another row the four groups.
    MRVInstrumentListView *list = q.area->instrumentListView();
    QVERIFY(list->prepareContextMenu(QPoint(60, q.table()->dataRect().top() + 39)));
    QCOMPARE(list->menuActions().at(0)->text(), QStringLiteral("移除自选"));
    QVERIFY(!list->menuActions().at(1)->isVisible());
    list->menuActions().at(0)->trigger();
    QVERIFY(!favourites.containsUserInstrument(cu));
    q.click(q.futures()->child(8));
    QVERIFY(list->prepareContextMenu(QPoint(60, q.table()->dataRect().top() + 13)));
    QCOMPARE(list->menuActions().at(2)->text(), QStringLiteral("加入自选3"));
    QVERIFY(list->menuActions().at(2)->isVisible());
    list->menuActions().at(2)->trigger();
    MRVInstrumentModel selected;
    QVERIFY(q.table()->getSelectedInstrument(&selected));
    QVERIFY(favourites.list.contains(qMakePair(selected.m_instrumentID, 3)));
    // A refused change is shown in a critical box.
    QList<MRVMessageBox::Box> boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &box) {
        boxes << box;
        return QMessageBox::Ok;
    });
    QVERIFY(list->prepareContextMenu(QPoint(60, q.table()->dataRect().top() + 13)));
    QCOMPARE(list->menuActions().at(0)->text(), QStringLiteral("移除自选"));
    favourites.list.clear(); // removed behind the menu's back: the removal is refused
    list->menuActions().at(0)->trigger();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, MRVMessageBox::Critical);
    QCOMPARE(boxes.first().title, QStringLiteral("移除自选合约"));
    QCOMPARE(boxes.first().text, QStringLiteral("移除自选合约失败"));
    MRVMessageBox::setPresenter({});
    MRVQuoteFavourites::install(nullptr);
}

void TestQuoteViewPeer::screenshotWithLiveRows()
{
    Favourites favourites;
    favourites.list = {{QStringLiteral("cu2403"), 1}};
    MRVQuoteFavourites::install(&favourites);
    QuoteArea q;
    q.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&q.window));
    q.click(q.futures()->child(8));
    q.table()->setRepaintIntervalMs(50);
    m_market->setPushIntervalMs(50);
    m_market->start();
    // A pushed price reaches the painted rows.
    QTRY_VERIFY_WITH_TIMEOUT(q.table()->displayRow(0) && q.table()->displayRow(0)->cells[3].number() > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(q.table()->displayRow(10) && q.table()->displayRow(10)->cells[3].number() > 0, 15000);
    QTest::qWait(300);
    const QImage image = q.window.grab().toImage();
    m_market->stop();
    QVERIFY(image.save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/futures-quote-page.png")));

    // The link is lost and stays down: the painted prices read "——", not the lost session's.
    const auto lastShown = [&q](int row) {
        const MRVQuoteRowData *r = q.table()->displayRow(row);
        return r ? MRVQuoteCellFormat::format(3, {r, row, false}).text : QString();
    };
    m_market->setCommandError(QuoteCommand::Login, 1);
    QCOMPARE(m_market->dropLongConnections(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lastShown(0), MRVQuoteCellFormat::emptyText, 10000);
    QTRY_COMPARE(lastShown(10), MRVQuoteCellFormat::emptyText);
    QVERIFY(q.window.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/futures-quote-page-outage.png")));
    m_market->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected, 15000);
    MRVQuoteFavourites::install(nullptr);
}

QTEST_MAIN(TestQuoteViewPeer)
#include "tst_quoteviewpeer.moc"
