// The conditional-order confirmation dialog: its summary lines, its rows and total, the remembered
// timings with their reset, and what confirming and cancelling hand back.
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "support/confirmvolumes.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "support/wheelinput.h"
#include "ui_ctpconditionorderconfirmdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

namespace {

// Checks the confirmation dialog in two ways. Some tests build it directly, hand it an info and
// read its rows, labels and accountResults; others go through the static confirm(), with a runner
// standing in for the user that works the widgets and returns the dialog's result. Both depend on
// the saved timings in the settings singleton, which are matched to a row by account id, so a
// timing must be stored before the dialog gets its info. That store and the runner outlive a
// single test: init empties the one and cleanup clears the other.
CTPConditionOrderConfirmInfo info(const QList<int> &shares)
{
    CTPConditionOrderConfirmInfo i;
    i.instrument.instrument.m_instrumentID = QStringLiteral("cu2033");
    i.triggerMode = ConditionTriggerLessEqual;
    i.triggerPrice = 15000;
    i.instrument.product.m_productID = QStringLiteral("cu");
    i.instrument.product.m_priceDecimals = 0;
    // Ids count from 1001 and names from acc1, so info({3, 1, 0}) gives 1001/acc1 with 3 lots,
    // 1002/acc2 with 1 and 1003/acc3 with 0. Tests rely on this when they store a timing under
    // "1001" and expect it in the first row.
    for (int j = 0; j < shares.size(); ++j)
        i.accounts << OrderConfirmAccountInfo{QString::number(1001 + j), QStringLiteral("acc%1").arg(j + 1), shares.at(j)};
    return i;
}

// The key is the account id a row is looked up by; the account name is the same for all options
// and plays no part in the checks. The mode is the index in the row's timing box: 0 sends at once,
// 1 after the delay, 2 at a random moment within it.
MRVUserSettingManager::OrderInsertOption option(const QString &key, int mode, int delay)
{
    MRVUserSettingManager::OrderInsertOption o;
    o.key = key;
    o.accountName = QStringLiteral("acc");
    o.timingMode = mode;
    o.delaySeconds = delay;
    return o;
}

} // namespace

// Qt Test runs init and cleanup around each data row as well as each plain test, so no row of a
// table sees timings left by the one before.
class TestCTPConditionOrderConfirmDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void summary_data();
    void summary();
    void rowsAndTotal();
    void savedTimingsResetThenCancel();
    void confirmReturnsEveryRowAndSaves();
    void enterConfirmsKeepingTheDelays();
    void returnPressesTheFocusedButton();
    void wheelLeavesUnfocusedRows();
    void longListComesOverLaterTurns();
    void typedVolumes_data();
    void typedVolumes();
    void zeroInEveryRowIsSaid();
    void typedDelays_data();
    void typedDelays();
    void screenshot();

private:
    QStringList savedKeys() const;
    TestWorkspace *m_ws = nullptr;
    // Fetched once when the test object is built, before the first workspace exists, which is why
    // init has to load the options again for each test.
    MRVUserSettingManager *m_settings = MRVUserSettingManager::instance();
};

void TestCTPConditionOrderConfirmDialog::init()
{
    m_ws = new TestWorkspace;
    // Loading comes after the workspace is made and before the removal; emptying first would let
    // the load bring stored options back in.
    m_settings->loadUserOrderInsertOption(MRVUserManager::instance()->getUserName());
    for (const auto &o : m_settings->getUserOrderInsertOptions())
        m_settings->removeUserOrderInsertOption(o.key);
}

void TestCTPConditionOrderConfirmDialog::cleanup()
{
    // The runner is static and several tests give it lambdas that capture locals by reference.
    // Left in place, it would be called by a later test with those locals gone.
    CTPConditionOrderConfirmDialog::setRunner({});
    delete m_ws;
    m_ws = nullptr;
}

QStringList TestCTPConditionOrderConfirmDialog::savedKeys() const
{
    QStringList keys;
    for (const auto &o : m_settings->getUserOrderInsertOptions())
        keys << QStringLiteral("%1:%2:%3").arg(o.key).arg(o.timingMode).arg(o.delaySeconds);
    // One string per option, such as "9:2:7" for key 9, mode 2 and 7 seconds. The order is the
    // store's own, so a test expecting several entries sorts them first.
    return keys;
}

void TestCTPConditionOrderConfirmDialog::summary_data()
{
    QTest::addColumn<int>("triggerMode");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("priceMode");
    QTest::addColumn<double>("orderPrice");
    QTest::addColumn<int>("validity");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("operation");
    // Modes 0 to 2 are shown as a price word and ignore the order price, here -1.
    QTest::newRow("buy open opponent") << 2 << 0 << 0 << 0 << -1.0 << 0 << 0 << "cu2033价格小于等于15000"
                                       << "买入,开仓,对手价,当日有效";
    // Trigger mode 7 has no wording, so the instrument and the price stand side by side with
    // nothing between them.
    QTest::newRow("no comparison word") << 7 << 0 << 0 << 1 << -1.0 << 1 << 0 << "cu2033价格15000"
                                        << "买入,开仓,市价,长期有效";
    // The dialog takes the offset as orders record it, where a close is 1. The entry form's own
    // value for a close, 2, has no word here and leaves an empty field between two commas.
    QTest::newRow("offset 2 has no word") << 1 << 1 << 2 << 2 << -1.0 << 0 << 0 << "cu2033价格大于15000"
                                          << "卖出,,超价,当日有效";
    // Mode 3 prints the order price itself. The product's decimals shape the trigger price too:
    // 15000 with one decimal reads 15000.0.
    QTest::newRow("explicit price, 1 decimal") << 3 << 1 << 1 << 3 << 15012.5 << 0 << 1
                                               << "cu2033价格大于等于15000.0" << "卖出,平仓,15012.5,当日有效";
}

void TestCTPConditionOrderConfirmDialog::summary()
{
    QFETCH(int, triggerMode);
    QFETCH(int, direction);
    QFETCH(int, offset);
    QFETCH(int, priceMode);
    QFETCH(double, orderPrice);
    QFETCH(int, validity);
    QFETCH(int, decimals);
    CTPConditionOrderConfirmInfo i = info({1});
    i.triggerMode = CTPConditionOrderPriceTriggerMode(triggerMode);
    i.direction = direction;
    i.offset = MRVTradeOffsetType(offset);
    i.priceInputMode = CTPConditionOrderPriceInputMode(priceMode);
    i.orderPrice = orderPrice;
    i.validTimeRange = CTPConditionOrderValidTimeRange(validity);
    // All fields have to be set before the info is handed over, because the dialog writes both
    // summary lines from it in that call; the labels are read without showing the dialog.
    i.instrument.product.m_priceDecimals = qint8(decimals);
    CTPConditionOrderConfirmDialog d;
    d.setConditionOrderConfirmInfo(i);
    QTEST(d.form()->lblTriggerCondition->text(), "trigger");
    QTEST(d.form()->lblTriggerOperation->text(), "operation");
}

void TestCTPConditionOrderConfirmDialog::rowsAndTotal()
{
    CTPConditionOrderConfirmDialog d;
    QCOMPARE(d.size(), QSize(546, 622));
    QCOMPARE(d.windowTitle(), QStringLiteral("条件单确认"));
    d.setConditionOrderConfirmInfo(info({3, 1, 0}));
    QCOMPARE(d.rows().size(), 3);
    QCOMPARE(d.rows().at(0).account->text(), QStringLiteral("acc1"));
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共4手"));
    // The total follows the box at once, with no event loop running: 3 + 1 + 5 = 9.
    d.rows().at(2).volume->setValue(5);
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共9手"));
    // The box bounds the volume.
    d.rows().at(0).volume->setValue(5000);
    QCOMPARE(d.rows().at(0).volume->value(), 1000);

    CTPConditionOrderConfirmDialog empty;
    // With no accounts the total must still be written, as zero lots.
    empty.setConditionOrderConfirmInfo(info({}));
    QCOMPARE(empty.form()->lblOrderVolumeTotal->text(), QStringLiteral("共0手"));

    // An account that is not ready is left out: its row says why, its lots are not counted and it
    // gives no result.
    CTPConditionOrderConfirmInfo notReady = info({3, 1, 2});
    // Only the middle account is held back, so the total is 3 + 2 = 5 and its own single lot is
    // missing from it.
    notReady.accounts[1].goesOut = false;
    notReady.accounts[1].state = QStringLiteral("已断开");
    CTPConditionOrderConfirmDialog e;
    e.setConditionOrderConfirmInfo(notReady);
    QVERIFY(!e.rows().at(0).leftOut);
    QVERIFY(e.rows().at(1).leftOut);
    QCOMPARE(e.rows().at(1).leftOut->text(), QStringLiteral("已断开，不下单"));
    QVERIFY(!e.rows().at(1).volume->isEnabled());
    QCOMPARE(e.form()->lblOrderVolumeTotal->text(), QStringLiteral("共5手"));
    e.okButtonClicked(false);
    QCOMPARE(e.accountResults.size(), 2);
    QCOMPARE(e.accountResults.at(0).accountName, QStringLiteral("acc1"));
    // Results are packed without the account left out: acc3 is the third row but the second
    // result. Code that pairs results with rows by index would go wrong here, so match them by
    // account.
    QCOMPARE(e.accountResults.at(1).accountName, QStringLiteral("acc3"));
}

void TestCTPConditionOrderConfirmDialog::savedTimingsResetThenCancel()
{
    // Account 1001 is in the dialog and 9 is not. The reset may clear the timings of the accounts
    // it shows, while the entry of 9 has to survive.
    m_settings->setUserOrderInsertOption({option("1001", 1, 30), option("9", 2, 7)});
    CTPConditionOrderConfirmDialog::setRunner([this](CTPConditionOrderConfirmDialog *d) {
        // The first row starts from its saved timing with the seconds enabled; the second has none
        // saved and starts at index 0 with the seconds disabled.
        const auto &rows = d->rows();
        if (rows.at(0).timing.timing->currentText() != QStringLiteral("指定时间后")
            || rows.at(0).timing.seconds->value() != 30 || !rows.at(0).timing.seconds->isEnabled()
            || rows.at(1).timing.timing->currentIndex() != 0 || rows.at(1).timing.seconds->isEnabled())
            return -1;
        d->form()->btnResetOrderOption->click();
        if (rows.at(0).timing.timing->currentIndex() != 0 || rows.at(0).timing.seconds->value() != 0
            || rows.at(0).timing.seconds->isEnabled() || d->result() != 0)
            return -2;
        d->form()->cancelButton->click();
        return d->result();
    });
    QList<CTPConditionOrderConfirmAccountResult> rows;
    QVERIFY(!CTPConditionOrderConfirmDialog::confirm(nullptr, info({1, 2}), &rows));
    QVERIFY(rows.isEmpty());
    // The reset was written at once; the cancel did not bring it back.
    QCOMPARE(savedKeys(), QStringList{QStringLiteral("9:2:7")});
    // Loading again makes the second comparison check what was stored, not just what the manager
    // held in memory.
    m_settings->loadUserOrderInsertOption(MRVUserManager::instance()->getUserName());
    QCOMPARE(savedKeys(), QStringList{QStringLiteral("9:2:7")});
}

void TestCTPConditionOrderConfirmDialog::confirmReturnsEveryRowAndSaves()
{
    CTPConditionOrderConfirmDialog::setRunner([](CTPConditionOrderConfirmDialog *d) {
        const auto &rows = d->rows();
        // A zero in one row is accepted as long as another row has lots; here acc2 still sends 1.
        // The case of zeros throughout is refused, as zeroInEveryRowIsSaid checks.
        rows.at(0).volume->setValue(0);
        rows.at(1).timing.timing->setCurrentIndex(1);
        rows.at(1).timing.seconds->setValue(12);
        rows.at(1).timing.timing->setCurrentIndex(0); // the seconds stay, disabled
        rows.at(2).timing.timing->setCurrentIndex(2);
        rows.at(2).timing.seconds->setValue(5);
        d->form()->okButton->click();
        return d->result();
    });
    QList<CTPConditionOrderConfirmAccountResult> rows;
    QVERIFY(CTPConditionOrderConfirmDialog::confirm(nullptr, info({3, 1, 0}), &rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).volume, 0); // kept, with its timing stored
    QCOMPARE(rows.at(1).accountName, QStringLiteral("acc2"));
    QCOMPARE(rows.at(1).timingMode, 0);
    QCOMPARE(rows.at(1).delaySeconds, 12);
    QCOMPARE(rows.at(2).timingMode, 2);
    QCOMPARE(rows.at(2).delaySeconds, 5);
    m_settings->loadUserOrderInsertOption(MRVUserManager::instance()->getUserName());
    QStringList keys = savedKeys();
    keys.sort();
    // The rows with volume 0 have their timings stored too, and 1002 keeps its 12 seconds although
    // its mode is back to 0.
    QCOMPARE(keys, (QStringList{QStringLiteral("1001:0:0"), QStringLiteral("1002:0:12"), QStringLiteral("1003:2:5")}));
}

// A long list makes its first rows with the dialog and the rest over the next event-loop turns; a
// row not made yet still counts in the total and answers OK and "设定复位" as its boxes would.
// Return in the real dialog: "确定" answers and the saved delay stays with the row and the store.
void TestCTPConditionOrderConfirmDialog::enterConfirmsKeepingTheDelays()
{
    m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
    QList<CTPConditionOrderConfirmAccountResult> rows;
    QVERIFY(confirmedByReturn<CTPConditionOrderConfirmDialog>(
        [&rows] { return CTPConditionOrderConfirmDialog::confirm(nullptr, info({2, 3}), &rows); }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).timingMode, 1);
    QCOMPARE(rows.at(0).delaySeconds, 30);
    // Looked up with contains because confirming also stores the timing of the other row, 1002.
    QVERIFY(savedKeys().contains(QStringLiteral("1001:1:30")));
}

// Return on a focused "取消" or "设定复位" presses that button, never "确定": nothing is confirmed,
// and the reset clears the saved delays and leaves the dialog open.
void TestCTPConditionOrderConfirmDialog::returnPressesTheFocusedButton()
{
    for (const QString &name : {QStringLiteral("cancelButton"), QStringLiteral("btnResetOrderOption")}) {
        // Stored anew in each round, so that the reset round starts from a saved delay whatever
        // the round before did.
        m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
        QStringList pressed;
        bool leftOpen = false;
        // Set up before confirm(), which does not return until the dialog is closed.
        pressReturnOnButtonWhenModal<CTPConditionOrderConfirmDialog>(name, &pressed, &leftOpen);
        QList<CTPConditionOrderConfirmAccountResult> rows;
        QVERIFY(!CTPConditionOrderConfirmDialog::confirm(nullptr, info({2, 3}), &rows));
        QCOMPARE(pressed, QStringList{name});
        QVERIFY(rows.isEmpty());
        const bool reset = name == QLatin1String("btnResetOrderOption");
        QCOMPARE(leftOpen, reset);
        QCOMPARE(savedKeys().contains(QStringLiteral("1001:1:30")), !reset);
    }
}

// A wheel turn over a row's volume, timing or delay changes it only while the user edits it.
void TestCTPConditionOrderConfirmDialog::wheelLeavesUnfocusedRows()
{
    // Saved mode 1 enables the delay box. A disabled box ignores the wheel anyway, and the check
    // on it would prove nothing.
    m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
    CTPConditionOrderConfirmDialog d;
    d.setConditionOrderConfirmInfo(info({2, 3}));
    d.resize(1000, 600);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(!d.rows().isEmpty());
    const CTPConditionOrderConfirmRowWidgets &row = d.rows().first();
    const QString faults = wheelStepsWithoutFocus({row.volume, row.timing.seconds, row.timing.timing});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestCTPConditionOrderConfirmDialog::longListComesOverLaterTurns()
{
    const int first = CTPConditionOrderConfirmDialog::kFirstRows;
    // Two full turns and five more rows, so the last three rows, which carry the special cases
    // below, are certain to be made late.
    const int n = first + 2 * CTPConditionOrderConfirmDialog::kRowsPerTurn + 5;
    QList<int> shares;
    for (int i = 0; i < n; ++i)
        shares << 1;
    shares[n - 3] = 5000; // the box would hold 1000
    CTPConditionOrderConfirmInfo i = info(shares);
    const QString late = i.accounts.at(n - 1).accountId;
    // The last account has a valid saved timing; the one before it has mode 9, which matches no
    // item of the timing box.
    m_settings->setUserOrderInsertOption({option(late, 2, 7), option(i.accounts.at(n - 2).accountId, 9, 40)});
    // n - 1 rows of one lot each, plus the 5000 counted as 1000.
    const QString total = QStringLiteral("共%1手").arg(n - 1 + 1000);

    // Answered before the later rows are made.
    {
        CTPConditionOrderConfirmDialog d;
        d.setConditionOrderConfirmInfo(i);
        QCOMPARE(d.rows().size(), first);
        QCOMPARE(d.form()->lblOrderVolumeTotal->text(), total);
        d.okButtonClicked(false);
        QCOMPARE(d.accountResults.size(), n);
        QCOMPARE(d.accountResults.at(n - 3).volume, 1000);
        QCOMPARE(d.accountResults.at(n - 1).accountName, i.accounts.at(n - 1).accountName);
        QCOMPARE(d.accountResults.at(n - 1).timingMode, 2);
        QCOMPARE(d.accountResults.at(n - 1).delaySeconds, 7);
        // A saved mode of no item starts as "立即下单" with no seconds.
        QCOMPARE(d.accountResults.at(n - 2).timingMode, 0);
        QCOMPARE(d.accountResults.at(n - 2).delaySeconds, 0);
    }
    // Reset before they are made: they come up reset.
    {
        CTPConditionOrderConfirmDialog d;
        d.setConditionOrderConfirmInfo(i);
        d.show();
        // Called before the event loop has had a turn, while the last rows do not exist yet. The
        // QTRY_COMPARE below then runs the loop until they do.
        d.resetButtonClicked(false);
        QTRY_COMPARE(d.rows().size(), n);
        QCOMPARE(d.rows().at(n - 1).timing.timing->currentIndex(), 0);
        QCOMPARE(d.rows().at(n - 1).timing.seconds->value(), 0);
    }
    // Shown: the later rows appear in order below the first ones, with their starting values.
    m_settings->setUserOrderInsertOption({option(late, 2, 7)});
    CTPConditionOrderConfirmDialog d;
    d.setConditionOrderConfirmInfo(i);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_COMPARE(d.rows().size(), n);
    const auto &rows = d.rows();
    // Starts at 1 because each row is compared with the one above it; row 0 gives the column's x
    // position.
    for (int r = 1; r < n; ++r) {
        QCOMPARE(rows.at(r).account->text(), i.accounts.at(r).accountName);
        QVERIFY(rows.at(r).account->isVisible() && rows.at(r).unit->isVisible());
        QVERIFY(rows.at(r).volume->y() > rows.at(r - 1).volume->y());
        QCOMPARE(rows.at(r).volume->x(), rows.at(0).volume->x());
    }
    QCOMPARE(rows.at(n - 3).volume->value(), 1000);
    QCOMPARE(rows.at(n - 1).timing.timing->currentText(), QStringLiteral("指定时间内随机"));
    QCOMPARE(rows.at(n - 1).timing.seconds->value(), 7);
    QVERIFY(rows.at(n - 1).timing.seconds->isEnabled());
    rows.at(n - 1).volume->setValue(3);
    // The last row goes from 1 lot to 3, which adds 2 and shows that a box made late is also tied
    // to the total.
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共%1手").arg(n - 1 + 1000 + 2));
}

void TestCTPConditionOrderConfirmDialog::typedVolumes_data()
{
    ConfirmVolumes::rows();
}

// A row's volume typed key by key, read as every volume box reads it: a text that is no volume
// stays as typed and is refused, never read as 13, 1000 or the box's last value; the total counts
// what would go, and what goes is what the row shows.
void TestCTPConditionOrderConfirmDialog::typedVolumes()
{
    ConfirmVolumes::Seen seen;
    CTPConditionOrderConfirmDialog::setRunner([&seen](CTPConditionOrderConfirmDialog *d) {
        return ConfirmVolumes::typeAndConfirm(d, d->rows().at(0).volume, d->form()->okButton, d->form()->lblOrderVolumeTotal, &seen);
    });
    QList<CTPConditionOrderConfirmAccountResult> rows;
    const bool confirmed = CTPConditionOrderConfirmDialog::confirm(nullptr, info({2, 3}), &rows);
    QList<int> volumes;
    for (const auto &row : rows)
        volumes << row.volume;
    // A refused text leaves the dialog unconfirmed and the list of volumes empty.
    ConfirmVolumes::check(seen, confirmed, volumes);
}

void TestCTPConditionOrderConfirmDialog::zeroInEveryRowIsSaid()
{
    // Starts as a fault, so the test fails if the runner is never called.
    QString fault = QStringLiteral("not run");
    CTPConditionOrderConfirmDialog::setRunner([&fault](CTPConditionOrderConfirmDialog *d) {
        QList<QSpinBox *> boxes;
        for (const auto &row : d->rows())
            boxes << row.volume;
        fault = ConfirmVolumes::zeroInEveryRow(d, boxes, d->form()->okButton);
        return d->result();
    });
    QList<CTPConditionOrderConfirmAccountResult> rows;
    QVERIFY(!CTPConditionOrderConfirmDialog::confirm(nullptr, info({2, 3}), &rows));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(rows.isEmpty());
}

void TestCTPConditionOrderConfirmDialog::typedDelays_data()
{
    ConfirmVolumes::delayRows();
}

void TestCTPConditionOrderConfirmDialog::typedDelays()
{
    // A saved delayed mode is needed for the seconds box to be enabled and take the keys.
    m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
    ConfirmVolumes::Seen seen;
    CTPConditionOrderConfirmDialog::setRunner([&seen](CTPConditionOrderConfirmDialog *d) {
        return ConfirmVolumes::typeAndConfirm(d, d->rows().at(0).timing.seconds, d->form()->okButton, d->form()->lblOrderVolumeTotal, &seen);
    });
    QList<CTPConditionOrderConfirmAccountResult> rows;
    const bool confirmed = CTPConditionOrderConfirmDialog::confirm(nullptr, info({2, 3}), &rows);
    // No result is passed as -1, since 0 is a delay a row can really return.
    ConfirmVolumes::checkDelay(seen, confirmed, rows.isEmpty() ? -1 : rows.first().delaySeconds);
}

void TestCTPConditionOrderConfirmDialog::screenshot()
{
    // Gives the second row an active delay, so the picture shows enabled and disabled seconds
    // boxes together.
    m_settings->setUserOrderInsertOption({option("1002", 1, 30)});
    CTPConditionOrderConfirmDialog d;
    CTPConditionOrderConfirmInfo i = info({3, 1, 0});
    i.accounts[0].accountName = QStringLiteral("A001");
    d.setConditionOrderConfirmInfo(i);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The directory macro must be a string literal to join with the file name, and the directory
    // must already exist: saving does not create it and returns false.
    QVERIFY(d.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ctpconditionorderconfirmdialog.png")));
}

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestCTPConditionOrderConfirmDialog)
#include "tst_ctpconditionorderconfirmdialog.moc"
