// The conditional-order page of the main window against the simulated quote server: the selections
// it takes over, the main window's tab clicks, and a send to the accounts ticked at that moment;
// and the stand-alone window's "下单" listing what it sends.
#include "connector/mrvcommandconnectorbase.h"
#include "custom/mrvtypednumberbox.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/condition/ctpconditionorderlist.h"
#include "form/condition/ctpconditionordermainform.h"
#include "manager/mrvorderinserttimer.h"
#include "form/orderpanel/ctpconditionordermainformpanel.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "form/timecondorder/ruleeditorpeer.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquotemanager.h"
#include "support/typing.h"
#include "ui_ctpconditionordermainform.h"
#include "ui_ctpconditionordermainformpanel.h"
#include "support/wheelinput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

// Drives the conditional-order panel and the stand-alone conditional-order window through their
// slots and widgets, with the quotes coming from one RuleEditorPeer. The peer is started and the
// broker registered once; init then resets the peer and the favourites before each case, and
// cleanup takes the confirm dialog's runner and the accounts away, so ticked accounts do not leak
// into the next case. A case takes an instrument through inputs(), waits where it needs the
// snapshot, then types or clicks. The confirm dialog is answered by a runner the case installs
// beforehand, which also lets the case read the dialog's rows.
class TestCTPConditionOrderMainFormPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void form();
    void selections_data();
    void selections();
    void tabClicks();
    void wheelChangesOnlyTheFocusedBox();
    void sendGoesToTheAccountsTickedNow();
    void screenshot();
    void windowListsWhatItSends();
    void keysBetweenQuotesEndTheWord();

private:
    using Panel = CTPConditionOrderMainFormPanel;
    MRVTraderDataManager::TraderData *addCheckedAccount(qint64 id, int multiplier);
    // Empty when the panel holds no instrument, which is how the cases tell a refused selection
    // from a taken one.
    static QString instrumentOf(Panel &p) { return p.inputs()->instrument().m_instrumentID; }

    RuleEditorPeer m_peer;
};

void TestCTPConditionOrderMainFormPanel::initTestCase()
{
    QVERIFY(m_peer.start());
    // Waiting here lets a case take an instrument straight after building its panel, without first
    // waiting for the peer itself.
    QVERIFY(m_peer.waitReady());
    MRVHttpCustomBroker dez;
    dez.id = 61;
    dez.serverType = QStringLiteral("DEZ");
    // addCheckedAccount gives its accounts broker id 61, so that broker has to exist before the
    // first account is added. Once is enough, as cleanup clears accounts and not brokers.
    MRVUserManager::instance()->addCustomBroker(dez);
}

void TestCTPConditionOrderMainFormPanel::init()
{
    m_peer.reset();
    MRVUserInstrumentManager::instance()->clear();
}

void TestCTPConditionOrderMainFormPanel::cleanup()
{
    // A runner may capture a case's locals by reference, as the one filling shown does. Left
    // installed, it could write into a list that no longer exists when the next case opens the
    // dialog.
    CTPConditionOrderConfirmDialog::setRunner({});
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}

void TestCTPConditionOrderMainFormPanel::cleanupTestCase()
{
    m_peer.stop();
}

// Adds an account to the hub, ticks it and returns the hub's own record. The multiplier is written
// before the tick, so whatever reacts to the tick already finds it. It is a percentage of the
// entered volume: with 50, an entry of 2 lots becomes 1.
MRVTraderDataManager::TraderData *TestCTPConditionOrderMainFormPanel::addCheckedAccount(qint64 id, int multiplier)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = 2;
    a.customBrokerId = 61; // on the maker's counter
    a.accountName = QStringLiteral("P%1").arg(id);
    MRVTraderDataManager::TraderData *td = hub->addAccount(a);
    td->multiplier = multiplier;
    hub->setAccountChecked(a, true);
    return td;
}

void TestCTPConditionOrderMainFormPanel::form()
{
    Panel p(QString(), nullptr);
    QCOMPARE(p.objectName(), QStringLiteral("CTPConditionOrderMainFormPanelClass"));
    QCOMPARE(p.size(), QSize(452, 270));
    QCOMPARE(p.form()->btnOrder->text(), QStringLiteral("下单"));
    QCOMPARE(p.form()->cbxPriceCondition->currentText(), QStringLiteral("小于"));
    QCOMPARE(p.form()->cbxValidTimerange->currentText(), QStringLiteral("当日有效"));
    QVERIFY(instrumentOf(p).isEmpty());
    // The panel has no list of sent orders and no cancel button.
    QVERIFY(!p.findChild<QWidget *>(QStringLiteral("tblOrder")));
    QVERIFY(!p.findChild<QWidget *>(QStringLiteral("btnCancel")));
}

void TestCTPConditionOrderMainFormPanel::selections_data()
{
    // Chooses what selections() does before selecting: "hidden" leaves out show(), "locked" clicks
    // the lock, "held" takes rb2405 in advance, and "shown" adds nothing to showing the panel.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("instrument"); // afterwards
    QTest::addColumn<int>("volume");         // afterwards, from 5
    // Volume tells a switch from a non-switch. The box holds 5 beforehand; taking a new instrument
    // puts it to 1, while a refused or repeated id leaves the 5.
    QTest::newRow("listed") << "shown" << "rb2405" << "rb2405" << 1;
    QTest::newRow("hidden") << "hidden" << "rb2405" << "" << 5;
    QTest::newRow("locked") << "locked" << "rb2405" << "" << 5;
    QTest::newRow("same id") << "held" << "rb2405" << "rb2405" << 5;
    // A shown and unlocked panel still refuses an option, and it refuses an id that is not listed
    // in the same way: the instrument stays empty.
    QTest::newRow("option") << "shown" << "m2405-C-3000" << "" << 5;
    QTest::newRow("unknown") << "shown" << "zz9999" << "" << 5;
}

void TestCTPConditionOrderMainFormPanel::selections()
{
    QFETCH(QString, setup);
    QFETCH(QString, selected);
    Panel p(QString(), nullptr);
    if (setup != QLatin1String("hidden")) {
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
    }
    if (setup == QLatin1String("locked"))
        p.form()->btnLock->click();
    if (setup == QLatin1String("held"))
        QVERIFY(p.inputs()->setCurrentInstrument(QStringLiteral("rb2405")));
    // Set after the "held" step has taken its instrument. In the other order that step would reset
    // the box to 1, and the row could not show that a repeated id keeps the volume.
    p.form()->spnVolumeInput->setValue(5);
    // The six selections run the same steps; each one is tried.
    AccountDetailPosition::PositionTableData position;
    position.m_instrumentID = selected;
    p.slotUpdateSelectedPosition(position);
    QTEST(instrumentOf(p), "instrument");
    QTEST(p.form()->spnVolumeInput->value(), "volume");
    // Where the position was taken, the next two slots meet the id already held and must leave the
    // volume at 1. Where it was refused, they have to refuse it as well.
    MRVInstrumentModel im;
    im.m_instrumentID = selected;
    p.slotUpdateSelectedUserInstrument(im);
    AccountDetailOrder::OrderTableData order;
    order.order.m_instrumentCode = selected;
    p.slotUpdateSelectedOrder(order);
    QTEST(instrumentOf(p), "instrument");
    QTEST(p.form()->spnVolumeInput->value(), "volume");
}

void TestCTPConditionOrderMainFormPanel::tabClicks()
{
    Panel p(QString(), nullptr);
    QVERIFY(p.inputs()->setCurrentInstrument(QStringLiteral("rb2405")));
    const QString total = p.form()->lblVolumeTotal->text();
    // "CTP条件单", the "点价下单" page and a bar's empty area change nothing.
    for (int index : {1, 2, -1})
        p.slotSubOrderTabBarClicked(index);
    QCOMPARE(instrumentOf(p), QStringLiteral("rb2405"));
    // "下单" takes the ticked accounts; the total keeps its text until the next computation.
    addCheckedAccount(981, 100);
    p.slotOrderTabBarClicked(1);
    QCOMPARE(p.inputs()->accountLimits()->accountIds(), QList<qint64>{981});
    QCOMPARE(p.form()->lblVolumeTotal->text(), total);
    QCOMPARE(instrumentOf(p), QStringLiteral("rb2405"));
    // "账号" and "普通下单" give the instrument back; the lock and the labels stay.
    p.slotOrderTabBarClicked(0);
    QVERIFY(instrumentOf(p).isEmpty());
    QVERIFY(p.form()->edtInstrumentID->text().isEmpty());
    // The click on "账号" has just let rb2405 go, so it is taken again; otherwise the next tab click
    // would have nothing to give back.
    QVERIFY(p.inputs()->setCurrentInstrument(QStringLiteral("rb2405")));
    p.slotSubOrderTabBarClicked(0);
    QVERIFY(instrumentOf(p).isEmpty());
    // The panel empties within the click, but the peer learns of the cancellation later, so this
    // check polls.
    QTRY_VERIFY(!m_peer.counted(QStringLiteral("rb2405")));
}

// A notch over the unfocused "价格条件" or "有效期间" leaves them, as over every other value box.
void TestCTPConditionOrderMainFormPanel::wheelChangesOnlyTheFocusedBox()
{
    Panel p(QString(), nullptr);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QVERIFY(p.inputs()->setCurrentInstrument(QStringLiteral("rb2405")));
    // The order-price box is disabled until a quote has come. Waiting here gives it the chance to
    // be among the boxes collected next.
    QTRY_VERIFY(p.form()->spnPriceOrderInput->isEnabled());
    const QList<QWidget *> boxes = turnableValueBoxes(&p);
    // An empty list would report no faults and let the case pass, so the boxes that matter are
    // first shown to be in it.
    QVERIFY(boxes.contains(p.form()->cbxPriceCondition) && boxes.contains(p.form()->cbxValidTimerange));
    QVERIFY(boxes.contains(p.form()->spnVolumeInput));
    const QString faults = wheelStepsWithoutFocus(boxes);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestCTPConditionOrderMainFormPanel::sendGoesToTheAccountsTickedNow()
{
    // P991 is ticked when the panel is built and P992 is not; before the send this is turned
    // round. A panel that kept the accounts it was built with would list P991 in the dialog.
    addCheckedAccount(991, 100);
    Panel p(QString(), nullptr);
    QVERIFY(p.inputs()->setCurrentInstrument(QStringLiteral("rb2405")));
    // The snapshot puts the price back to "对手价".
    QTRY_COMPARE(p.inputs()->priceMode(), int(ConditionFormInputs::Opponent));
    p.form()->spnPriceConditionInput->setValue(3500);
    p.form()->spnVolumeInput->setValue(2);
    // Ticked after the panel was made, and one unticked.
    addCheckedAccount(992, 50);
    MRVHttpAccount first;
    // Nothing but the id is filled in, so the untick has to find the account by its id.
    first.id = 991;
    MRVTraderDataManager::getInstance()->setAccountChecked(first, false);
    QStringList shown;
    // Notes each row of the dialog as name and volume, such as "P992:1", then answers as a
    // cancelled dialog does.
    CTPConditionOrderConfirmDialog::setRunner([&shown](CTPConditionOrderConfirmDialog *d) {
        for (const auto &row : d->rows())
            shown << row.account->text() + QLatin1Char(':') + QString::number(row.volume->value());
        return int(QDialog::Rejected);
    });
    p.form()->btnOrder->click();
    // A refusal before the dialog would leave shown empty without a reason, so the boxes are
    // looked at first. value(0) is used because the message may be put together while the list is
    // empty.
    QVERIFY2(m_peer.boxes.isEmpty(), qPrintable(m_peer.boxes.value(0).title + m_peer.boxes.value(0).text));
    // The entered 2 lots at a multiplier of 50 give 2 * 50 / 100 = 1.
    QCOMPARE(shown, QStringList{QStringLiteral("P992:1")});
}

// The first key in the order-price box ends the word's mode and no quote writes over the keys, in
// the trigger box either.
void TestCTPConditionOrderMainFormPanel::keysBetweenQuotesEndTheWord()
{
    // A combination's price can lie below zero, which makes "-12" a sensible entry and lets the
    // pushes quote negative prices too.
    const QString spread = QStringLiteral("SP m2401&m2405");
    Panel p(QString(), nullptr);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QVERIFY(p.inputs()->setCurrentInstrument(spread));
    QTRY_VERIFY(!p.inputs()->follower()->isQuotePending());
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the snapshot, which sets the mode, is in
    QLineEdit *price = p.form()->spnPriceOrderInput->findChild<QLineEdit *>();
    QTRY_COMPARE(price->text(), QStringLiteral("对手价"));
    // Each push moves the prices by one, so a box that follows the quotes cannot keep its text by
    // chance. The first push brings -10 as last price and ask and -11 as bid, the second -11 and
    // -12.
    int pushes = 0;
    const auto between = [&] {
        ++pushes;
        MRVInstrumentQuoteModel q;
        q.m_instrumentCode = spread;
        q.m_updateTime = p.inputs()->quote().m_updateTime + 1; // after the held quote: a live push
        q.m_lastPrice = q.sell1Price = -9 - pushes;
        q.buy1Price = -10 - pushes;
        q.sell1Volume = q.buy1Volume = 3;
        emit m_peer.manager->signalOutInstrumentSimpleQuoteChanged(q);
        // Delivers whatever the push has queued before the next key is typed. Without it an
        // overwrite could come after the text was compared and go unnoticed.
        QCoreApplication::processEvents();
    };
    // While typed, these texts pass through stages that are not numbers yet or not finished, such
    // as "-", "." and "3600.", and a push may come at each of them.
    for (const QString &typed : {QStringLiteral("-12"), QStringLiteral(".5"), QStringLiteral("3600.5")}) {
        for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(p.form()->spnPriceOrderInput),
                                      static_cast<QAbstractSpinBox *>(p.form()->spnPriceConditionInput)}) {
            QLineEdit *edit = box->findChild<QLineEdit *>();
            edit->setFocus();
            // With everything selected the first key replaces the word or the previous number
            // instead of being added to it.
            edit->selectAll();
            typeKeysWithBetween(edit, typed, between);
            QCOMPARE(edit->text(), typed);
        }
        QCOMPARE(p.inputs()->priceMode(), int(ConditionFormInputs::Typed));
        double trigger = 0;
        QVERIFY(MRVTypedNumberBox::price(p.form()->spnPriceConditionInput, &trigger));
        QCOMPARE(trigger, typed.toDouble());
        // The word again, for the next round.
        p.inputs()->setPriceMode(ConditionFormInputs::Opponent);
        between();
        QCOMPARE(price->text(), QStringLiteral("对手价"));
    }
}

void TestCTPConditionOrderMainFormPanel::screenshot()
{
    addCheckedAccount(995, 100);
    Panel p(QString(), nullptr);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QVERIFY(p.inputs()->setCurrentInstrument(QStringLiteral("rb2405")));
    QTRY_VERIFY(p.form()->lblSellOne->text() != QStringLiteral("卖一   ----"));
    QVERIFY(p.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ctpconditionordermainformpanel.png")));
}

void TestCTPConditionOrderMainFormPanel::windowListsWhatItSends()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the delayed order waits
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // The status slot takes the id from the hub's record, which is a string, and not the number
    // the account was added with.
    for (qint64 id : {996, 997})
        hub->slotTraderStatusChanged(addCheckedAccount(id, 100)->id, TraderStatusConfirmed);
    CTPConditionOrderMainForm w(QString(), nullptr);
    w.resetAndShow();
    w.resize(760, 620);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.setCurrentInstrument(QStringLiteral("rb2405")));
    QTRY_COMPARE(w.priceInputMode(), int(ConditionFormInputs::Opponent));
    w.form()->spnPriceConditionInput->setValue(3500);
    w.form()->spnVolumeInput->setValue(2);
    // Both held by the timer: no trader runs here to take an order at once.
    CTPConditionOrderConfirmDialog::setRunner([](CTPConditionOrderConfirmDialog *d) {
        for (const auto &row : d->rows()) {
            // Index 1 is the delayed send, which makes the seconds below count and the rows read
            // "延时中".
            row.timing.timing->setCurrentIndex(1);
            row.timing.seconds->setValue(30);
        }
        // The dialog is closed by its own OK handler and its result is read afterwards, so a
        // refusal in that handler would reach the caller instead of being covered by a fixed
        // answer.
        d->okButtonClicked(false);
        return d->result();
    });
    w.form()->btnOrder->click();
    QVERIFY2(m_peer.boxes.isEmpty(), qPrintable(m_peer.boxes.value(0).title + m_peer.boxes.value(0).text));
    // One row per account before it left, waiting at the timer.
    QCOMPARE(w.orderList()->rows().size(), 2);
    // Rows follow the order in which the accounts were added. Column 1 is the account, column 3
    // the state and column 6 the condition.
    QCOMPARE(w.form()->tblOrder->item(0, 1)->text(), QStringLiteral("P996"));
    QCOMPARE(w.form()->tblOrder->item(1, 3)->text(), QStringLiteral("延时中"));
    // Five characters cover the comparison word, the space and the first two digits of 3500, so
    // the way the rest of the number is written does not matter.
    QCOMPARE(w.form()->tblOrder->item(0, 6)->text().left(5), QStringLiteral("小于 35"));
    w.form()->tblOrder->selectRow(1);
    QVERIFY(w.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ctpconditionordermainform-rows.png")));
    // Cancelling works on the selected row: row 1 goes first and row 0 needs a selection and a
    // cancel of its own.
    w.orderList()->cancelOrderActionTriggeredSlot(false);
    QCOMPARE(w.form()->tblOrder->item(1, 3)->text(), QStringLiteral("延时取消"));
    w.form()->tblOrder->selectRow(0);
    w.orderList()->cancelOrderActionTriggeredSlot(false);
    QCOMPARE(w.form()->tblOrder->item(0, 3)->text(), QStringLiteral("延时取消"));
    // The timer is one object for the whole process, so its usual interval is put back for
    // whatever runs next.
    timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    w.close();
}

QTEST_MAIN(TestCTPConditionOrderMainFormPanel)
#include "tst_ctpconditionordermainformpanel.moc"
