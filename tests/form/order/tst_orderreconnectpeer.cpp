// A local account's working orders across a dropped counter front: the order window sends one and
// a close-and-reverse another against the simulated counter front, the front drops, the account is
// started again, and the counter replays the day's orders to the new session. They keep the
// numbers they were sent with, so the window's row and the close-and-reverse follow their fills.
#include "custom/mrvmenurunner.h"
#include "custom/mrvmessagebox.h"
#include "db/mrvlocaldbmanager.h"
#include "form/order/orderconfirmdialog.h"
#include "form/order/ordermainform.h"
#include "form/shell/shellmetatypes.h"
#include "manager/bothroads.h"
#include "manager/loccomplicatedtrademanager.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "quote/mrvquotemanager.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "sim/quotemarket.h"
#include "support/orderpeerteardown.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "ui_ordermainform.h"
#include "util/mrvstartupvalues.h"
#include "quote/mrvinstrumentresolver.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2405"); // SHFE, on the quote server's list

using TraderData = MRVTraderDataManager::TraderData;

} // namespace

class TestOrderReconnectPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void workingOrdersKeepTheirNumbersAcrossARestart();

private:
    TraderData *local() const
    {
        return MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id);
    }
    // The custom number the hub holds for the order the counter knows by a reference, -1 without it.
    int hubCustom(const std::string &orderRef) const;
    QList<counterwire::Message> counterOrders() { return m_counter.book(m_local.brokerid, m_local.accountName).orders; }
    LOCBackhandData backhand() const;

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    MRVHttpAccount m_local = peerAccount(831, 1, QStringLiteral("880001"), QStringLiteral("123456"));
};

void TestOrderReconnectPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    registerShellMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10); // no price: its orders rest
    // Two lots of yesterday to close and reverse.
    counterwire::Message held;
    held.set("InstrumentID", instrument.toStdString());
    held.set("PosiDirection", "2");
    held.set("HedgeFlag", "1");
    held.setInt("Position", 2);
    held.setInt("YdPosition", 2);
    held.setDouble("OpenCost", 780000.0);
    held.setDouble("PositionCost", 780000.0);
    m_counter.book(m_local.brokerid, m_local.accountName).positions << held;
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1); // the order groups' store
    MRVQuoteManager *quotes = startProgramQuotes(m_sim.quotePort());
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isInitFinished(), 10000);
    QTRY_COMPARE(int(quotes->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));

    LOCComplicatedTradeManager::getInstance(); // follows the hub from here on
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_local}, {});
    hub->startInitAccounts({m_local});
    hub->setAccountChecked(m_local, true);
    QTRY_COMPARE_WITH_TIMEOUT(int(local()->status), int(TraderStatusConfirmed), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(local()->positions.size(), 1, 10000);
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &box) {
        qWarning() << "unexpected box" << box.title << box.text;
        return QMessageBox::Ok;
    });
    MRVMenuRunner::setChooser([](QMenu *, const QPoint &) -> QAction * { return nullptr; });
}

void TestOrderReconnectPeer::cleanupTestCase()
{
    QVERIFY(tearDownOrderPeerSuite(m_local.id));
}

int TestOrderReconnectPeer::hubCustom(const std::string &orderRef) const
{
    const QString ending = QLatin1Char('|') + QString::fromStdString(orderRef);
    for (const MRVOrderModel &o : local()->orders)
        if (o.m_orderID.endsWith(ending))
            return o.custom;
    return -1;
}

LOCBackhandData TestOrderReconnectPeer::backhand() const
{
    const QList<LOCBackhandData> all = LOCComplicatedTradeManager::getInstance()->backhandRecords();
    return all.isEmpty() ? LOCBackhandData() : all.last();
}

void TestOrderReconnectPeer::workingOrdersKeepTheirNumbersAcrossARestart()
{
    // A fast buy from the window and the close leg of a close-and-reverse: both rest at the counter.
    auto w = std::make_unique<OrderMainForm>(instrument, nullptr);
    w->showForm();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isQuotePending(), 10000);
    QTRY_VERIFY(!w->form()->lblBuyPrice->text().isEmpty());
    w->form()->fastOrderCheckBox->setChecked(false);
    w->form()->fastOrderCheckBox->click();
    w->form()->spnVolumeInput->setValue(1);
    QTest::mouseClick(w->form()->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(w->orderRows().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w->form()->tblOrder->item(0, 3)->text(), QStringLiteral("未成交"), 10000);
    const int rowNumber = w->orderRows().first().customNo;
    const QTime now = QTime::currentTime();
    QCOMPARE(int(LOCComplicatedTradeManager::getInstance()->closeAndBackhand(
                 local()->id, MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy, now.hour(), now.minute(), now.second(), 1, 1, true)),
             int(CloseAndBackhandStarted));
    QTRY_COMPARE_WITH_TIMEOUT(backhand().m_state, 2, 10000);
    const int closeNumber = backhand().m_closeLeg.m_customNo;
    QVERIFY(closeNumber > 0);
    QCOMPARE(counterOrders().size(), 2);
    const std::string buyRef = counterOrders().at(0).text("OrderRef");
    const std::string closeRef = counterOrders().at(1).text("OrderRef");
    const double closePrice = counterOrders().at(1).real("LimitPrice");

    // The front drops, the account ends and is started again: a new counter session.
    m_counter.disconnectAll();
    QTRY_COMPARE_WITH_TIMEOUT(int(local()->status), int(TraderStatusDisconnected), 10000);
    MRVAccountCommands::forRoad(MRVAccountRoad::Local)->startAccounts({m_local}, nullptr, {});
    QTRY_COMPARE_WITH_TIMEOUT(int(local()->status), int(TraderStatusConfirmed), 15000);

    // The counter's replay carries the numbers the orders were sent with, not their references.
    QCOMPARE(hubCustom(buyRef), rowNumber);
    QCOMPARE(hubCustom(closeRef), closeNumber);

    // The market reaches both: the row shows its fill, and the filled close lets the reverse go out,
    // which completes the close-and-reverse.
    m_counter.setPrice(instrument, closePrice);
    QTRY_COMPARE_WITH_TIMEOUT(w->orderRows().first().order.orderStatus, 2, 10000);
    QCOMPARE(w->form()->tblOrder->item(0, 3)->text(), QStringLiteral("已成交"));
    QTRY_COMPARE_WITH_TIMEOUT(backhand().m_state, 5, 10000);
    QCOMPARE(backhand().m_stateTrace, (QVector<int>{0, 1, 2, 3, 4, 5}));
}

QTEST_MAIN(TestOrderReconnectPeer)
#include "tst_orderreconnectpeer.moc"
