// The time-condition rule editor against the simulated quote server: its form and set-up, the
// control handlers, instrument picks and favourites, the live quote (subscriptions, snapshots with
// their backup, pushes) and the labels it draws.
#include "connector/mrvcommandconnectorbase.h"
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvtypednumberbox.h"
#include "custom/mrvvolumeinputpopup.h"
#include "form/condition/conditionforminputs.h"
#include "form/timecondorder/timecondorderconfirmdialog.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "service/mrvuserinstrumentmanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "ruleeditorpeer.h"
#include "support/modaldriver.h"
#include "support/wheelinput.h"
#include "support/logcapture.h"
#include "support/typing.h"
#include "support/tradingmoments.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "util/mrvexchangetime.h"
#include "ui_timecondordersettingdetaildialog.h"

#include <QLineEdit>
#include <QScopeGuard>

#include <functional>

using namespace sim;

// One simulated quote server and one connected quote manager serve all cases; init gives each case
// a fresh market and empty favourites. The server's record of requests runs on over the whole
// program, so a case notes a count first and compares against it. Subscriptions and snapshots
// travel over a real connection and are polled for with QTRY. To show that something was not sent,
// a case first waits for caughtUp, after which earlier requests have arrived. Pushes emitted by
// the test itself bypass the network and are checked at once.
class TestTimeCondOrderSettingDetailDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void formTable();
    void setUpState();
    void wheelChangesOnlyTheFocusedBox();
    void returnPressesTheFocusedButtonOrOk();
    void rememberedTime();
    void handlers_data();
    void handlers();
    void openAndTimeRadios();
    void volumePopupAndMenus();
    void picks_data();
    void picks();
    void favourites();
    void subscriptionMoves();
    void reconnectSubscribesOnce();
    void pickWhileDown();
    void typedPriceStaysWithItsInstrument();
    void keysBetweenQuotesEndTheWord();
    void returnInAPriceBoxConfirmsWhatItShows();
    void storedTriggerAtOrBelowZeroIsShown();
    void aDayRuleWhoseTimeHasPassedIsRefused();
    void endingGivesTheSubscriptionBack_data();
    void endingGivesTheSubscriptionBack();
    void snapshotFallsBackOnce_data();
    void snapshotFallsBackOnce();
    void staleSnapshotAfterSwitch();
    void snapshotSetsTriggerPriceOfNewRulesOnly();
    void pushFilter();
    void labels_data();
    void labels();
    void destroyedWithRepliesInFlight();
    void screenshot();

private:
    using Dialog = TimeCondOrderSettingDetailDialog;
    static Ui::TimeCondOrderSettingDetailDialogClass *ui(Dialog &d) { return d.form(); }
    bool choose(Dialog &d, const QString &id);
    // Emits the manager's own signal, so the editor receives the quote as if it had come from the
    // server, but without a round trip; the labels can be compared straight afterwards.
    void push(const MRVInstrumentQuoteModel &q) { emit m_peer.manager->signalOutInstrumentSimpleQuoteChanged(q); }

    // Started once in initTestCase and reset before each case; it also records the boxes and menus
    // the editor raises and answers them.
    RuleEditorPeer m_peer;
};

namespace {

// Builds a quote around a last price, with the upper limit 100 above and the lower limit 100
// below: a last price of 68000 gives 68100 and 67900, which the maximum and minimum labels then
// show.
MRVInstrumentQuoteModel quoteOf(const QString &id, float last, float ask, float bid, int askVolume, int bidVolume)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    // A fixed time lets a case place a quote before or after this one, such as 999 for an outdated
    // push and 1001 for a newer one.
    q.m_updateTime = 1000;
    q.m_lastPrice = last;
    q.m_pushField91 = last + 100;
    q.m_pushField92 = last - 100;
    q.sell1Price = ask;
    q.buy1Price = bid;
    q.sell1Volume = askVolume;
    q.buy1Volume = bidVolume;
    return q;
}

} // namespace

void TestTimeCondOrderSettingDetailDialog::initTestCase()
{
    QVERIFY(m_peer.start());
    // Waits for the manager's initial data and its long connection; the cases pick instruments
    // straight away and need both.
    QVERIFY(m_peer.waitReady());
}

void TestTimeCondOrderSettingDetailDialog::init()
{
    m_peer.reset();
    // The favourites are a singleton shared by the cases; left-over entries would shift the menu
    // positions the cases rely on.
    MRVUserInstrumentManager::instance()->clear();
}

void TestTimeCondOrderSettingDetailDialog::cleanupTestCase()
{
    m_peer.stop();
}

// Picks an instrument without the keyboard: the field gets the id first, so that it agrees with
// the pick handed to the shared inputs. The result tells whether the pick was accepted.
bool TestTimeCondOrderSettingDetailDialog::choose(Dialog &d, const QString &id)
{
    ui(d)->edtInstrumentID->setText(id);
    return d.inputs()->afterInstrumentSelected(id);
}

void TestTimeCondOrderSettingDetailDialog::formTable()
{
    // name | class | parent (D: the editor) | text after setupUi | text after the set-up | point size |
    // minimum width | maximum width | enabled after setupUi | enabled after the set-up
    // ("~" skips a text, 0 a size).
    const QStringList rows{
        "btnSelectUserInstrument|QPushButton|D|加入自选|加入自选|11|0|0|1|0",
        "btnUserInstrument|QPushButton|D|自选合约...|自选合约...|11|0|0|1|1",
        "lblProductDetail|MRVFittedLabel|D|——|——|8|0|0|1|1",
        "lblMaxPrice|QLabel|D|——|——|9|80|0|1|1",
        "lblSellOneVol|QLabel|D|----|----|0|0|0|1|1",
        "lblMinPrice|QLabel|D|——|——|9|80|0|1|1",
        "lblBuyOne|QLabel|D|买一   ----|买一   ----|9|80|0|1|1",
        "lblBuyOneVol|QLabel|D|----|----|0|0|0|1|1",
        "lblSellOne|QLabel|D|卖一   ----|卖一   ----|9|80|0|1|1",
        "label|QLabel|D|合约|合约|11|0|0|1|1",
        "edtInstrumentID|QLineEdit|D|||11|200|300|1|1",
        "btnLock|QPushButton|D|锁定|锁定|11|0|100|1|1",
        "radioButtonTime|QRadioButton|D|时间条件|时间条件|0|0|0|1|1",
        "pushButton_3|QPushButton|D|> =|> =|0|0|0|0|0",
        "timeEdit|QTimeEdit|D|~|~|0|0|0|1|1",
        "radioButtonOpen|QRadioButton|D|开盘条件|开盘条件|0|0|0|1|0",
        "widget|QWidget|D|~|~|0|0|0|1|1",
        "radioButtonQian|QRadioButton|widget|前|前|0|0|0|1|0",
        "spinBoxQian|QSpinBox|widget|~|~|0|100|0|1|0",
        "label_8|QLabel|widget|秒|秒|0|0|0|1|1",
        "radioButtonHou|QRadioButton|widget|后|后|0|0|0|1|0",
        "spinBoxHou|QSpinBox|widget|~|~|0|100|0|1|0",
        "label_9|QLabel|widget|秒|秒|0|0|0|1|1",
        "label_7|QLabel|widget|开盘|开盘|0|0|0|1|1",
        "label_2|QLabel|D|价格条件|价格条件|11|0|0|1|1",
        "btnPriceCondition|QPushButton|D|等于|不设置价格|11|100|100|1|1",
        "spnPriceConditionInput|QDoubleSpinBox|D|~|~|11|80|0|0|0",
        "label_3|QLabel|D|操作条件|操作条件|11|0|0|1|1",
        "btnDirection|QPushButton|D|买|买|11|50|50|1|1",
        "btnOffset|QPushButton|D|开|开|11|50|50|1|1",
        "btnPriceOrder|QPushButton|D|下单价...|下单价...|11|100|100|1|1",
        "spnPriceOrderInput|MRVDoubleSpinBoxPriceEx|D|~|~|11|200|200|1|1",
        "label_4|QLabel|D|手数|手数|11|70|70|1|1",
        "spnVolumeInput|QSpinBox|D|~|~|11|150|150|1|1",
        "lblVolumeTotal|QLabel|D|||11|0|200|1|1",
        "label_5|QLabel|D|有效期间|有效期间|11|0|0|1|1",
        "btnValidTimerange|QPushButton|D|当日有效|当日有效|11|130|130|1|1",
        "ptnOk|QPushButton|D|确认|确认|0|0|0|1|1",
        "btnCancel|QPushButton|D|取消|取消|11|130|130|1|1",
    };
    // A plain dialog that carries the generated form alone. Comparing it with a complete editor
    // separates what the form file sets from what the editor's constructor changes.
    QDialog bare;
    Ui::TimeCondOrderSettingDetailDialogClass form;
    form.setupUi(&bare);
    Dialog editor;
    QCOMPARE(bare.objectName(), QStringLiteral("TimeCondOrderSettingDetailDialogClass"));
    QCOMPARE(bare.size(), QSize(600, 355));
    QCOMPARE(bare.windowTitle(), QStringLiteral("TimeCondOrderSettingDetailDialog"));
    for (const QString &row : rows) {
        const QStringList c = row.split('|');
        // Pass 0 looks at the bare form, pass 1 at the editor. The pass number also selects the
        // column: texts are in 3 and 4, enabled states in 8 and 9. For btnPriceCondition that
        // means "等于" first and "不设置价格" after the set-up.
        for (int pass = 0; pass < 2; ++pass) {
            QWidget *top = pass == 0 ? &bare : static_cast<QWidget *>(&editor);
            auto *w = top->findChild<QWidget *>(c.at(0));
            QVERIFY2(w, qPrintable(row));
            QCOMPARE(QString::fromLatin1(w->metaObject()->className()), c.at(1));
            // Widgets directly on the dialog are written as D, because the bare form and the
            // editor need not share an object name; deeper ones are named by their container.
            QCOMPARE(w->parentWidget() == top ? QStringLiteral("D") : w->parentWidget()->objectName(), c.at(2));
            const QString text = c.at(3 + pass);
            if (text != QLatin1String("~")) {
                // Read as a property by name, since labels, buttons and edits share no base class
                // with a text. An invalid value means that the class has no such property, and the
                // row fails instead of comparing an empty string.
                const QVariant shown = w->property("text");
                QVERIFY2(shown.isValid(), qPrintable(row));
                QCOMPARE(shown.toString(), text);
            }
            // Zero in the table leaves the size unchecked; it does not demand a size of zero.
            if (c.at(5).toInt() > 0)
                QCOMPARE(w->font().pointSize(), c.at(5).toInt());
            if (c.at(6).toInt() > 0)
                QCOMPARE(w->minimumWidth(), c.at(6).toInt());
            if (c.at(7).toInt() > 0)
                QCOMPARE(w->maximumWidth(), c.at(7).toInt());
            QVERIFY2(w->isEnabled() == (c.at(8 + pass) == QLatin1String("1")), qPrintable(row));
        }
    }
    // OK has no font of its own, unlike Cancel beside it.
    QVERIFY(!form.ptnOk->testAttribute(Qt::WA_SetFont));
    QVERIFY(form.btnCancel->testAttribute(Qt::WA_SetFont));
    QCOMPARE(form.edtInstrumentID->placeholderText(), QStringLiteral("输入合约代码"));
    QCOMPARE(form.edtInstrumentID->maxLength(), 15);
    QCOMPARE(form.timeEdit->displayFormat(), QStringLiteral("HH:mm:ss"));
    QCOMPARE(form.timeEdit->time(), QTime(0, 0));
    QCOMPARE(form.spinBoxQian->minimum(), 1);
    QCOMPARE(form.spinBoxQian->maximum(), 99);
    // The form's own lower limit; the editor widens it to -1000000, which setUpState checks.
    QCOMPARE(form.spnPriceOrderInput->minimum(), -1000.0);
    QVERIFY(form.btnLock->isCheckable() && !form.btnLock->isChecked());
    // Focus comes by a click on the box, not by the Tab key.
    QCOMPARE(form.spnVolumeInput->focusPolicy(), Qt::ClickFocus);
    // The form preselects neither radio; the editor's set-up is what checks the time condition.
    QVERIFY(!form.radioButtonTime->isChecked() && !form.radioButtonOpen->isChecked());
}

void TestTimeCondOrderSettingDetailDialog::setUpState()
{
    Dialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("时间条件单规则设定"));
    // Masks out the four title-bar hints and expects minimise and close alone, so maximise and the
    // help button must be off.
    const int hints = int(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                                              | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    QCOMPARE(hints, int(Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint));
    QVERIFY(d.isWindow());
    QVERIFY(d.hasMouseTracking());
    QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Market));
    // -1 stands for no price condition, which is why the trigger box starts disabled.
    QCOMPARE(d.triggerMode(), -1);
    QCOMPARE(d.timeMode(), 0);
    QVERIFY(ui(d)->radioButtonTime->isChecked());
    QCOMPARE(ui(d)->spnVolumeInput->minimum(), 1);
    QCOMPARE(ui(d)->spnVolumeInput->maximum(), 1000);
    QCOMPARE(ui(d)->spnVolumeInput->value(), 1);
    // A spread's trigger and order price may be below zero: the boxes take it, OK checks it.
    QCOMPARE(ui(d)->spnPriceConditionInput->minimum(), -1000000.0);
    QCOMPARE(ui(d)->spnPriceConditionInput->maximum(), 1000000.0);
    QCOMPARE(ui(d)->spnPriceOrderInput->minimum(), -1000000.0);
    QCOMPARE(ui(d)->spnPriceOrderInput->maximum(), 1000000.0);
    // -1 holds until an instrument is picked; after that 0 means not a favourite and 1 a
    // favourite.
    QCOMPARE(ui(d)->btnSelectUserInstrument->property("userinstrumentstatus").toInt(), -1);
    QVERIFY(d.inputs()->isKnownId(QStringLiteral("rb2405")));
    QVERIFY(d.inputs()->isKnownId(QStringLiteral("SP m2401&m2405")));
    QVERIFY(!d.inputs()->isKnownId(QStringLiteral("cu2402C66000"))); // options are not offered
    // Passing a rule is what makes the editor an editing one, even when the rule is empty.
    Dialog edit(MRVTimeCondOrderRule{});
    QVERIFY(edit.isEditing() && !d.isEditing());
    // The shared inputs' texts, but a price finer than the product's tick shows whole.
    ISpinBoxPriceProvider *texts = ui(d)->spnPriceOrderInput->provider();
    QVERIFY(texts);
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    QCOMPARE(texts->formatPrice(3512), d.inputs()->formatPrice(3512));
    QCOMPARE(texts->formatPrice(3512.25), QStringLiteral("3512.25"));
}

// The rule editor's trigger, time, price and volume boxes take the wheel only while edited.
void TestTimeCondOrderSettingDetailDialog::wheelChangesOnlyTheFocusedBox()
{
    Dialog d;
    QVERIFY(d.inputs()->afterInstrumentSelected(QStringLiteral("rb2405")));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QList<QWidget *> boxes = turnableValueBoxes(&d);
    // Makes sure that the search found the boxes at all; with an empty list the check below would
    // pass without testing anything.
    QVERIFY(boxes.contains(ui(d)->spnVolumeInput) && boxes.contains(ui(d)->timeEdit));
    const QString faults = wheelStepsWithoutFocus(boxes);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

// Return on a focused button presses that button and nothing else; in a value box it means "确认";
// in the instrument field it only takes the id.
void TestTimeCondOrderSettingDetailDialog::returnPressesTheFocusedButtonOrOk()
{
    using Form = Ui::TimeCondOrderSettingDetailDialogClass;
    // Each entry pairs a way to reach a widget with the buttons that Return must press. A function
    // is stored rather than a pointer because each entry runs on a dialog of its own. The empty
    // list for the instrument field means that no button may react.
    const QList<QPair<std::function<QWidget *(Form *)>, QStringList>> cases{
        {[](Form *f) { return f->spnVolumeInput; }, {"ptnOk"}},
        {[](Form *f) { return f->timeEdit; }, {"ptnOk"}},
        {[](Form *f) { return f->btnCancel; }, {"btnCancel"}},
        {[](Form *f) { return f->btnDirection; }, {"btnDirection"}},
        {[](Form *f) { return f->btnOffset; }, {"btnOffset"}},
        {[](Form *f) { return f->btnValidTimerange; }, {"btnValidTimerange"}},
        {[](Form *f) { return f->btnPriceCondition; }, {"btnPriceCondition"}},
        {[](Form *f) { return f->edtInstrumentID; }, {}},
    };
    for (const auto &c : cases) {
        // A fresh editor for each entry, since a press may close the dialog or change a button's
        // state.
        Dialog d;
        QWidget *focus = c.first(ui(d));
        QCOMPARE(returnPresses(&d, focus), c.second);
    }
}

// The remembered time is one global string read while an editor is built, so it has to be set
// before the dialog is constructed. The first block checks the starting value of 09:00 and needs
// it untouched by the cases before.
void TestTimeCondOrderSettingDetailDialog::rememberedTime()
{
    const QString saved = timeCondOrderDefaultTime;
    {
        Dialog d;
        QCOMPARE(ui(d)->timeEdit->time(), QTime(9, 0));
    }
    timeCondOrderDefaultTime = QStringLiteral("10:31:05");
    Dialog d;
    QCOMPARE(ui(d)->timeEdit->time(), QTime(10, 31, 5));
    // Editing shows the rule's own time (loaded with the rule), never the remembered one.
    Dialog edit(MRVTimeCondOrderRule{});
    QCOMPARE(ui(edit)->timeEdit->time(), QTime(0, 0));
    // Put back for the later cases, which share the global.
    timeCondOrderDefaultTime = saved;
}

// Each click moves a button one step round its cycle. The price condition runs from -1 through 0,
// 1, 2 and 3 back to -1, and its box is enabled for all but -1. The open and close button
// alternates between 0 and 2, with no 1 in between. The other buttons leave the price condition at
// -1, so their rows expect a disabled trigger box.
void TestTimeCondOrderSettingDetailDialog::handlers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("conditionEnabled");
    QTest::newRow("condition once") << "btnPriceCondition" << 1 << "小于" << 0 << true;
    QTest::newRow("condition twice") << "btnPriceCondition" << 2 << "大于" << 1 << true;
    QTest::newRow("condition three times") << "btnPriceCondition" << 3 << "小于等于" << 2 << true;
    QTest::newRow("condition four times") << "btnPriceCondition" << 4 << "大于等于" << 3 << true;
    QTest::newRow("condition five times") << "btnPriceCondition" << 5 << "不设置价格" << -1 << false;
    QTest::newRow("direction once") << "btnDirection" << 1 << "卖" << 1 << false;
    QTest::newRow("direction twice") << "btnDirection" << 2 << "买" << 0 << false;
    QTest::newRow("offset once") << "btnOffset" << 1 << "平" << 2 << false;
    QTest::newRow("offset twice") << "btnOffset" << 2 << "开" << 0 << false;
    QTest::newRow("validity once") << "btnValidTimerange" << 1 << "长期有效" << 1 << false;
    QTest::newRow("validity twice") << "btnValidTimerange" << 2 << "当日有效" << 0 << false;
}

void TestTimeCondOrderSettingDetailDialog::handlers()
{
    QFETCH(QString, button);
    QFETCH(int, clicks);
    Dialog d;
    auto *b = d.findChild<QPushButton *>(button);
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(b, Qt::LeftButton);
    QTEST(b->text(), "text");
    // Reads the state behind the clicked button, so that the text and the stored value are checked
    // together; a label that changes without its value would fail.
    const int value = button == QLatin1String("btnPriceCondition") ? d.triggerMode()
        : button == QLatin1String("btnDirection")                  ? d.direction()
        : button == QLatin1String("btnOffset")                     ? d.offset()
                                                                   : d.validity();
    QTEST(value, "value");
    QTEST(ui(d)->spnPriceConditionInput->isEnabled(), "conditionEnabled");
}

void TestTimeCondOrderSettingDetailDialog::openAndTimeRadios()
{
    Dialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // In clock-time mode the before and after choices are ignored.
    ui(d)->radioButtonQian->setEnabled(true);
    // The set-up disables these radios and a disabled widget takes no click, so they are enabled
    // by hand to show that the handler itself ignores them in clock-time mode.
    ui(d)->radioButtonHou->setEnabled(true);
    QTest::mouseClick(ui(d)->radioButtonHou, Qt::LeftButton);
    // 0 is before the open and 1 after it; the click on "后" left the value alone.
    QCOMPARE(d.qianOrHou(), 0);
    QVERIFY(!ui(d)->spinBoxHou->isEnabled());
    // Relative to the open (reachable by an edited rule only): before, then after.
    ui(d)->radioButtonOpen->setEnabled(true);
    QTest::mouseClick(ui(d)->radioButtonOpen, Qt::LeftButton);
    QCOMPARE(d.timeMode(), 1);
    // Switching to the open condition selects "before" by itself, enables its seconds box and
    // disables the clock time, so exactly one time source can be edited.
    QVERIFY(ui(d)->radioButtonQian->isChecked() && ui(d)->spinBoxQian->isEnabled() && !ui(d)->timeEdit->isEnabled());
    QTest::mouseClick(ui(d)->radioButtonHou, Qt::LeftButton);
    QCOMPARE(d.qianOrHou(), 1);
    QVERIFY(ui(d)->spinBoxHou->isEnabled() && !ui(d)->spinBoxQian->isEnabled());
    QTest::mouseClick(ui(d)->radioButtonQian, Qt::LeftButton);
    QCOMPARE(d.qianOrHou(), 0);
    QVERIFY(!ui(d)->spinBoxHou->isEnabled() && ui(d)->spinBoxQian->isEnabled());
    QTest::mouseClick(ui(d)->radioButtonTime, Qt::LeftButton);
    QCOMPARE(d.timeMode(), 0);
    // Going back to clock time also disables the before and after controls again.
    QVERIFY(ui(d)->timeEdit->isEnabled() && !ui(d)->spinBoxQian->isEnabled() && !ui(d)->radioButtonHou->isEnabled());
    // The lock.
    QTest::mouseClick(ui(d)->btnLock, Qt::LeftButton);
    // Locking disables the instrument field; the second click on the checkable button frees it.
    QVERIFY(!ui(d)->edtInstrumentID->isEnabled());
    QTest::mouseClick(ui(d)->btnLock, Qt::LeftButton);
    QVERIFY(ui(d)->edtInstrumentID->isEnabled());
}

void TestTimeCondOrderSettingDetailDialog::volumePopupAndMenus()
{
    Dialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSpinBox *volume = ui(d)->spnVolumeInput;
    MRVVolumeInputPopup *popup = d.inputs()->volumePopup();
    QVERIFY(popup->isHidden());
    QCOMPARE(popup->size(), QSize(120, 120));
    // The click goes to the spin box's inner line edit, the child widget that receives the mouse
    // in the text area.
    QTest::mouseClick(volume->findChild<QLineEdit *>(), Qt::LeftButton);
    QVERIFY(popup->isVisible());
    // The popup sits at the lower left corner of the volume box, in the editor's own coordinates.
    QCOMPARE(popup->pos(), QPoint(volume->geometry().left(), volume->geometry().bottom()));
    // Found by position, so the text is checked first; a changed button order then fails there and
    // not with a puzzling volume.
    auto *fifty = popup->findChildren<QPushButton *>().at(6);
    QCOMPARE(fifty->text(), QStringLiteral("50"));
    fifty->click();
    QVERIFY(popup->isHidden());
    QCOMPARE(volume->value(), 50);
    QTest::mouseClick(volume->findChild<QLineEdit *>(), Qt::LeftButton);
    QVERIFY(popup->isVisible());
    // A move over the editor itself closes the popup. The event is sent directly with no button
    // held, so the result does not depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&d, &move);
    QVERIFY(popup->isHidden());

    // The price-mode menu at the button's middle, half a button height above it.
    QTest::mouseClick(ui(d)->btnPriceOrder, Qt::LeftButton);
    // No choice is set yet, so the chooser notes the menu and returns null, as if the user had
    // dismissed it.
    QCOMPARE(m_peer.menus.last(), QStringList({"对手价", "市价", "超价"}));
    const QRect g = ui(d)->btnPriceOrder->geometry();
    // With a button at y = 100 and 20 high, the menu opens at y = 90, horizontally at the button's
    // centre, then mapped to screen coordinates.
    QCOMPARE(m_peer.menuPositions.last(), d.mapToGlobal(QPoint(g.x() + g.width() / 2, g.y() - g.height() / 2)));
    // The third entry, "超价", is chosen from now on; init clears the choice before the next case.
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(2); };
    QTest::mouseClick(ui(d)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Over));
}

// Each row starts with rb2410 and a volume of 7 and then picks from the favourites. Only the
// "listed" row may change anything: the instrument becomes rb2405 and the volume returns to 1. A
// locked field, the instrument already shown and an unknown id leave both as they were.
void TestTimeCondOrderSettingDetailDialog::picks_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("volume");
    QTest::newRow("listed") << "listed" << "rb2405" << 1;
    QTest::newRow("locked") << "locked" << "rb2410" << 7;
    QTest::newRow("same") << "same" << "rb2410" << 7;
    QTest::newRow("unknown") << "unknown" << "rb2410" << 7;
}

void TestTimeCondOrderSettingDetailDialog::picks()
{
    QFETCH(QString, state);
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    const QString picked = state == QLatin1String("same") ? QStringLiteral("rb2410")
        : state == QLatin1String("unknown")               ? QStringLiteral("zz9999")
                                                          : QStringLiteral("rb2405");
    // The sole favourite, as init has emptied the list, so the first menu entry is certain to be
    // this one.
    QVERIFY(favourites->addUserInstrument(picked, 1));
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("rb2410")));
    ui(d)->spnVolumeInput->setValue(7);
    if (state == QLatin1String("locked"))
        QTest::mouseClick(ui(d)->btnLock, Qt::LeftButton);
    // Waits until the starting instrument is subscribed. In the "same" row the picked id is that
    // very instrument, and a late request for it would otherwise be counted as a new one.
    QTRY_VERIFY(d.inputs()->follower()->isRegistered());
    const int seen = m_peer.registsOf(picked).size();
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(ui(d)->btnUserInstrument, Qt::LeftButton);
    QTEST(d.inputs()->instrument().m_instrumentID, "instrument");
    QTEST(ui(d)->spnVolumeInput->value(), "volume");
    // A pick that is not taken is passed over silently, without a box.
    QVERIFY(m_peer.boxes.isEmpty());
    if (state != QLatin1String("listed")) {
        // Nothing subscribed anew.
        QVERIFY(m_peer.caughtUp());
        QCOMPARE(m_peer.registsOf(picked).size(), seen);
    } else {
        QCOMPARE(ui(d)->edtInstrumentID->text(), QStringLiteral("rb2405"));
        QCOMPARE(ui(d)->lblProductDetail->text(), QStringLiteral("螺纹钢,倍率10,上海期货交易所"));
    }
}

// The first half checks the menu against a list that shrinks, the second half the favourite button
// against changes made through the editor and outside it.
void TestTimeCondOrderSettingDetailDialog::favourites()
{
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    const QStringList seven{"CF401", "rb2405", "rb2410", "cu2402", "ag2402", "al2401", "au2402"};
    for (const QString &id : seven)
        QVERIFY(favourites->addUserInstrument(id, 1));
    Dialog d;
    QTest::mouseClick(ui(d)->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_peer.menus.last(), seven);
    // Removes the last two ids, leaving five in their original order.
    for (const QString &id : seven.mid(5))
        QVERIFY(favourites->removeUserInstrument(id));
    QTest::mouseClick(ui(d)->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_peer.menus.last(), seven.mid(0, 5));
    // The menu keeps its seven entries for reuse and hides the spare ones, so the recorded menu,
    // which lists visible entries, shows five. A spare entry is disabled as well.
    QCOMPARE(d.inputs()->favouritesMenu()->actions().size(), 7);
    QVERIFY(!d.inputs()->favouritesMenu()->actions().at(6)->isEnabled());

    // The favourite button: added here, then removed elsewhere; the button follows both.
    QPushButton *button = ui(d)->btnSelectUserInstrument;
    // Reads the property anew at each call, because the button changes with the favourites list
    // and not just with clicks.
    auto status = [button] { return button->property("userinstrumentstatus").toInt(); };
    QVERIFY(choose(d, QStringLiteral("cu2403")));
    QCOMPARE(status(), 0);
    QCOMPARE(button->text(), QStringLiteral("添加自选"));
    button->click();
    QVERIFY(favourites->containsUserInstrument(QStringLiteral("cu2403")));
    QCOMPARE(status(), 1);
    QCOMPARE(button->text(), QStringLiteral("移除自选"));
    QVERIFY(favourites->removeUserInstrument(QStringLiteral("cu2403")));
    QCOMPARE(status(), 0);
    // Added directly at the manager, as another window would do it; the button must follow without
    // a click in the editor.
    QVERIFY(favourites->addUserInstrument(QStringLiteral("cu2403"), 0));
    QCOMPARE(status(), 1);
    button->click();
    QVERIFY(!favourites->containsUserInstrument(QStringLiteral("cu2403")));
}

void TestTimeCondOrderSettingDetailDialog::subscriptionMoves()
{
    // The server's request list covers the whole run, and earlier cases may have used these ids;
    // mid() later cuts off what was there before.
    const int seenA = m_peer.registsOf(QStringLiteral("CF401")).size();
    const int seenB = m_peer.registsOf(QStringLiteral("CF405")).size();
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("CF401")));
    QTRY_VERIFY(d.inputs()->follower()->isRegistered());
    // The follower's state is the client's view, this is the server's; both must hold before the
    // next pick, so that the move starts from a settled subscription.
    QTRY_VERIFY(m_peer.subscriptions().contains(QStringLiteral("CF401")));
    QVERIFY(choose(d, QStringLiteral("CF405")));
    QTRY_VERIFY(d.inputs()->follower()->isRegistered());
    QTRY_VERIFY(!m_peer.subscriptions().contains(QStringLiteral("CF401")));
    QVERIFY(m_peer.subscriptions().contains(QStringLiteral("CF405")));
    // One cancel of the old instrument and one subscription of the new.
    QVERIFY(m_peer.caughtUp());
    QCOMPARE(m_peer.registsOf(QStringLiteral("CF401")).mid(seenA), QStringList({"simple", "cancel"}));
    QCOMPARE(m_peer.registsOf(QStringLiteral("CF405")).mid(seenB), QStringList({"simple"}));
    // A new editor starts in market mode; picking an instrument changes the order price to the
    // opponent's price.
    QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Opponent));
}

void TestTimeCondOrderSettingDetailDialog::reconnectSubscribesOnce()
{
    const int seen = m_peer.registsOf(QStringLiteral("ag2402")).size();
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("ag2402")));
    QTRY_VERIFY(d.inputs()->follower()->isRegistered());
    // The first snapshot must be in before the fetches are counted, or it would be taken for the
    // one after the reconnect.
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    // Ordinary and backup fetches are added up, since it does not matter here which of them
    // delivers the snapshot.
    const int fetches = m_peer.requests(QuoteCommand::Fetch) + m_peer.requests(QuoteCommand::FetchBackup);
    // Logins are refused until the follower is seen waiting: a quick return could pass unseen.
    m_peer.market->setCommandError(QuoteCommand::Login, 5);
    m_peer.market->dropLongConnections();
    QTRY_VERIFY(d.inputs()->follower()->isRegistrationPending());
    m_peer.market->clearFaults();
    // Allows more than the usual wait, because the manager has to get through its failed logins
    // before it connects again.
    QTRY_VERIFY_WITH_TIMEOUT(d.inputs()->follower()->isRegistered(), 10000);
    QTRY_VERIFY(m_peer.subscriptions().contains(QStringLiteral("ag2402")));
    QVERIFY(m_peer.caughtUp());
    // The second "simple" is the renewed subscription. No "cancel" lies between them, as the old
    // one ended with its connection.
    QCOMPARE(m_peer.registsOf(QStringLiteral("ag2402")).mid(seen), QStringList({"simple", "simple"}));
    // One fresh snapshot after the return: no price from before the drop stays.
    QTRY_COMPARE(m_peer.requests(QuoteCommand::Fetch) + m_peer.requests(QuoteCommand::FetchBackup), fetches + 1);
}

void TestTimeCondOrderSettingDetailDialog::pickWhileDown()
{
    // The status reports as the quote manager sends them (a real drop comes back too fast to pick
    // in between).
    Dialog d;
    MRVInstrumentQuoteFollower *follower = d.inputs()->follower();
    // Tells the follower alone that the link is down; the real connection stays up, so the server
    // can answer as soon as the follower asks again.
    follower->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    const int fetches = m_peer.requests(QuoteCommand::Fetch);
    const int seen = m_peer.registsOf(QStringLiteral("ag2404")).size();
    // The pick is accepted while down: the labels are blanked, the price box is disabled and the
    // subscription is noted as pending.
    QVERIFY(choose(d, QStringLiteral("ag2404")));
    QCOMPARE(ui(d)->lblMaxPrice->text(), QStringLiteral("——"));
    QVERIFY(!ui(d)->spnPriceOrderInput->isEnabled());
    QVERIFY(follower->isRegistrationPending());
    // The reported return sets off the postponed subscription and the snapshot, without a further
    // pick.
    follower->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QTRY_VERIFY(follower->isRegistered());
    QTRY_VERIFY(m_peer.subscriptions().contains(QStringLiteral("ag2404")));
    // Subscribed, and one fresh snapshot for the labels.
    QTRY_VERIFY(ui(d)->lblSellOne->text() != QStringLiteral("卖一  ——"));
    QCOMPARE(m_peer.registsOf(QStringLiteral("ag2404")).mid(seen), QStringList({"simple"}));
    QTRY_COMPARE(m_peer.requests(QuoteCommand::Fetch), fetches + 1);
}

// Generated over the market's clock (the quote server's, from its heartbeats), the rule's time and
// its validity: a rule valid for the day whose time has already passed in the current trading day
// is refused with a warning, as it would never fire; one valid until deleted, or one whose time is
// still to come, goes on to the confirmation. Before the clock is known nothing is refused.
void TestTimeCondOrderSettingDetailDialog::aDayRuleWhoseTimeHasPassedIsRefused()
{
    MRVAutoLoginLogoutManager *clock = MRVAutoLoginLogoutManager::getInstance();
    // Turns a date and time into the server status record that feeds the terminal's clock, so each
    // combination can set its own "now".
    const auto heartbeat = [clock](const QDateTime &at) {
        MRVQuoteServerStatusModel m;
        m.year = qint16(at.date().year());
        m.month = qint8(at.date().month());
        m.day = qint8(at.date().day());
        m.hour = qint8(at.time().hour());
        m.minute = qint8(at.time().minute());
        m.second = qint8(at.time().second());
        clock->setQuoteServerStatus(m);
    };
    // A record without a year is no clock: the other cases of this program run without one.
    auto noClock = qScopeGuard([clock] { clock->setQuoteServerStatus(MRVQuoteServerStatusModel()); });
    int confirmations = 0;
    // Replaces the modal confirmation and counts it. Answering Rejected keeps the editor open, so
    // the same one serves all combinations.
    TimeCondOrderConfirmDialog::setRunner([&confirmations](TimeCondOrderConfirmDialog *) {
        ++confirmations;
        return int(QDialog::Rejected);
    });
    // A guard, because a failed check leaves the function early and the runner refers to a local
    // counter.
    auto restore = qScopeGuard([] { TimeCondOrderConfirmDialog::setRunner({}); });
    const auto at = [](int day, int h, int m) { return QDateTime(QDate(2026, 12, day), QTime(h, m), MRVExchangeTime::zone()); };
    // Friday 18th to Monday 21st; a minute's margin either side of each time, as the clock runs on.
    const QList<QDateTime> nows{at(18, 14, 0),  at(18, 14, 31), at(18, 19, 50), at(18, 20, 10), at(19, 0, 30),
                                at(19, 10, 0),  at(21, 0, 30),  at(21, 9, 29),  at(21, 10, 0)};
    // With the nine moments above and both validities this makes 9 x 4 x 2 = 72 combinations.
    const QList<QTime> times{QTime(0, 45), QTime(9, 30), QTime(14, 30), QTime(20, 5)};
    Dialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(choose(d, QStringLiteral("ag2402")));
    for (const QDateTime &now : nows) {
        heartbeat(now);
        for (const QTime &time : times) {
            for (const int validity : {0, 1}) {
                // The validity button toggles and keeps its state from one round to the next, so
                // it is clicked only when it does not show the wanted text yet.
                if ((validity == 1) != (d.form()->btnValidTimerange->text() == QStringLiteral("长期有效")))
                    QTest::mouseClick(ui(d)->btnValidTimerange, Qt::LeftButton);
                ui(d)->timeEdit->setTime(time);
                // The expected result is worked out apart from the editor: it takes the next
                // trading moment with this time of day and compares its trading day with the
                // present one. At 14:31 on Friday, 14:30 next comes on Monday, another trading
                // day, so a day rule is refused; at 14:00 it is still ahead the same day and goes
                // on to the confirmation.
                const QDateTime coming = firstTradingComing(now, time);
                const bool passed = validity == 0
                    && MRVExchangeTime::tradingDayOf(coming) != MRVExchangeTime::tradingDayOf(now);
                const QString what = now.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString()
                    + (validity == 0 ? QStringLiteral(" 当日有效") : QStringLiteral(" 长期有效"));
                m_peer.boxes.clear();
                confirmations = 0;
                d.okButtonClicked(false);
                // Exactly one of the two must happen: a warning without a confirmation, or a
                // confirmation without a warning.
                QVERIFY2(confirmations == (passed ? 0 : 1), qPrintable(what));
                QVERIFY2(m_peer.boxes.size() == (passed ? 1 : 0), qPrintable(what));
                if (passed)
                    QCOMPARE(m_peer.boxes.first().title + QLatin1Char('/') + m_peer.boxes.first().text,
                             QStringLiteral("输入参数/当前交易日的%1已过，当日有效的规则不会再触发；请输入未到的时间，或选择长期有效")
                                 .arg(time.toString(QStringLiteral("HH:mm:ss"))));
            }
        }
    }
}

// A price typed for one instrument, the connection down, another instrument picked: the box is
// empty and the rule is refused instead of keeping the other instrument's price.
void TestTimeCondOrderSettingDetailDialog::typedPriceStaysWithItsInstrument()
{
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("ag2402")));
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    QTRY_VERIFY(ui(d)->spnPriceOrderInput->isEnabled());
    // Writing into the inner line edit counts as typing: the box leaves the word and goes over to
    // typed mode.
    ui(d)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("5000"));
    QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Typed));
    d.inputs()->follower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    QVERIFY(choose(d, QStringLiteral("ag2404")));
    QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Typed));
    // The mode stays typed, but the number is gone. An empty box cannot pass for a price, which is
    // what makes the confirmation below refuse.
    QCOMPARE(ui(d)->spnPriceOrderInput->text(), QString());
    m_peer.boxes.clear();
    int confirmations = 0;
    TimeCondOrderConfirmDialog::setRunner([&confirmations](TimeCondOrderConfirmDialog *) {
        ++confirmations;
        return int(QDialog::Rejected);
    });
    d.okButtonClicked(false);
    // Taken back before the checks, so that a failing one cannot leave behind a runner that refers
    // to the local counter.
    TimeCondOrderConfirmDialog::setRunner({});
    QCOMPARE(confirmations, 0);
    QCOMPARE(m_peer.boxes.size(), 1);
    QCOMPARE(m_peer.boxes.first().title + QLatin1Char('/') + m_peer.boxes.first().text,
             QStringLiteral("下单价格错误/请输入正确的下单价格"));
    // Brings the follower's view back in line with the connection, which was up all along.
    d.inputs()->follower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
}

// The first key in the order-price box ends the word's mode and no quote writes over the keys, in
// the trigger box either; OK reads the typed numbers.
void TestTimeCondOrderSettingDetailDialog::keysBetweenQuotesEndTheWord()
{
    // A spread is used because its prices may be negative, so "-12" is a legitimate entry.
    const QString spread = QStringLiteral("SP m2401&m2405");
    Dialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(choose(d, spread));
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    // No command connection may still be open: a late snapshot would bring a quote the test did
    // not send.
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QLineEdit *price = ui(d)->spnPriceOrderInput->findChild<QLineEdit *>();
    QTRY_COMPARE(price->text(), QStringLiteral("对手价"));
    QTest::mouseClick(ui(d)->btnPriceCondition, Qt::LeftButton); // 小于: the trigger box opens
    QVERIFY(ui(d)->spnPriceConditionInput->isEnabled());
    int pushes = 0;
    // Sends a fresh quote and lets it take effect. The prices fall with each call, the first
    // having a last price and ask of -10 and a bid of -11, so a box that follows the quotes would
    // visibly change.
    const auto between = [&] {
        ++pushes;
        MRVInstrumentQuoteModel q = quoteOf(spread, -9 - pushes, -9 - pushes, -10 - pushes, 3, 4);
        q.m_updateTime = d.inputs()->quote().m_updateTime + 1; // after the held quote: a live push
        push(q);
        QCoreApplication::processEvents();
    };
    // Each entry passes through states that are not yet numbers, such as "-" or ".", which are the
    // moments when a quote could most easily overwrite the text.
    for (const QString &typed : {QStringLiteral("-12"), QStringLiteral(".5"), QStringLiteral("3600.5")}) {
        // The two boxes are of different classes; the casts give the list one common type.
        for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(ui(d)->spnPriceOrderInput),
                                      static_cast<QAbstractSpinBox *>(ui(d)->spnPriceConditionInput)}) {
            QLineEdit *edit = box->findChild<QLineEdit *>();
            edit->setFocus();
            edit->selectAll();
            typeKeysWithBetween(edit, typed, between);
            // The text must match key for key: ".5" may not turn into "0.5" while it is being
            // edited.
            QCOMPARE(edit->text(), typed);
        }
        QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Typed));
        double value = 0;
        QVERIFY(MRVTypedNumberBox::price(ui(d)->spnPriceConditionInput, &value));
        QCOMPARE(value, typed.toDouble());
        QVERIFY(ui(d)->spnPriceOrderInput->typedNumber(&value));
        QCOMPARE(value, typed.toDouble());
        // Back to the word, so that the next entry again starts from it; the push that follows
        // shows that quotes may write to the box once more.
        d.inputs()->setPriceMode(ConditionFormInputs::Opponent);
        between();
        QCOMPARE(price->text(), QStringLiteral("对手价"));
    }
}

// Return in the order-price or trigger box presses "确认" with the boxes as the user sees them: the
// word stays the word (not the last price as a fixed one), an off-grid trigger is refused (not
// rounded to the grid).
void TestTimeCondOrderSettingDetailDialog::returnInAPriceBoxConfirmsWhatItShows()
{
    Dialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(choose(d, QStringLiteral("rb2405")));
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    QTRY_COMPARE(ui(d)->spnPriceOrderInput->findChild<QLineEdit *>()->text(), QStringLiteral("对手价"));
    QTest::mouseClick(ui(d)->btnPriceCondition, Qt::LeftButton); // 小于: the trigger box opens
    QStringList confirmed;
    TimeCondOrderConfirmDialog::setRunner([&confirmed](TimeCondOrderConfirmDialog *c) {
        confirmed << c->orderDetailText();
        return int(QDialog::Rejected);
    });
    auto restore = qScopeGuard([] { TimeCondOrderConfirmDialog::setRunner({}); });
    // Keyboard focus needs an active window; without this the Return key would not meet a focused
    // box.
    QApplication::setActiveWindow(&d);
    // Focuses a box, replaces its text if one is given and presses Return. An empty text means
    // Return on the untouched box, which is how the word is tested.
    const auto typeAndReturn = [](QAbstractSpinBox *box, const QString &typed) {
        box->setFocus(Qt::TabFocusReason);
        if (!typed.isEmpty()) {
            box->findChild<QLineEdit *>()->selectAll();
            QTest::keyClicks(box, typed);
        }
        QTest::keyClick(box, Qt::Key_Return);
    };

    m_peer.boxes.clear();
    typeAndReturn(ui(d)->spnPriceConditionInput, QStringLiteral("3510.5"));
    QCOMPARE(ui(d)->spnPriceConditionInput->findChild<QLineEdit *>()->text(), QStringLiteral("3510.5"));
    // The off-grid price raises one box and no confirmation, and the text stays in place for
    // correction.
    QCOMPARE(m_peer.boxes.size(), 1);
    QVERIFY(confirmed.isEmpty());

    typeAndReturn(ui(d)->spnPriceConditionInput, QStringLiteral("3510"));
    typeAndReturn(ui(d)->spnPriceOrderInput, QString());
    QCOMPARE(ui(d)->spnPriceOrderInput->findChild<QLineEdit *>()->text(), QStringLiteral("对手价"));
    QCOMPARE(d.inputs()->priceMode(), int(ConditionFormInputs::Opponent));
    // Two confirmations: one from Return in the trigger box after 3510, one from the untouched
    // order-price box.
    QCOMPARE(confirmed.size(), 2);
    QCOMPARE(confirmed.last(), QStringLiteral("rb2405，对手价，买，开仓"));
    QCOMPARE(m_peer.boxes.size(), 1);
}

// A spread's rule may trigger at or below zero: the editor shows the stored trigger.
void TestTimeCondOrderSettingDetailDialog::storedTriggerAtOrBelowZeroIsShown()
{
    // Zero is tried besides a negative price because it is easily taken for "no price set".
    for (const double stored : {-20.0, 0.0}) {
        MRVTimeCondOrderRule rule;
        rule.instrumentId = QStringLiteral("SP m2401&m2405");
        rule.time = QStringLiteral("09:30:00");
        // 0 is the "小于" condition, so the trigger box has to be enabled as well as filled.
        rule.triggerMode = 0;
        rule.triggerPrice = stored;
        rule.priceOrderMode = 0;
        rule.volume = 1;
        Dialog d(rule);
        // Starts at a value that neither round stores, so a price that was never written cannot
        // match.
        double shown = 1;
        QVERIFY(MRVTypedNumberBox::price(ui(d)->spnPriceConditionInput, &shown));
        QCOMPARE(shown, stored);
        QVERIFY(ui(d)->spnPriceConditionInput->isEnabled());
    }
}

void TestTimeCondOrderSettingDetailDialog::endingGivesTheSubscriptionBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close button") << "close";
}

void TestTimeCondOrderSettingDetailDialog::endingGivesTheSubscriptionBack()
{
    QFETCH(QString, how);
    const QString id = QStringLiteral("y2405");
    // Checks the starting point: if an earlier case still held this id, the release at the end
    // would prove nothing.
    QVERIFY(!m_peer.counted(id));
    Dialog d;
    QVERIFY(choose(d, id));
    QTRY_VERIFY(d.inputs()->follower()->isRegistered());
    QVERIFY(m_peer.counted(id));
    // Ended from inside exec(): a failed check there would leave the dialog running.
    QTimer::singleShot(0, &d, [&] {
        if (how == QLatin1String("escape"))
            QTest::keyClick(&d, Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(ui(d)->btnCancel, Qt::LeftButton);
        else
            d.close();
    });
    // exec() blocks here until the queued action has ended the dialog; all three ways count as
    // rejected.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    // The editor still exists at this point, so it is the ending of the dialog, not its
    // destruction, that gives the subscription back. The manager's count and the server's list are
    // both checked, as the cancel has to travel first.
    QTRY_VERIFY(!m_peer.counted(id));
    QTRY_VERIFY(!m_peer.subscriptions().contains(id));
}

// Three ways for the first snapshot to fail: an answer with an error id, an answer whose first
// entry is another instrument, and a connection closed without an answer. Each must lead to
// exactly one backup request.
void TestTimeCondOrderSettingDetailDialog::snapshotFallsBackOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("error id") << "error";
    QTest::newRow("wrong first entry") << "wrong";
    QTest::newRow("refused connection") << "close";
}

void TestTimeCondOrderSettingDetailDialog::snapshotFallsBackOnce()
{
    QFETCH(QString, fault);
    LogCapture log;
    Dialog d;
    // An earlier case's fetch still on its way would be counted as this one's.
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 25000);
    if (fault == QLatin1String("error")) {
        QuoteReplyScript error;
        error.errorID = 3;
        // Both commands fail, so the test also shows that a failed backup does not start another
        // round.
        m_peer.peers->quote().setScript(QuoteCommand::Fetch, error);
        m_peer.peers->quote().setScript(QuoteCommand::FetchBackup, error);
    } else if (fault == QLatin1String("wrong")) {
        // The record is valid in itself but belongs to al2401, while al2403 was asked for.
        m_peer.peers->quote().setSnapshotHandler([](const QStringList &, bool, const QuoteRequestContext &) {
            SnapshotRecord r;
            r.instrumentCode = QStringLiteral("al2401");
            r.lastPrice = 19000;
            return QList<SnapshotRecord>{r};
        });
    } else {
        // Only the ordinary fetch is cut off; the backup can still deliver, which is why this row
        // is left out of the check for a pending quote below.
        m_peer.market->setCommandFault(QuoteCommand::Fetch, Fault::CloseWithoutAnswer);
    }
    // The server refuses the subscription, so no push can supply the quote the snapshot failed to
    // bring.
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    const int backups = m_peer.requests(QuoteCommand::FetchBackup);
    QVERIFY(choose(d, QStringLiteral("al2403")));
    QTRY_COMPARE(m_peer.requests(QuoteCommand::FetchBackup), backups + 1);
    QVERIFY(m_peer.caughtUp());
    // Checked again once the server has caught up; a second backup request would have shown by
    // then.
    QCOMPARE(m_peer.requests(QuoteCommand::FetchBackup), backups + 1);
    if (fault == QLatin1String("error")) {
        QTRY_VERIFY(log.contains(QStringLiteral("获取行情快照操作失败。试图获取backup快照信息.instrumentid:al2403,errorid:3")));
        QVERIFY(!log.contains(QStringLiteral("获取行情backup快照操作失败")));
    }
    if (fault != QLatin1String("close")) {
        QVERIFY(d.inputs()->follower()->isQuotePending());
        QCOMPARE(ui(d)->lblSellOne->text(), QStringLiteral("卖一  ——"));
    }
    m_peer.peers->quoteServer().clearFault();
    m_peer.market->clearFaults();
}

// Two picks in quick succession leave the first instrument's snapshot on its way while the second
// is already shown. The answers must be matched to the instrument shown when they arrive, not to
// the one shown when they were requested.
void TestTimeCondOrderSettingDetailDialog::staleSnapshotAfterSwitch()
{
    LogCapture log;
    QuoteReplyScript slow;
    slow.delayMs = 300;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, slow);
    Dialog d;
    const int backups = m_peer.requests(QuoteCommand::FetchBackup);
    QVERIFY(choose(d, QStringLiteral("c2401")));
    QVERIFY(choose(d, QStringLiteral("c2403")));
    m_peer.peers->quote().clearScripts();
    // Both answers come late; the one of c2401 is not applied and its backup fails the same test.
    QTRY_VERIFY(log.contains(QStringLiteral("获取行情backup快照操作失败")));
    QVERIFY(m_peer.requests(QuoteCommand::FetchBackup) >= backups + 1);
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    // Whatever order the answers came in, the quote held belongs to the second pick.
    QCOMPARE(d.inputs()->quote().m_instrumentCode, QStringLiteral("c2403"));
}

void TestTimeCondOrderSettingDetailDialog::snapshotSetsTriggerPriceOfNewRulesOnly()
{
    // With the subscription refused, the quote can come from the snapshot alone, so the trigger
    // price is known to stem from it.
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("a2403")));
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    const double last = d.inputs()->quote().m_lastPrice;
    QVERIFY(last > 0);
    QCOMPARE(ui(d)->spnPriceConditionInput->value(), last);
    // The price condition's input waits for a condition; a resolution does not enable it.
    QVERIFY(!ui(d)->spnPriceConditionInput->isEnabled());
    // Chooses a condition, which enables the trigger box; the pick that follows must leave it
    // enabled.
    QTest::mouseClick(ui(d)->btnPriceCondition, Qt::LeftButton);
    QVERIFY(choose(d, QStringLiteral("a2405")));
    QVERIFY(ui(d)->spnPriceConditionInput->isEnabled());

    MRVTimeCondOrderRule rule;
    Dialog edit(rule);
    // A marker value that differs from the snapshot's price, so the final check can tell an
    // emptied box from a kept or overwritten one.
    ui(edit)->spnPriceConditionInput->setValue(12);
    QVERIFY(choose(edit, QStringLiteral("a2403")));
    QTRY_VERIFY(!edit.inputs()->follower()->isQuotePending());
    // The new instrument emptied the box; its snapshot writes nothing into an edited rule's.
    QCOMPARE(ui(edit)->spnPriceConditionInput->cleanText(), QString());
}

void TestTimeCondOrderSettingDetailDialog::pushFilter()
{
    LogCapture log;
    // The server refuses the subscription and gives no snapshot, so only the offered pushes count.
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    QuoteReplyScript error;
    error.errorID = 3;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, error);
    m_peer.peers->quote().setScript(QuoteCommand::FetchBackup, error);
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("cu2402")));
    QTRY_VERIFY(m_peer.requests(QuoteCommand::FetchBackup) > 0);
    const QString none = QStringLiteral("卖一  ——");
    // This push and the next two must all be dropped: another instrument, a last price of 0, and a
    // last price marked as missing. The ask of 68010 would show on the label if one got through.
    push(quoteOf(QStringLiteral("cu2403"), 68000, 68010, 67990, 3, 4)); // another instrument
    push(quoteOf(QStringLiteral("cu2402"), 0, 68010, 67990, 3, 4));
    push(quoteOf(QStringLiteral("cu2402"), MRVInstrumentQuoteModel::NoPrice, 68010, 67990, 3, 4));
    QCOMPARE(ui(d)->lblSellOne->text(), none);
    QVERIFY(log.contains(QStringLiteral("收到合约cu2403的行情推送")));
    // Two lines for the two unpriced pushes: a push is logged on arrival, before its price decides
    // whether it is applied.
    QCOMPARE(log.count(QStringLiteral("收到合约cu2402的行情推送")), 2);
    push(quoteOf(QStringLiteral("cu2402"), 68000, 68010, 67990, 3, 4));
    QCOMPARE(ui(d)->lblSellOne->text(), QStringLiteral("卖一  68010"));
    // Its time of 999 lies before the 1000 of the quote held, so it is dropped; the ask of 68500
    // would give it away.
    MRVInstrumentQuoteModel older = quoteOf(QStringLiteral("cu2402"), 68000, 68500, 67990, 3, 4);
    older.m_updateTime = 999;
    push(older);
    QCOMPARE(ui(d)->lblSellOne->text(), QStringLiteral("卖一  68010"));

    // A spread's pushes count at any last price.
    const QString spread = QStringLiteral("SP m2401&m2405");
    QVERIFY(choose(d, spread));
    // A last price of 0 was refused for a plain instrument above, but is a real price for a
    // spread.
    push(quoteOf(spread, 0, 2, -3, 5, 6));
    QCOMPARE(ui(d)->lblSellOne->text(), QStringLiteral("卖一  2"));
    MRVInstrumentQuoteModel later = quoteOf(spread, -5, -4, -6, 5, 12);
    later.m_updateTime = 1001;
    push(later);
    QCOMPARE(ui(d)->lblBuyOne->text(), QStringLiteral("买一  -6"));
    // A spread's volume is padded on the left to five characters: 12 gets three blanks.
    QCOMPARE(ui(d)->lblBuyOneVol->text(), QStringLiteral("   12"));
}

// Plain instruments show volumes as bare numbers, combinations padded to five characters. A
// missing price and a volume of -1 both appear as "——", while 0 is a real value and is shown.
void TestTimeCondOrderSettingDetailDialog::labels_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<MRVInstrumentQuoteModel>("quote");
    QTest::addColumn<QStringList>("shown"); // max, min, sell one, its volume, buy one, its volume
    MRVInstrumentQuoteModel plain = quoteOf(QStringLiteral("cu2402"), 68000, 68010, 67990, 3, 4);
    QTest::newRow("plain") << "cu2402" << plain
                           << QStringList{"68100", "67900", "卖一  68010", "3", "买一  67990", "4"};
    MRVInstrumentQuoteModel noAsk = plain;
    // The ask and the upper limit are taken away together, to show that each label is blanked by
    // itself and the rest of the quote stays.
    noAsk.sell1Price = MRVInstrumentQuoteModel::NoPrice;
    noAsk.sell1Volume = -1;
    noAsk.m_pushField91 = MRVInstrumentQuoteModel::NoPrice;
    QTest::newRow("plain, no ask, no upper limit")
        << "cu2402" << noAsk << QStringList{"——", "67900", "卖一  ——", "——", "买一  67990", "4"};
    // A last price of -5 puts the limits at 95 and -105. The ask of 0 and the bid volume of 0 must
    // show as numbers, not as blanks.
    MRVInstrumentQuoteModel spread = quoteOf(QStringLiteral("SP m2401&m2405"), -5, 0, -7, 12, 0);
    QTest::newRow("combination") << "SP m2401&m2405" << spread
                                 << QStringList{"95", "-105", "卖一  0", "   12", "买一  -7", "    0"};
    MRVInstrumentQuoteModel spreadBlank = spread;
    spreadBlank.buy1Price = MRVInstrumentQuoteModel::NoPrice;
    spreadBlank.buy1Volume = -1;
    QTest::newRow("combination, no bid")
        << "SP m2401&m2405" << spreadBlank << QStringList{"95", "-105", "卖一  0", "   12", "买一  ——", "——"};
}

void TestTimeCondOrderSettingDetailDialog::labels()
{
    QFETCH(QString, instrument);
    QFETCH(MRVInstrumentQuoteModel, quote);
    QFETCH(QStringList, shown);
    // The server supplies neither a subscription nor, with the scripts below, a snapshot, so the
    // labels can come from the pushed row alone.
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    QuoteReplyScript error;
    error.errorID = 3;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, error);
    m_peer.peers->quote().setScript(QuoteCommand::FetchBackup, error);
    Dialog d;
    QVERIFY(choose(d, instrument));
    // Before any quote: the instrument's empty quote, prices without value.
    QCOMPARE(ui(d)->lblSellOne->text(), QStringLiteral("卖一  ——"));
    QVERIFY(ui(d)->spnPriceOrderInput->isEnabled());
    QCOMPARE(ui(d)->spnPriceOrderInput->findChild<QLineEdit *>()->text(), QStringLiteral("对手价"));
    // Changes the last price only; the limits were worked out when the row was built, so they stay
    // at 95 and -105.
    if (quote.m_lastPrice <= 0)
        quote.m_lastPrice = 1; // a plain instrument's push needs a price; the rows' spreads do not
    push(quote);
    // In the column's order: maximum, minimum, ask, ask volume, bid, bid volume.
    const QStringList got{ui(d)->lblMaxPrice->text(),  ui(d)->lblMinPrice->text(), ui(d)->lblSellOne->text(),
                          ui(d)->lblSellOneVol->text(), ui(d)->lblBuyOne->text(),   ui(d)->lblBuyOneVol->text()};
    QCOMPARE(got, shown);
}

void TestTimeCondOrderSettingDetailDialog::destroyedWithRepliesInFlight()
{
    QuoteReplyScript slow;
    // Long enough for the editor to be gone before the answers leave the server.
    slow.delayMs = 200;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, slow);
    m_peer.peers->quote().setScript(QuoteCommand::Regist, slow);
    const int fetches = m_peer.requests(QuoteCommand::Fetch);
    {
        Dialog d;
        QVERIFY(choose(d, QStringLiteral("i2405")));
        // The second pick leaves two fetches under way, one for an instrument already abandoned
        // when the editor is destroyed.
        QVERIFY(choose(d, QStringLiteral("i2409")));
    }
    // The favourites no longer tell the gone editor (the sanitizer would see it), and the late
    // answers find no editor.
    QVERIFY(MRVUserInstrumentManager::instance()->addUserInstrument(QStringLiteral("i2405"), 0));
    QVERIFY(MRVUserInstrumentManager::instance()->removeUserInstrument(QStringLiteral("i2405")));
    // Both requests must have reached the server; otherwise no late answer would exist to be
    // tested.
    QTRY_VERIFY(m_peer.requests(QuoteCommand::Fetch) >= fetches + 2);
    // The late answers have left the server and, past two later heartbeats, reached the manager.
    QVERIFY(m_peer.delayedRepliesSent());
    QVERIFY(m_peer.caughtUp());
    m_peer.peers->quote().clearScripts();
    // Destroying the editor without closing it also has to give its subscription back.
    QTRY_VERIFY(!m_peer.counted(QStringLiteral("i2409")));
}

void TestTimeCondOrderSettingDetailDialog::screenshot()
{
    Dialog d;
    QVERIFY(choose(d, QStringLiteral("rb2405")));
    d.show();
    // Shown, the price box keeps the mode's word rather than its value.
    QCOMPARE(ui(d)->spnPriceOrderInput->findChild<QLineEdit *>()->text(), QStringLiteral("对手价"));
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_VERIFY(!d.inputs()->follower()->isQuotePending());
    // The picture is taken once the snapshot has filled the quote labels and the trigger price, so
    // that it shows real numbers.
    QTRY_VERIFY(ui(d)->lblSellOne->text() != QStringLiteral("卖一  ——"));
    QTRY_VERIFY(ui(d)->spnPriceConditionInput->value() > 0);
    // Sets a price condition, so that the trigger box is enabled in the picture.
    QTest::mouseClick(ui(d)->btnPriceCondition, Qt::LeftButton);
    QVERIFY(d.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/timecondordersettingdetaildialog.png")));
}

// Creates the application object and runs the private slots in the order of their declaration. The
// .moc include is needed because the class with Q_OBJECT stands in this .cpp.
QTEST_MAIN(TestTimeCondOrderSettingDetailDialog)
#include "tst_timecondordersettingdetaildialog.moc"
