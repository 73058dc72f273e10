// The order confirmation dialog: its summary, rows and limits for opens, closes and reverses, the
// header's check box, the remembered timings and what confirming and cancelling hand back.
#include "custom/mrvcheckboxtableheaderview.h"
#include "form/order/orderconfirmdialog.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "support/confirmvolumes.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "support/wheelinput.h"
#include "ui_orderconfirmdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

namespace {

OrderConfirmInfo info(double price, int direction, int offset, const QList<int> &shares, const QList<int> &closables,
                      bool backhand = false)
{
    OrderConfirmInfo i;
    i.instrument.instrument.m_instrumentID = QStringLiteral("rb2110");
    i.price = price;
    i.direction = direction;
    i.offset = offset;
    i.backhand = backhand;
    i.instrument.product.m_priceDecimals = 0;
    for (int j = 0; j < shares.size(); ++j) {
        const QString id = QString::number(1001 + j);
        i.accounts << OrderConfirmAccountInfo{id, QStringLiteral("acc%1").arg(j + 1), shares.at(j)};
        if (j < closables.size())
            i.closables << OrderConfirmClosableInfo{id, closables.at(j)};
    }
    return i;
}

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

Q_DECLARE_METATYPE(OrderConfirmInfo)

class TestOrderConfirmDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rows_data();
    void rows();
    void headerFollowsTheRows();
    void savedTimingsAndReset();
    void confirmAndCancel();
    void enterConfirmsKeepingTheDelays();
    void returnPressesTheFocusedButton();
    void wheelLeavesUnfocusedRows();
    void typedVolumes_data();
    void typedVolumes();
    void zeroInEveryRowIsSaid();
    void typedDelays_data();
    void typedDelays();
    void screenshot();

private:
    QStringList savedKeys() const;
    TestWorkspace *m_ws = nullptr;
    MRVUserSettingManager *m_settings = MRVUserSettingManager::instance();
};

void TestOrderConfirmDialog::init()
{
    m_ws = new TestWorkspace;
    m_settings->loadUserOrderInsertOption(MRVUserManager::instance()->getUserName());
    for (const auto &o : m_settings->getUserOrderInsertOptions())
        m_settings->removeUserOrderInsertOption(o.key);
}

void TestOrderConfirmDialog::cleanup()
{
    OrderConfirmDialog::setRunner({});
    delete m_ws;
    m_ws = nullptr;
}

QStringList TestOrderConfirmDialog::savedKeys() const
{
    QStringList keys;
    for (const auto &o : m_settings->getUserOrderInsertOptions())
        keys << QStringLiteral("%1:%2:%3").arg(o.key).arg(o.timingMode).arg(o.delaySeconds);
    return keys;
}

void TestOrderConfirmDialog::rows_data()
{
    QTest::addColumn<OrderConfirmInfo>("in");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QList<int>>("values");     // per row
    QTest::addColumn<QStringList>("closables"); // column 3 per row
    QTest::addColumn<QList<bool>>("enabled");   // volume boxes
    QTest::newRow("open") << info(3500, 0, 0, {2, 3}, {}) << "rb2110，3500，买，开仓"
                          << "共5手" << QList<int>{2, 3} << QStringList{"", ""} << QList<bool>{true, true};
    // The window's largest volume passes whole; a share above the maximum stops at it.
    QTest::newRow("market price, the window's maximum") << info(0, 1, 0, {5000, orderWindowMaxVolume}, {})
                                                        << "rb2110，市价，卖，开仓" << "共15000手"
                                                        << QList<int>{5000, orderWindowMaxVolume}
                                                        << QStringList{"", ""} << QList<bool>{true, true};
    OrderConfirmInfo panel = info(3500, 0, 0, {50000, 120000}, {});
    panel.maxVolume = 100000;
    QTest::newRow("a larger maximum") << panel << "rb2110，3500，买，开仓" << "共150000手"
                                      << QList<int>{50000, 100000} << QStringList{"", ""}
                                      << QList<bool>{true, true};
    QTest::newRow("close capped at closable") << info(3500, 1, 1, {8, 2}, {5, 0}) << "rb2110，3500，卖，平仓"
                                              << "共5手" << QList<int>{5, 0} << QStringList{"0～5手", "0～0手"}
                                              << QList<bool>{true, true};
    OrderConfirmInfo large = info(3500, 1, 1, {150000, 2}, {123456, 7});
    large.maxVolume = 200000;
    QTest::newRow("close of a large position") << large << "rb2110，3500，卖，平仓" << "共123458手"
                                               << QList<int>{123456, 2} << QStringList{"0～123456手", "0～7手"}
                                               << QList<bool>{true, true};
    QTest::newRow("close today") << info(3500, 0, 2, {1}, {3}) << "rb2110，3500，买，平今" << "共1手"
                                 << QList<int>{1} << QStringList{"0～3手"} << QList<bool>{true};
    QTest::newRow("reverse") << info(3500, 1, 1, {1, 1}, {4, 0}, true) << "rb2110，3500，卖，反手" << "共4手"
                             << QList<int>{4, 0} << QStringList{"4～4手", "0～0手"} << QList<bool>{false, false};
    QTest::newRow("closable missing counts 0") << info(3500, 1, 1, {2, 2}, {3}) << "rb2110，3500，卖，平仓"
                                               << "共2手" << QList<int>{2, 0} << QStringList{"0～3手", "0～0手"}
                                               << QList<bool>{true, true};
}

void TestOrderConfirmDialog::rows()
{
    QFETCH(OrderConfirmInfo, in);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, closables);
    QFETCH(QList<bool>, enabled);
    OrderConfirmDialog d;
    d.setOrderConfirmInfo(in);
    QTEST(d.form()->lblOrderDetail->text(), "summary");
    QTEST(d.form()->lblOrderVolumeTotal->text(), "total");
    QCOMPARE(d.windowTitle(), QStringLiteral("下单确认"));
    QCOMPARE(d.rowCount(), values.size());
    QVERIFY(d.header()->isChecked());
    for (int j = 0; j < values.size(); ++j) {
        QCOMPARE(d.volumeBox(j)->value(), values.at(j));
        QCOMPARE(d.closableLabel(j)->text(), closables.at(j));
        QCOMPARE(d.volumeBox(j)->isEnabled(), enabled.at(j));
        QVERIFY(d.isRowChecked(j));
        QCOMPARE(d.timingBox(j)->currentText(), QStringLiteral("立即下单"));
        QVERIFY(!d.delayBox(j)->isEnabled());
        // A number cut by its cell reads as another ("0～12345" for "0～123456手"): each shows whole.
        for (QWidget *cell : {static_cast<QWidget *>(d.volumeBox(j)), static_cast<QWidget *>(d.closableLabel(j))}) {
            QVERIFY2(cell->width() >= cell->sizeHint().width(),
                     qPrintable(QStringLiteral("row %1: %2 < %3").arg(j).arg(cell->width()).arg(cell->sizeHint().width())));
        }
        QVERIFY(d.form()->tableAccountConfirm->columnWidth(2) >= d.volumeBox(j)->width());
        QVERIFY(d.form()->tableAccountConfirm->columnWidth(3) >= d.closableLabel(j)->width());
    }
}

void TestOrderConfirmDialog::headerFollowsTheRows()
{
    OrderConfirmDialog d;
    d.setOrderConfirmInfo(info(3500, 0, 0, {2, 3, 4}, {}));
    // The total is what goes out: the ticked rows' lots.
    d.setRowChecked(1, false);
    QVERIFY(!d.header()->isChecked());
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共6手"));
    d.setRowChecked(2, false);
    d.setRowChecked(1, true);
    QVERIFY(!d.header()->isChecked()); // row 2 still unchecked
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共5手"));
    d.volumeBox(2)->setValue(1); // an unticked row's lots change nothing
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共5手"));
    d.setRowChecked(2, true);
    QVERIFY(d.header()->isChecked());
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共6手"));

    // A press on the header's check section unchecks every row, another checks them again.
    MRVCheckBoxTableHeaderView *header = d.header();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QPoint onCheck(header->sectionViewportPosition(0) + 8, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onCheck);
    QVERIFY(!header->isChecked());
    for (int j = 0; j < 3; ++j)
        QVERIFY(!d.isRowChecked(j));
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共0手"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onCheck);
    for (int j = 0; j < 3; ++j)
        QVERIFY(d.isRowChecked(j));
    QCOMPARE(d.form()->lblOrderVolumeTotal->text(), QStringLiteral("共6手"));

    // An account that is not ready is left out: its row says why and cannot be ticked, its lots are
    // not counted, and it gives no result; the ticked rows are what goes out.
    for (const int offset : {0, 1}) {
        OrderConfirmInfo notReady = info(3500, 0, offset, {2, 3, 4}, offset ? QList<int>{5, 5, 5} : QList<int>{});
        notReady.accounts[1].goesOut = false;
        notReady.accounts[1].state = QStringLiteral("已断开");
        OrderConfirmDialog e;
        e.setOrderConfirmInfo(notReady);
        QVERIFY(e.isRowLeftOut(1));
        QVERIFY(!e.isRowChecked(1));
        QCOMPARE(e.closableLabel(1)->text(), QStringLiteral("已断开，不下单"));
        QVERIFY(!e.volumeBox(1)->isEnabled());
        QVERIFY(e.header()->isChecked()); // every row that can go out is ticked
        QCOMPARE(e.form()->lblOrderVolumeTotal->text(), QStringLiteral("共6手"));
        e.setRowChecked(1, true);
        e.form()->tableAccountConfirm->item(1, 0)->setCheckState(Qt::Checked);
        QVERIFY(!e.isRowChecked(1));
        QCOMPARE(e.form()->lblOrderVolumeTotal->text(), QStringLiteral("共6手"));
        e.setRowChecked(0, false);
        QCOMPARE(e.form()->lblOrderVolumeTotal->text(), QStringLiteral("共4手"));
        e.accountSelectAllCheckBoxStatusChanged(true);
        QVERIFY(e.isRowChecked(0) && !e.isRowChecked(1) && e.header()->isChecked());
        QCOMPARE(e.form()->lblOrderVolumeTotal->text(), QStringLiteral("共6手"));
        e.okButtonClicked(false);
        QCOMPARE(e.accountResults.size(), 2);
        QCOMPARE(e.accountResults.at(0).accountName, QStringLiteral("acc1"));
        QCOMPARE(e.accountResults.at(1).accountName, QStringLiteral("acc3"));
    }
}

void TestOrderConfirmDialog::savedTimingsAndReset()
{
    m_settings->setUserOrderInsertOption({option("1001", 1, 30), option("1002", 5, 12), option("9", 2, 7)});
    OrderConfirmDialog d;
    d.setOrderConfirmInfo(info(3500, 0, 0, {1, 1, 1}, {}));
    QCOMPARE(d.timingBox(0)->currentText(), QStringLiteral("指定时间后"));
    QCOMPARE(d.delayBox(0)->value(), 30);
    QVERIFY(d.delayBox(0)->isEnabled());
    // A saved mode of no item: "立即下单", its delay box follows the saved mode.
    QCOMPARE(d.timingBox(1)->currentIndex(), 0);
    QCOMPARE(d.timingBox(2)->currentIndex(), 0);
    QVERIFY(!d.delayBox(2)->isEnabled());
    // Back to "立即下单": the box is disabled, its value kept.
    d.timingBox(0)->setCurrentIndex(0);
    QVERIFY(!d.delayBox(0)->isEnabled());
    QCOMPARE(d.delayBox(0)->value(), 30);
    d.timingBox(0)->setCurrentIndex(2);
    QVERIFY(d.delayBox(0)->isEnabled());

    d.form()->btnResetOrderOption->click();
    QCOMPARE(savedKeys(), QStringList{QStringLiteral("9:2:7")}); // only the dialog's accounts go
    for (int j = 0; j < 3; ++j) {
        QCOMPARE(d.timingBox(j)->currentIndex(), 0);
        QCOMPARE(d.delayBox(j)->value(), 0);
        QVERIFY(d.isRowChecked(j));
    }
    QVERIFY(!d.isHidden() || !d.result()); // the dialog stays open
}

void TestOrderConfirmDialog::confirmAndCancel()
{
    m_settings->setUserOrderInsertOption({option("1003", 1, 4)});
    // Confirmed: unchecked rows give nothing and keep their saved option; a row at 0 is returned.
    OrderConfirmDialog::setRunner([](OrderConfirmDialog *d) {
        d->setRowChecked(1, false);
        d->volumeBox(0)->setValue(0);
        d->timingBox(2)->setCurrentIndex(1);
        d->delayBox(2)->setValue(9);
        d->timingBox(2)->setCurrentIndex(0); // the delay is read even when disabled
        d->form()->okButton->click();
        return d->result();
    });
    QList<OrderConfirmAccountResult> rows;
    QVERIFY(OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2, 3, 4}, {}), &rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).accountId, QStringLiteral("1001"));
    QCOMPARE(rows.at(0).volume, 0);
    QCOMPARE(rows.at(1).accountId, QStringLiteral("1003"));
    QCOMPARE(rows.at(1).accountName, QStringLiteral("acc3"));
    QCOMPARE(rows.at(1).volume, 4);
    QCOMPARE(rows.at(1).timingMode, 0);
    QCOMPARE(rows.at(1).delaySeconds, 9);
    QCOMPARE(savedKeys(), (QStringList{QStringLiteral("1003:0:9"), QStringLiteral("1001:0:0")}));
    // The options were written for the user: a fresh load finds them.
    m_settings->loadUserOrderInsertOption(MRVUserManager::instance()->getUserName());
    QCOMPARE(savedKeys().size(), 2);

    // Cancelled: nothing saved, nothing returned.
    OrderConfirmDialog::setRunner([](OrderConfirmDialog *d) {
        d->timingBox(0)->setCurrentIndex(2);
        d->delayBox(0)->setValue(50);
        d->form()->cancelButton->click();
        return d->result();
    });
    rows.clear();
    QVERIFY(!OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2}, {}), &rows));
    QVERIFY(rows.isEmpty());
    QCOMPARE(savedKeys().size(), 2);
    QVERIFY(savedKeys().contains(QStringLiteral("1001:0:0")));
}

// Return in the real dialog, shown as the order windows show it: "确定" answers, the saved delay
// stays stored and comes back with the row, so the order is held for it and not sent at once.
void TestOrderConfirmDialog::enterConfirmsKeepingTheDelays()
{
    m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
    QList<OrderConfirmAccountResult> rows;
    QVERIFY(confirmedByReturn<OrderConfirmDialog>(
        [&rows] { return OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2, 3}, {}), &rows); }));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).timingMode, 1);
    QCOMPARE(rows.at(0).delaySeconds, 30);
    QVERIFY(savedKeys().contains(QStringLiteral("1001:1:30")));
}

// Return on a focused "取消" or "设定复位" presses that button, never "确定": nothing is confirmed,
// and the reset clears the saved delays and leaves the dialog open.
void TestOrderConfirmDialog::returnPressesTheFocusedButton()
{
    for (const QString &name : {QStringLiteral("cancelButton"), QStringLiteral("btnResetOrderOption")}) {
        m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
        QStringList pressed;
        bool leftOpen = false;
        pressReturnOnButtonWhenModal<OrderConfirmDialog>(name, &pressed, &leftOpen);
        QList<OrderConfirmAccountResult> rows;
        QVERIFY(!OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2, 3}, {}), &rows));
        QCOMPARE(pressed, QStringList{name});
        QVERIFY(rows.isEmpty());
        const bool reset = name == QLatin1String("btnResetOrderOption");
        QCOMPARE(leftOpen, reset);
        QCOMPARE(savedKeys().contains(QStringLiteral("1001:1:30")), !reset);
    }
}

// A wheel turn over a row's volume, timing or delay changes it only while the user edits it.
void TestOrderConfirmDialog::wheelLeavesUnfocusedRows()
{
    m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
    OrderConfirmDialog d;
    d.setOrderConfirmInfo(info(3500, 0, 0, {2, 3}, {}));
    d.resize(1000, 600);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QString faults = wheelStepsWithoutFocus({d.volumeBox(0), d.delayBox(0), d.timingBox(0)});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestOrderConfirmDialog::typedVolumes_data()
{
    ConfirmVolumes::rows();
}

// A row's volume typed key by key, read as every volume box reads it: a text that is no volume
// stays as typed and is refused, never read as 13, 1000 or the box's last value; the total counts
// what would go, and what goes is what the row shows.
void TestOrderConfirmDialog::typedVolumes()
{
    ConfirmVolumes::Seen seen;
    OrderConfirmDialog::setRunner([&seen](OrderConfirmDialog *d) {
        return ConfirmVolumes::typeAndConfirm(d, d->volumeBox(0), d->form()->okButton, d->form()->lblOrderVolumeTotal, &seen);
    });
    QList<OrderConfirmAccountResult> rows;
    const bool confirmed = OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2, 3}, {}), &rows);
    QList<int> volumes;
    for (const auto &row : rows)
        volumes << row.volume;
    ConfirmVolumes::check(seen, confirmed, volumes);
}

void TestOrderConfirmDialog::zeroInEveryRowIsSaid()
{
    QString fault = QStringLiteral("not run");
    OrderConfirmDialog::setRunner([&fault](OrderConfirmDialog *d) {
        QList<QSpinBox *> boxes;
        for (int i = 0; i < d->rowCount(); ++i)
            boxes << d->volumeBox(i);
        fault = ConfirmVolumes::zeroInEveryRow(d, boxes, d->form()->okButton);
        return d->result();
    });
    QList<OrderConfirmAccountResult> rows;
    QVERIFY(!OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2, 3}, {}), &rows));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(rows.isEmpty());
}

void TestOrderConfirmDialog::typedDelays_data()
{
    ConfirmVolumes::delayRows();
}

void TestOrderConfirmDialog::typedDelays()
{
    m_settings->setUserOrderInsertOption({option("1001", 1, 30)});
    ConfirmVolumes::Seen seen;
    OrderConfirmDialog::setRunner([&seen](OrderConfirmDialog *d) {
        return ConfirmVolumes::typeAndConfirm(d, d->delayBox(0), d->form()->okButton, d->form()->lblOrderVolumeTotal, &seen);
    });
    QList<OrderConfirmAccountResult> rows;
    const bool confirmed = OrderConfirmDialog::confirm(nullptr, info(3500, 0, 0, {2, 3}, {}), &rows);
    ConfirmVolumes::checkDelay(seen, confirmed, rows.isEmpty() ? -1 : rows.first().delaySeconds);
}

void TestOrderConfirmDialog::screenshot()
{
    m_settings->setUserOrderInsertOption({option("1002", 1, 30)});
    OrderConfirmDialog d;
    d.setOrderConfirmInfo(info(3500, 1, 1, {8, 3, 2}, {5, 4, 0}));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(d.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/orderconfirmdialog.png")));
}

QTEST_MAIN(TestOrderConfirmDialog)
#include "tst_orderconfirmdialog.moc"
