// The click-price window against the simulated quote server, opened through the main window's
// "点价下单" command: its construction, the instrument it takes (typed or pressed), the ladder
// built from snapshots and pushes, its lock, its option boxes and volume pop-up, and closing.
#include "custom/mrvvolumeinputpopup.h"
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/quoteview/mrvinstrumentlistmainview.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "form/clickprice/clickpriceorder.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/userlogindialog.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "model/orderconfirminfo.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "support/wheelinput.h"
#include "ui_clickpriceorder.h"
#include "util/mrvstartupvalues.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace sim;

namespace {

const QString rb2405 = QStringLiteral("rb2405");
const QString rb2410 = QStringLiteral("rb2410");

SnapshotRecord snapshot(const QString &id, double last)
{
    SnapshotRecord r;
    r.instrumentCode = id;
    r.lastPrice = last;
    return r;
}

} // namespace

class TestClickPriceOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void opensThroughTheCommand();
    void typedAndPressedInstruments();
    void snapshotFailuresAskTheBackup_data();
    void snapshotFailuresAskTheBackup();
    void lateSnapshotIsNotApplied();
    void answersAfterDeletionTouchNothing();
    void snapshotWithoutLastPriceWaitsForAPush();
    void switchWhileDisconnected();
    void aLostQuoteLinkTakesTheLadderUntilTheNextQuote();
    void refusedIdCommitsNothing();
    void lock();
    void closedWindowLetsGo();
    void closedWindowsHearNoPushes();
    void anOpenLadderWritesNoLinePerQuote();
    void aCloseRightAfterAClickLetsItsRequestsGoOut();
    void optionBoxesAndVolumePopup();
    void wheelLeavesTheUnfocusedVolume();
    void aDroppedAccountHoldsNothingToClose();
    void screenshot();

private:
    ClickPriceOrder *open();
    void press(const QString &id);
    bool traderRegistered(const QString &id) const;
    int requests(quint8 command) const { return quoteServerRequests(*m_peers, command); }
    // The count of a command once the earlier tests' late answers have settled.
    int settledRequests(quint8 command);

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<SimPeers> m_peers;
    std::unique_ptr<QuoteMarket> m_market;
    QDateTime m_marketStart; // where every case holds the market's clock
    std::unique_ptr<FuturesRurezar> m_main;
    MRVQuoteManager *m_manager = nullptr;
    QList<MRVMessageBox::Box> m_boxes;
    // The windows a test opened; the main window deletes each as it is closed.
    QList<QPointer<ClickPriceOrder>> m_opened;
};

void TestClickPriceOrder::initTestCase()
{
    registerShellMetaTypes();
    m_workspace = std::make_unique<TestWorkspace>();
    m_peers = std::make_unique<SimPeers>();
    QVERIFY(m_peers->start());
    m_market = std::make_unique<QuoteMarket>(m_peers->quote());
    m_marketStart = m_market->clock();
    // No case waits for the command time-out; a loaded machine answers late.
    m_manager = startProgramQuotes(m_peers->ports().quote, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isInitFinished(), 10000);
    QTRY_COMPARE(int(m_manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
    FuturesRurezar::setLoginDialogRunner([](UserLoginDialog *) { return int(QDialog::Accepted); });
    m_main = std::make_unique<FuturesRurezar>();
    m_main->showLoginDialog();
    QVERIFY(m_main->isLogin());
    MRVHttpAccount a;
    a.id = 901;
    a.accountName = QStringLiteral("8801");
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccount(a);
    QVERIFY(hub->setAccountChecked(a, true));
}

void TestClickPriceOrder::init()
{
    m_boxes.clear();
    m_peers->quote().resetHandlers();
    QVERIFY(holdMarketClock(m_peers->quote(), *m_market, m_marketStart, m_manager));
    m_peers->quote().clearScripts();
    m_peers->quoteServer().clearFault();
}

void TestClickPriceOrder::cleanup()
{
    m_market->stop();
    // Closed, the main window's click-price windows go.
    for (const QPointer<ClickPriceOrder> &w : qAsConst(m_opened)) {
        if (w)
            w->close();
    }
    QTRY_VERIFY(std::none_of(m_opened.cbegin(), m_opened.cend(), [](const QPointer<ClickPriceOrder> &w) { return bool(w); }));
    m_opened.clear();
    QTRY_COMPARE(int(m_manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
}

void TestClickPriceOrder::cleanupTestCase()
{
    m_main.reset();
    MRVMessageBox::setPresenter({});
    QVERIFY(stopProgramQuotes());
}

ClickPriceOrder *TestClickPriceOrder::open()
{
    const int before = m_main->clickPriceOrders().size();
    m_main->clickPriceTabButton()->click();
    if (m_main->clickPriceOrders().size() != before + 1)
        return nullptr;
    m_opened << m_main->clickPriceOrders().last();
    return m_opened.last();
}

void TestClickPriceOrder::press(const QString &id)
{
    MRVInstrumentModel model;
    model.m_instrumentID = id;
    emit m_main->quoteArea()->instrumentListView()->mainView->instrumentMousePress(model, 0, 0);
}

int TestClickPriceOrder::settledRequests(quint8 command)
{
    int seen = -1;
    while (seen != requests(command)) {
        seen = requests(command);
        QTest::qWait(150);
    }
    return seen;
}

bool TestClickPriceOrder::traderRegistered(const QString &id) const
{
    const auto *data = m_manager->findPushRegistData(id);
    return data && data->hasTraderRegist();
}

void TestClickPriceOrder::opensThroughTheCommand()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!w->parent());
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w->windowTitle(), QStringLiteral("点价报单"));
    QCOMPARE(w->objectName(), QStringLiteral("ClickPriceOrderClass"));
    QVERIFY(!w->hasLadder());
    QVERIFY(w->currentInstrumentModel().m_instrumentID.isEmpty());
    QCOMPARE(w->checkedAccountIds(), QStringList{"901"});
    Ui::ClickPriceOrderClass *ui = w->form();
    for (QCheckBox *box : {ui->checkBox, ui->checkBox_Hedge, ui->checkBox_leftButtonOrderCancel, ui->checkBox_quickOrder})
        QVERIFY(!box->isChecked());
    QCOMPARE(ui->spnVolumeInput->value(), 1);
    QCOMPARE(ui->spnVolumeInput->minimum(), 1);
    QCOMPARE(ui->spnVolumeInput->maximum(), orderWindowMaxVolume);
    QCOMPARE(ui->edtInstrumentID->maxLength(), 15);
    QVERIFY(ui->edtInstrumentID->isEnabled());
    QCOMPARE(ui->pushButton->size(), QSize(30, 30));
    QVERIFY(ui->pushButton->text().isEmpty());
    QCOMPARE(w->ladderView()->parentWidget(), ui->widget);
    QCOMPARE((QStringList{ui->removeBuyButton->text(), ui->removeAllButton->text(), ui->removeSellButton->text()}),
             (QStringList{"撤买", "撤全部", "撤卖"}));
    QCOMPARE(w->speculationFlag(), 1);
    QCOMPARE(w->confirmOrder(), 1);
    QCOMPARE(w->rightButtonCancelOff(), 1);
    // A second use opens a second window.
    ClickPriceOrder *second = open();
    QVERIFY(second && second != w);
}

void TestClickPriceOrder::typedAndPressedInstruments()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    MRVInstrumentQuoteFollower *q = w->quoteFollower();
    const int fetches = requests(QuoteCommand::Fetch);
    QLineEdit *edit = w->form()->edtInstrumentID;
    edit->setFocus();
    QTest::keyClicks(edit, rb2405);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2405);
    QCOMPARE(w->windowTitle(), QStringLiteral("点价下单rb2405"));
    QCOMPARE(m_main->lastLocatedInstrument(), rb2405);
    QVERIFY(w->isWaitingForQuote());
    QTRY_VERIFY(q->isRegistered());
    QVERIFY(traderRegistered(rb2405));
    QTRY_VERIFY(w->hasLadder());
    QCOMPARE(requests(QuoteCommand::Fetch), fetches + 1);
    QVERIFY(!w->isWaitingForQuote());
    const QList<CilckPriceOrderModel> rows = w->ladderView()->mainView()->rows();
    QCOMPARE(rows.size(), 200);
    QCOMPARE(rows.first().m_instrumentID, rb2405);
    QCOMPARE(rows.at(100).m_price, q->lastQuote().m_lastPrice);

    // A press in the quote table: the old subscription is given back, the new one made; nothing is
    // located.
    const int framesBefore = m_peers->quoteServer().receivedRequests().size();
    press(rb2410);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2410);
    QCOMPARE(edit->text(), rb2410);
    QCOMPARE(w->windowTitle(), QStringLiteral("点价下单rb2410"));
    QCOMPARE(m_main->lastLocatedInstrument(), rb2405);
    QTRY_VERIFY(q->isRegistered());
    QTRY_VERIFY(!traderRegistered(rb2405));
    QVERIFY(traderRegistered(rb2410));
    QStringList moves;
    for (const RequestFrame &f : m_peers->quoteServer().receivedRequests().mid(framesBefore)) {
        QuoteRegistRequest r;
        if (f.commandId == QuoteCommand::Regist && decodeQuoteRegist(f.body, r))
            moves << QStringLiteral("%1 %2").arg(r.level() == QuoteRegistRequest::Level::Cancel ? "cancel" : "regist",
                                                  r.instrumentIds.join(QLatin1Char(',')));
    }
    // The new subscription waits for the answer to the cancel: the server sees the cancel first.
    QCOMPARE(moves, (QStringList{"cancel rb2405", "regist rb2410"}));
    QTRY_VERIFY(w->hasLadder() && w->ladderView()->mainView()->rows().first().m_instrumentID == rb2410);
    // The same id again changes nothing; an unknown one neither.
    const int regists = requests(QuoteCommand::Regist);
    press(rb2410);
    press(QStringLiteral("zz9999"));
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2410);
    QCOMPARE(requests(QuoteCommand::Regist), regists);
    QVERIFY(m_boxes.isEmpty());
    // A typed id that is not listed shows its box, keeps the instrument and shows it again.
    edit->setText(QStringLiteral("rb24o5"));
    emit edit->editingFinished();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("合约输入错误"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("输入的合约不存在"));
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2410);
    QCOMPARE(edit->text(), rb2410);
    // Typed in another case, a listed id is that id: here the current one, kept without a box.
    edit->setText(QStringLiteral("RB2410 "));
    emit edit->editingFinished();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2410);
    QCOMPARE(edit->text(), rb2410);
    QCOMPARE(requests(QuoteCommand::Regist), regists);
}

void TestClickPriceOrder::snapshotFailuresAskTheBackup_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("error id") << "error";
    QTest::newRow("missing entry") << "missing";
}

void TestClickPriceOrder::snapshotFailuresAskTheBackup()
{
    QFETCH(QString, fault);
    if (fault == QLatin1String("error")) {
        QuoteReplyScript error;
        error.errorID = 3;
        m_peers->quote().setScript(QuoteCommand::Fetch, error);
        m_peers->quote().setScript(QuoteCommand::FetchBackup, error);
    } else {
        m_peers->quote().setSnapshotHandler(
            [](const QStringList &, bool, const QuoteRequestContext &) { return QList<SnapshotRecord>{}; });
    }
    // No push either: the server refuses the subscription.
    m_peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    ClickPriceOrder *w = open();
    QVERIFY(w);
    const int backups = settledRequests(QuoteCommand::FetchBackup);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("cu2403")));
    QTRY_COMPARE(requests(QuoteCommand::FetchBackup), backups + 1);
    QTest::qWait(100);
    QCOMPARE(requests(QuoteCommand::FetchBackup), backups + 1);
    QVERIFY(!w->hasLadder());
    QVERIFY(w->isWaitingForQuote());
}

void TestClickPriceOrder::lateSnapshotIsNotApplied()
{
    QuoteReplyScript slow;
    slow.delayMs = 300;
    m_peers->quote().setScript(QuoteCommand::Fetch, slow);
    // Only the first instrument has a snapshot, from both sources; the second has none.
    m_peers->quote().setSnapshotHandler([](const QStringList &ids, bool, const QuoteRequestContext &) {
        return ids.value(0) == QLatin1String("ag2402") ? QList<SnapshotRecord>{snapshot(ids.value(0), 5600)}
                                                        : QList<SnapshotRecord>{};
    });
    m_peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    ClickPriceOrder *w = open();
    QVERIFY(w);
    const int backups = settledRequests(QuoteCommand::FetchBackup);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("ag2402")));
    QVERIFY(w->setCurrentInstrument(QStringLiteral("ag2404")));
    // Both snapshots failed the current-instrument test: each asked its backup once.
    QTRY_COMPARE(requests(QuoteCommand::FetchBackup), backups + 2);
    QTest::qWait(200);
    QVERIFY(!w->hasLadder());
    QVERIFY(w->isWaitingForQuote());
}

void TestClickPriceOrder::answersAfterDeletionTouchNothing()
{
    // A window the main window deletes at quit while its snapshot and subscription are under way.
    QuoteReplyScript slow;
    slow.delayMs = 200;
    m_peers->quote().setScript(QuoteCommand::Fetch, slow);
    m_peers->quote().setScript(QuoteCommand::Regist, slow);
    const int fetches = settledRequests(QuoteCommand::Fetch);
    auto *w = new ClickPriceOrder(m_main.get(), nullptr);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("al2403")));
    QTRY_COMPARE(requests(QuoteCommand::Fetch), fetches + 1);
    delete w;
    // The answers arrive with nobody to take them (a use after free would end the run here).
    QTest::qWait(500);
    QTRY_VERIFY(!traderRegistered(QStringLiteral("al2403")));
}

void TestClickPriceOrder::snapshotWithoutLastPriceWaitsForAPush()
{
    m_peers->quote().setSnapshotHandler([](const QStringList &ids, bool, const QuoteRequestContext &) {
        SnapshotRecord r = snapshot(ids.value(0), 1e8);
        r.buy1Price = 3400;
        return QList<SnapshotRecord>{r};
    });
    // The pushes are handed over below, as the quote manager hands them on.
    m_peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("m2405")));
    QTRY_VERIFY(!w->quoteFollower()->isQuotePending());
    QCOMPARE(w->quoteFollower()->lastQuote().buy1Price, 3400.f);
    QVERIFY(!w->hasLadder());
    QVERIFY(w->isWaitingForQuote());
    MRVInstrumentQuoteModel push;
    push.m_instrumentCode = QStringLiteral("m2405");
    push.m_updateTime = 93001;
    w->quoteFollower()->slotInstrumentSimpleQuoteReceived(push);
    QVERIFY(!w->hasLadder());
    push.m_lastPrice = 3405;
    push.m_updateTime = 93002;
    w->quoteFollower()->slotInstrumentSimpleQuoteReceived(push);
    QVERIFY(w->hasLadder());
    QVERIFY(!w->isWaitingForQuote());
    QCOMPARE(w->ladderView()->mainView()->rows().at(100).m_price, 3405.f);
    // Later pushes leave the built ladder where it is.
    push.m_lastPrice = 3420;
    push.m_updateTime = 93003;
    w->quoteFollower()->slotInstrumentSimpleQuoteReceived(push);
    QCOMPARE(w->ladderView()->mainView()->rows().at(100).m_price, 3405.f);
}

void TestClickPriceOrder::switchWhileDisconnected()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("i2405")));
    QTRY_VERIFY(w->hasLadder());
    QCOMPARE(w->currentProductModel().m_priceDecimals, qint8(1));
    // Logins are refused until the switch is made, so the connection stays down meanwhile.
    m_market->setCommandError(QuoteCommand::Login, 5);
    m_market->dropLongConnections();
    QTRY_VERIFY(w->quoteFollower()->isRegistrationPending());
    const int fetches = requests(QuoteCommand::Fetch);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("i2409")));
    // The old ladder is gone at once; nothing is asked while the connection is down.
    QVERIFY(!w->hasLadder());
    QVERIFY(w->isWaitingForQuote());
    m_market->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(w->quoteFollower()->isRegistered(), 10000);
    QTRY_VERIFY(traderRegistered(QStringLiteral("i2409")));
    // One fresh snapshot after the return, never a price from before the drop.
    m_market->setPushIntervalMs(20);
    m_market->start();
    QTRY_VERIFY(w->hasLadder());
    QTRY_COMPARE(requests(QuoteCommand::Fetch), fetches + 1);
    QCOMPARE(w->ladderView()->mainView()->rows().first().m_instrumentID, QStringLiteral("i2409"));
    QVERIFY(!w->isWaitingForQuote());
}

// The rows stand on the quote of the lost link: none of its last price or book is shown as live,
// and no row is there to click until the next session's quote builds them again.
void TestClickPriceOrder::aLostQuoteLinkTakesTheLadderUntilTheNextQuote()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("i2405")));
    QTRY_VERIFY(w->hasLadder());
    QVERIFY(!w->isWaitingForQuote());
    m_market->setCommandError(QuoteCommand::Login, 5);
    const auto restore = qScopeGuard([this] { m_market->clearFaults(); });
    m_market->dropLongConnections();
    QTRY_VERIFY(w->quoteFollower()->isRegistrationPending());
    QVERIFY(!w->hasLadder());
    QVERIFY(w->isWaitingForQuote());
    QVERIFY(w->ladderView()->mainView()->rows().isEmpty());
    m_market->clearFaults();
    m_market->setPushIntervalMs(20);
    m_market->start();
    QTRY_VERIFY_WITH_TIMEOUT(w->hasLadder(), 10000);
    QCOMPARE(w->ladderView()->mainView()->rows().first().m_instrumentID, QStringLiteral("i2405"));
    QVERIFY(!w->isWaitingForQuote());
}

void TestClickPriceOrder::refusedIdCommitsNothing()
{
    InstrumentExData orphan;
    orphan.exchangeID = QStringLiteral("SHFE");
    orphan.productID = QStringLiteral("zz");
    orphan.instrumentID = QStringLiteral("zz2401");
    orphan.volumeMultiple = 10; // a sound record whose product is missing
    InstrumentExData spread = orphan;
    spread.productID.clear();
    spread.instrumentID = QStringLiteral("SP zz2401&yy2405");
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({orphan, spread});
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(w->setCurrentInstrument(rb2405));
    QTRY_VERIFY(w->hasLadder());
    QVERIFY(!w->isWaitingForQuote());
    for (const QString &id : {QStringLiteral("zz2401"), QStringLiteral("SP zz2401&yy2405")}) {
        m_boxes.clear();
        QVERIFY(w->setCurrentInstrument(id));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().title, QStringLiteral("合约错误"));
        QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2405);
        QCOMPARE(w->form()->edtInstrumentID->text(), rb2405);
        QVERIFY(!w->isCombination());
        QVERIFY(!w->isWaitingForQuote());
        QVERIFY(w->hasLadder());
        QCOMPARE(w->windowTitle(), QStringLiteral("点价下单rb2405"));
        QCOMPARE(w->quoteFollower()->instrumentId(), rb2405);
    }
}

void TestClickPriceOrder::lock()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QPushButton *button = w->form()->pushButton;
    const QImage open = button->icon().pixmap(30, 30).toImage();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w->isInstrumentLocked());
    QVERIFY(!w->form()->edtInstrumentID->isEnabled());
    QVERIFY(button->icon().pixmap(30, 30).toImage() != open);
    press(rb2405);
    QVERIFY(w->currentInstrumentModel().m_instrumentID.isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!w->isInstrumentLocked());
    QCOMPARE(button->icon().pixmap(30, 30).toImage(), open);
    press(rb2405);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, rb2405);
}

void TestClickPriceOrder::closedWindowLetsGo()
{
    ClickPriceOrder *w = open();
    ClickPriceOrder *other = open();
    QVERIFY(w && other);
    press(QStringLiteral("cu2405"));
    QTRY_VERIFY(w->quoteFollower()->isRegistered() && other->quoteFollower()->isRegistered());
    QTRY_VERIFY(w->hasLadder());
    // Closed, the window is freed: the main window's list, the hub's listeners and the quote
    // manager no longer hold it.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QPointer<ClickPriceOrder> closed = w;
    ITraderDataSingleAccountListener *const listener = w;
    const QPointer<MRVInstrumentQuoteFollower> follower = w->quoteFollower();
    w->close();
    QTRY_VERIFY(!closed);
    QVERIFY(!follower);
    QVERIFY(!m_main->clickPriceOrders().contains(w));
    QVERIFY(m_main->clickPriceOrders().contains(other));
    QVERIFY(!hub->removeListener(listener));
    // The other window still holds the instrument; closing that one lets the server go.
    QVERIFY(traderRegistered(QStringLiteral("cu2405")));
    other->close();
    QTRY_VERIFY(m_main->clickPriceOrders().isEmpty());
    QTRY_VERIFY(!traderRegistered(QStringLiteral("cu2405")));
    QTRY_VERIFY(!quoteServerSubscriptions(*m_peers, m_manager->getSessionId()).contains(QStringLiteral("cu2405")));
    // The switch away from the windows' first instrument may still send its cancel: count once it rests.
    const int regists = settledRequests(QuoteCommand::Regist);
    const int fetches = settledRequests(QuoteCommand::Fetch);
    press(QStringLiteral("cu2406"));
    QTest::qWait(100);
    QCOMPARE(requests(QuoteCommand::Regist), regists);
    QCOMPARE(requests(QuoteCommand::Fetch), fetches);
}

void TestClickPriceOrder::closedWindowsHearNoPushes()
{
    const QString id = QStringLiteral("cu2406");
    QList<QPointer<ClickPriceOrder>> closed;
    for (int i = 0; i < 20; ++i) {
        ClickPriceOrder *w = open();
        QVERIFY(w);
        press(id);
        QTRY_VERIFY(w->quoteFollower()->isRegistered());
        // Were its follower to outlive the close and still receive pushes, it would write them down.
        w->quoteFollower()->setPushLogged(true);
        w->close();
        closed << w;
    }
    // Twenty opened and closed: none left in memory.
    QTRY_VERIFY(std::none_of(closed.cbegin(), closed.cend(), [](const QPointer<ClickPriceOrder> &w) { return bool(w); }));
    ClickPriceOrder *keeper = open();
    QVERIFY(keeper);
    press(id);
    QTRY_VERIFY(keeper->quoteFollower()->isRegistered());
    // The follower counts as registered once the manager holds the id, which may be before the
    // server has the subscription (another view's request still on its way): pushes wait for it.
    QTRY_VERIFY(!m_market->subscribers(id).isEmpty());
    // A marked push comes after all the server sent before it (the subscription's whole quote among
    // them): once the follower holds it, the count below is of the three pushes alone.
    const double marker = 4321.5;
    QVERIFY(m_market->pushItems(id, {{sim::PushField::Bid1, marker}}) > 0);
    QTRY_COMPARE(double(keeper->quoteFollower()->lastQuote().buy1Price), marker);
    keeper->quoteFollower()->setPushLogged(true);
    LogCapture log;
    const QString line = QStringLiteral("收到合约%1的行情推送").arg(id);
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(m_market->pushFull(id) > 0);
        QTRY_VERIFY(log.count(line) >= n);
    }
    QCOMPARE(log.count(line), 3);
}

void TestClickPriceOrder::anOpenLadderWritesNoLinePerQuote()
{
    const QString id = QStringLiteral("cu2406");
    ClickPriceOrder *w = open();
    QVERIFY(w);
    press(id);
    QTRY_VERIFY(w->quoteFollower()->isRegistered());
    QTRY_VERIFY(!m_market->subscribers(id).isEmpty());
    LogCapture log;
    // The exchange pushes twice a second for as long as the ladder is open: each push is shown, and
    // the day's file at INFO and above takes no line for it.
    constexpr int pushes = 8;
    for (int n = 1; n <= pushes; ++n) {
        const double bid = 4000.0 + n;
        QVERIFY(m_market->pushItems(id, {{sim::PushField::Bid1, bid}}) > 0);
        QTRY_COMPARE(double(w->quoteFollower()->lastQuote().buy1Price), bid);
    }
    QStringList written;
    for (const QString &line : log.lines()) {
        for (const char *level : {" INFO ", " WARNING ", " ERROR ", " FATAL "}) {
            if (line.contains(QLatin1String(level)))
                written << line;
        }
    }
    // Fewer lines than pushes: a line a push would be one twice a second all day.
    QVERIFY2(written.size() < pushes / 2, qPrintable(written.join(QLatin1Char('\n'))));
}

void TestClickPriceOrder::aCloseRightAfterAClickLetsItsRequestsGoOut()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    // More accounts than one turn sends: the rest wait for the next turns. (Unknown accounts: each
    // request ends in the window's own refusal line.)
    QList<MRVOrderFanOut::AccountCancel> cancels;
    for (int i = 0; i < MRVOrderFanOut::accountsPerTurn + 30; ++i)
        cancels << MRVOrderFanOut::AccountCancel{QString::number(990000 + i), QStringLiteral("u%1").arg(i), QString::number(i)};
    MRVOrderFanOut *fanOut = w->fanOut();
    fanOut->cancelOrders(cancels);
    QCOMPARE(fanOut->waitingAccounts(), 30);
    int waitingAtDeletion = -1;
    connect(w, &QObject::destroyed, this, [&waitingAtDeletion, fanOut] { waitingAtDeletion = fanOut->waitingAccounts(); });
    const QPointer<ClickPriceOrder> closed = w;
    w->close();
    QTRY_VERIFY(!closed);
    QCOMPARE(waitingAtDeletion, 0);
}

void TestClickPriceOrder::optionBoxesAndVolumePopup()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    Ui::ClickPriceOrderClass *ui = w->form();
    const QList<QPair<QCheckBox *, int (ClickPriceOrder::*)() const>> boxes{
        {ui->checkBox_Hedge, &ClickPriceOrder::speculationFlag},
        {ui->checkBox_quickOrder, &ClickPriceOrder::confirmOrder},
        {ui->checkBox_leftButtonOrderCancel, &ClickPriceOrder::rightButtonCancelOff}};
    for (const auto &b : boxes) {
        for (int round = 0; round < 2; ++round) {
            b.first->click();
            QCOMPARE((w->*b.second)(), 0);
            b.first->click();
            QCOMPARE((w->*b.second)(), 1);
        }
    }
    ui->checkBox->click();
    QCOMPARE(w->speculationFlag() + w->confirmOrder() + w->rightButtonCancelOff(), 3);

    // The pop-up opens under the volume box on a release in its field; the box takes what the order
    // window's takes, 100 as chosen.
    QLineEdit *field = ui->spnVolumeInput->findChild<QLineEdit *>();
    MRVVolumeInputPopup *popup = w->volumePopup();
    QVERIFY(popup->isHidden());
    QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->pos(), QPoint(ui->spnVolumeInput->geometry().left(), ui->spnVolumeInput->geometry().bottom()));
    QCOMPARE(popup->size(), QSize(120, 120));
    popup->findChildren<QPushButton *>().at(8)->click();
    QVERIFY(popup->isHidden());
    QCOMPARE(ui->spnVolumeInput->value(), 100);
    QCOMPARE(w->ladderView()->mainView()->orderVolume(), 100);
    QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QVERIFY(popup->isHidden());
}

// A wheel turn over the volume box the user is not editing leaves the lots a click sends.
void TestClickPriceOrder::wheelLeavesTheUnfocusedVolume()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QString faults = wheelStepsWithoutFocus({w->form()->spnVolumeInput});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

// An account that drops holds nothing the ladder may close: its kept positions follow the hub's.
void TestClickPriceOrder::aDroppedAccountHoldsNothingToClose()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->slotTraderStatusChanged(QStringLiteral("901"), TraderStatusConfirmed);
    MRVInvestorPositionModel p;
    p.m_instrumentID = QStringLiteral("rb2405");
    p.m_directionType = 0;
    p.m_tdPosition = 2;
    p.m_position = 2;
    hub->slotTraderPositionInit(QStringLiteral("901"), {p});
    QVERIFY(w->hasPositionInDirection(QStringLiteral("rb2405"), 0));
    QVERIFY(w->ladderView()->mainView()->hasPosition(QStringLiteral("rb2405")));
    hub->slotTraderStatusChanged(QStringLiteral("901"), TraderStatusDisconnected);
    QVERIFY(!w->hasPositionInDirection(QStringLiteral("rb2405"), 0));
    QVERIFY(!w->ladderView()->mainView()->hasPosition(QStringLiteral("rb2405")));
    hub->slotTraderStatusChanged(QStringLiteral("901"), TraderStatusNotConnected);
}

void TestClickPriceOrder::screenshot()
{
    ClickPriceOrder *w = open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->setCurrentInstrument(rb2405));
    QTRY_VERIFY(w->hasLadder());
    m_market->setPushIntervalMs(100);
    m_market->start();
    QTRY_VERIFY(!m_manager->getInstrumentQuoteSnapshot(rb2405).m_instrumentCode.isEmpty());
    w->form()->spnVolumeInput->setValue(3);
    MRVClickPriceOrderListView *frame = w->ladderView();
    MRVClickPriceOrderListMainView *body = frame->mainView();
    const int y = body->rowsArea().top() + 7 * body->rowHeight() + 10;
    QMouseEvent move(QEvent::MouseMove, QPointF(5 * (frame->width() - 1) / 6 + 6, y), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QCOMPARE(body->hoverZone(), 3);
    QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/clickpriceorder.png")));
}

QTEST_MAIN(TestClickPriceOrder)
#include "tst_clickpriceorder.moc"
