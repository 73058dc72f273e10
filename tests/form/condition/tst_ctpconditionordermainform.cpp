// The conditional-order window against the simulated quote server: its widget tree and values,
// the instrument inputs with their refusals, the total over the ticked accounts, the watch list,
// the quote feed (subscriptions, snapshots with their backup, pushes) and the labels it draws, and
// closing and re-opening.
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvtypednumberbox.h"
#include "custom/mrvvolumeinputpopup.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/condition/ctpconditionorderlist.h"
#include "form/condition/ctpconditionordermainform.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "message/quote/instrumentexdata.h"
#include "util/ctpconditionordertexts.h"
#include "model/ctpconditionordertypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "support/wheelinput.h"
#include "support/logcapture.h"
#include "manager/userlogrecorder.h"
#include "model/locordermodel.h"
#include "support/typing.h"
#include "form/timecondorder/ruleeditorpeer.h"
#include "ui_ctpconditionorderconfirmdialog.h"
#include "ui_ctpconditionordermainform.h"
#include "connector/mrvcommandconnectorbase.h"
#include "util/mrvstringutil.h"
#include "manager/mrvkeptconditionorders.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QLayout>
#include <QLineEdit>
#include <QTableWidget>

using namespace sim;

class TestCTPConditionOrderMainForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void widgetTree();
    void vocabulary();
    void newWindowAndWidgetValues();
    void refusals_data();
    void refusals();
    void productLineAndPriceFormat();
    void volumeTotal();
    void totalFollowsANewLogin();
    void keptLongTermRowsAreTheirUsers_data();
    void keptLongTermRowsAreTheirUsers();
    void aRowTakesOnlyItsOwnOrdersReports();
    void aHeldRowWaitsForItsTrigger();
    void aKeptRowFollowsThePeersList_data();
    void aKeptRowFollowsThePeersList();
    void aKeptRowFollowsItsOrderUnderANewNumber_data();
    void aKeptRowFollowsItsOrderUnderANewNumber();
    void heldLongTermOrdersComeBackAfterARestart_data();
    void heldLongTermOrdersComeBackAfterARestart();
    void rowsOfTheLoginsOwnListsStay_data();
    void rowsOfTheLoginsOwnListsStay();
    void wheelChangesOnlyTheFocusedBox();
    void accountsGoneWhileShown_data();
    void accountsGoneWhileShown();
    void watchList();
    void switchCancelsBeforeRegister();
    void snapshotFallsBackOnce_data();
    void snapshotFallsBackOnce();
    void staleSnapshotAfterSwitch();
    void switchKeepsNoPriceOfTheLastInstrument_data();
    void switchKeepsNoPriceOfTheLastInstrument();
    void droppedConnectionRegistersOnce();
    void quickSwitchesReturnToBaseline();
    void destroyedWithRepliesInFlight();
    void labels_data();
    void labels();
    void pushFilterAndSnapshot();
    void snapshotKeepsPricesTypedAfterTheSwitch();
    void keysBetweenQuotesEndTheWord_data();
    void keysBetweenQuotesEndTheWord();
    void closeAndReopen();
    void screenshot();

private:
    using Window = CTPConditionOrderMainForm;
    static Ui::CTPConditionOrderMainForm *ui(Window &w) { return w.form(); }
    bool choose(Window &w, const QString &id);
    void push(const MRVInstrumentQuoteModel &q) { emit m_peer.manager->signalOutInstrumentSimpleQuoteChanged(q); }
    // No subscription and no snapshot answers: only the offered pushes reach the labels.
    void quietServer();
    // Ticked, confirmed and on the maker's counter: an account the send takes.
    MRVTraderDataManager::TraderData *addCheckedAccount(qint64 id, int multiplier);

    RuleEditorPeer m_peer;
};

namespace {

MRVInstrumentQuoteModel quoteOf(const QString &id, float last, float ask, float bid, int askVolume, int bidVolume)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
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

QString priceText(Ui::CTPConditionOrderMainForm *form)
{
    return form->spnPriceOrderInput->findChild<QLineEdit *>()->text();
}

QStringList labelsOf(Ui::CTPConditionOrderMainForm *f)
{
    return {f->lblMaxPrice->text(), f->lblMinPrice->text(), f->lblSellOne->text(),
            f->lblSellOneVol->text(), f->lblBuyOne->text(), f->lblBuyOneVol->text()};
}

// The layout that holds a widget directly.
QString layoutOf(QWidget *top, QWidget *w)
{
    for (QLayout *l : top->findChildren<QLayout *>()) {
        if (l->indexOf(w) >= 0)
            return l->objectName();
    }
    return QString();
}

} // namespace

void TestCTPConditionOrderMainForm::initTestCase()
{
    QVERIFY(m_peer.start());
    QVERIFY(m_peer.waitReady());
}

void TestCTPConditionOrderMainForm::init()
{
    m_peer.reset();
    MRVUserInstrumentManager::instance()->clear();
}

void TestCTPConditionOrderMainForm::cleanup()
{
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}

void TestCTPConditionOrderMainForm::cleanupTestCase()
{
    m_peer.stop();
}

bool TestCTPConditionOrderMainForm::choose(Window &w, const QString &id)
{
    return w.setCurrentInstrument(id) && w.currentInstrumentModel().m_instrumentID == id;
}

void TestCTPConditionOrderMainForm::quietServer()
{
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    QuoteReplyScript error;
    error.errorID = 3;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, error);
    m_peer.peers->quote().setScript(QuoteCommand::FetchBackup, error);
}

MRVTraderDataManager::TraderData *TestCTPConditionOrderMainForm::addCheckedAccount(qint64 id, int multiplier)
{
    MRVHttpCustomBroker makers;
    makers.id = 61;
    makers.serverType = QStringLiteral("DEZ");
    if (MRVUserManager::instance()->findCustomBroker(makers.id).id == 0)
        MRVUserManager::instance()->addCustomBroker(makers);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = 2;
    a.customBrokerId = makers.id;
    MRVTraderDataManager::TraderData *td = hub->addAccount(a);
    td->multiplier = multiplier;
    hub->setAccountChecked(a, true);
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    return td;
}

void TestCTPConditionOrderMainForm::widgetTree()
{
    // name | class | layout holding it | text after setupUi | point size | minimum width | maximum width
    // ("~" skips a text, 0 a size).
    const QStringList rows{
        "btnSelectUserInstrument|QPushButton|horizontalLayout|加入自选|11|0|0",
        "btnUserInstrument|QPushButton|horizontalLayout|自选合约...|11|0|0",
        "lblProductDetail|MRVFittedLabel|horizontalLayout|——|8|0|0",
        "lblMaxPrice|QLabel|gridLayout_2|——|9|80|0",
        "lblSellOne|QLabel|gridLayout_2|卖一   ----|9|80|0",
        "lblSellOneVol|QLabel|gridLayout_2|----|0|0|0",
        "lblMinPrice|QLabel|gridLayout_2|——|9|80|0",
        "lblBuyOne|QLabel|gridLayout_2|买一   ----|9|80|0",
        "lblBuyOneVol|QLabel|gridLayout_2|----|0|0|0",
        "label|QLabel|gridLayout|合约|11|0|0",
        "edtInstrumentID|QLineEdit|horizontalLayout_7||11|300|300",
        "btnLock|QPushButton|horizontalLayout_7|锁定|11|0|100",
        "label_2|QLabel|gridLayout|价格条件|11|0|0",
        "cbxPriceCondition|QComboBox|horizontalLayout_2|~|0|0|0",
        "spnPriceConditionInput|QDoubleSpinBox|horizontalLayout_2|~|11|150|0",
        "label_3|QLabel|gridLayout|操作条件|11|0|0",
        "btnDirection|QPushButton|horizontalLayout_3|买|11|50|50",
        "btnOffset|QPushButton|horizontalLayout_3|开|11|50|50",
        "btnPriceOrder|QPushButton|horizontalLayout_3|下单价...|11|100|100",
        "spnPriceOrderInput|MRVDoubleSpinBoxPriceEx|horizontalLayout_3|~|11|200|200",
        "label_4|QLabel|gridLayout|手数|11|70|70",
        "spnVolumeInput|QSpinBox|horizontalLayout_5|~|11|150|150",
        "lblVolumeTotal|QLabel|horizontalLayout_5|共10手|11|0|200",
        "label_5|QLabel|gridLayout|有效期间|11|0|0",
        "cbxValidTimerange|QComboBox|horizontalLayout_4|~|0|0|0",
        "btnOrder|QPushButton|horizontalLayout_6|下单|11|130|130",
        "btnCancel|QPushButton|horizontalLayout_6|取消|11|130|130",
        "tblOrder|QTableWidget|verticalLayout|~|11|0|0",
    };
    QWidget bare;
    Ui::CTPConditionOrderMainForm form;
    form.setupUi(&bare);
    QCOMPARE(bare.objectName(), QStringLiteral("CTPConditionOrderMainForm"));
    QCOMPARE(bare.size(), QSize(619, 714));
    QCOMPARE(bare.windowTitle(), QStringLiteral("CTP条件单"));
    for (const QString &row : rows) {
        const QStringList c = row.split('|');
        auto *w = bare.findChild<QWidget *>(c.at(0));
        QVERIFY2(w, qPrintable(row));
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), c.at(1));
        QCOMPARE(w->parentWidget(), &bare);
        QCOMPARE(layoutOf(&bare, w), c.at(2));
        if (c.at(3) != QLatin1String("~"))
            QCOMPARE(w->property("text").toString(), c.at(3));
        if (c.at(4).toInt() > 0)
            QCOMPARE(w->font().pointSize(), c.at(4).toInt());
        if (c.at(5).toInt() > 0)
            QCOMPARE(w->minimumWidth(), c.at(5).toInt());
        if (c.at(6).toInt() > 0)
            QCOMPARE(w->maximumWidth(), c.at(6).toInt());
    }
    // The nesting of the layouts, top to bottom.
    QVBoxLayout *top = bare.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    QVERIFY(top && bare.layout() == top);
    QStringList items;
    for (int i = 0; i < top->count(); ++i) {
        QLayoutItem *it = top->itemAt(i);
        items << (it->layout() ? it->layout()->objectName() : it->widget() ? it->widget()->objectName() : QStringLiteral("spacer"));
    }
    QCOMPARE(items, QStringList({"horizontalLayout", "horizontalLayout_8", "gridLayout", "spacer", "horizontalLayout_6", "tblOrder"}));
    auto *grid = bare.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->itemAtPosition(3, 1)->layout()->objectName(), QStringLiteral("horizontalLayout_5"));
    QCOMPARE(bare.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"))->stretch(2), 1);
    QCOMPARE(form.lblProductDetail->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(form.tblOrder->sizePolicy().verticalStretch(), 1);
    QCOMPARE(form.lblMaxPrice->styleSheet(), QStringLiteral("color: rgb(255, 85, 0);"));
    QCOMPARE(form.lblMinPrice->styleSheet(), QStringLiteral("color: rgb(0, 180, 0);"));
    QCOMPARE(form.lblVolumeTotal->alignment(), Qt::AlignCenter);
    QCOMPARE(form.edtInstrumentID->placeholderText(), QStringLiteral("输入合约代码"));
    QCOMPARE(form.edtInstrumentID->maxLength(), 15);
    QVERIFY(!form.edtInstrumentID->isClearButtonEnabled());
    QVERIFY(form.btnLock->isCheckable() && !form.btnDirection->isCheckable());
    QCOMPARE(form.spnVolumeInput->focusPolicy(), Qt::ClickFocus);
    QVERIFY(form.spnVolumeInput->isAccelerated() && form.spnPriceOrderInput->isAccelerated());
    QVERIFY(!form.cbxPriceCondition->isEditable());
}

void TestCTPConditionOrderMainForm::vocabulary()
{
    // kind | value | form text | shared text
    using T = CTPConditionOrderTexts;
    const struct
    {
        T::Kind kind;
        int value;
        const char *form;
        const char *shared;
    } rows[] = {
        {T::TriggerMode, 0, "小于", "小于"},         {T::TriggerMode, 1, "大于", "大于"},
        {T::TriggerMode, 2, "小于等于", "小于等于"}, {T::TriggerMode, 3, "大于等于", "大于等于"},
        {T::TriggerMode, 4, "——", "?"},              {T::PriceInputMode, 0, "对手价", "对手价"},
        {T::PriceInputMode, 1, "市价", "市价"},      {T::PriceInputMode, 2, "超价", "超价"},
        {T::PriceInputMode, 3, "", "自定义"},        {T::PriceInputMode, -1, "", "?"},
        {T::Direction, 0, "买", "买"},               {T::Direction, 1, "卖", "卖"},
        {T::Direction, 2, "——", "——"},               {T::Offset, 0, "开", "开"},
        {T::Offset, 1, "——", "——"},                  {T::Offset, 2, "平", "平"},
        {T::ValidTimeRange, 0, "当日有效", "当日有效"}, {T::ValidTimeRange, 1, "长期有效", "长期有效"},
        {T::ValidTimeRange, 2, "——", "?"},
    };
    for (const auto &r : rows) {
        const QString what = QStringLiteral("%1/%2").arg(int(r.kind)).arg(r.value);
        QVERIFY2(T::formText(r.kind, r.value) == QString::fromUtf8(r.form), qPrintable(what));
        QVERIFY2(T::sharedText(r.kind, r.value) == QString::fromUtf8(r.shared), qPrintable(what));
    }
    // The window's functions and the shared ones read the same table.
    QCOMPARE(Window::triggerModeText(2), QStringLiteral("小于等于"));
    QCOMPARE(Window::priceInputModeText(3), QString());
    QCOMPARE(Window::directionText(1), QStringLiteral("卖"));
    QCOMPARE(Window::offsetText(2), QStringLiteral("平"));
    QCOMPARE(Window::validTimeRangeText(1), QStringLiteral("长期有效"));
    QCOMPARE(MRVStringUtil::getPriceInputModeText(3), QStringLiteral("自定义"));
    QCOMPARE(MRVStringUtil::getValidTimeRangeText(7), QStringLiteral("?"));
    // A close: 2 in the form, 1 in the records, 2 again when sent later; open stays 0.
    const MRVTradeOffsetType stored = tradeOffsetFromConditionOffset(ConditionOffsetClose);
    QCOMPARE(int(stored), 1);
    QCOMPARE(int(conditionOffsetFromTradeOffset(stored)), 2);
    QCOMPARE(int(conditionOffsetFromTradeOffset(tradeOffsetFromConditionOffset(ConditionOffsetOpen))), 0);
}

void TestCTPConditionOrderMainForm::newWindowAndWidgetValues()
{
    Window w{QString()};
    QCOMPARE(w.windowTitle(), QStringLiteral("CTP条件单"));
    QCOMPARE(int(w.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
             int(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint));
    QVERIFY(w.hasMouseTracking());
    QCOMPARE(QList<int>({w.triggerMode(), w.direction(), w.offset(), w.validTimeRange(), w.priceInputMode()}),
             QList<int>({0, 0, 0, 0, 0}));
    QStringList conditions, validities;
    for (int i = 0; i < ui(w)->cbxPriceCondition->count(); ++i)
        conditions << ui(w)->cbxPriceCondition->itemText(i);
    for (int i = 0; i < ui(w)->cbxValidTimerange->count(); ++i)
        validities << ui(w)->cbxValidTimerange->itemText(i);
    QCOMPARE(conditions, QStringList({"小于", "大于", "小于等于", "大于等于"}));
    QCOMPARE(validities, QStringList({"当日有效", "永久有效"}));
    QCOMPARE(ui(w)->cbxPriceCondition->currentText(), QStringLiteral("小于"));
    QCOMPARE(ui(w)->cbxValidTimerange->currentText(), QStringLiteral("当日有效"));
    QCOMPARE(ui(w)->spnVolumeInput->minimum(), 1);
    QCOMPARE(ui(w)->spnVolumeInput->maximum(), 1000);
    QCOMPARE(ui(w)->spnVolumeInput->value(), 1);
    QCOMPARE(ui(w)->spnPriceConditionInput->minimum(), -999999.0);
    QCOMPARE(ui(w)->spnPriceOrderInput->maximum(), 999999.0);
    QVERIFY(!ui(w)->spnPriceConditionInput->isEnabled());
    QCOMPARE(ui(w)->spnPriceOrderInput->provider(), static_cast<ISpinBoxPriceProvider *>(w.inputs()));
    QCOMPARE(ui(w)->btnSelectUserInstrument->property("userinstrumentstatus").toInt(), -1);
    QVERIFY(!ui(w)->btnSelectUserInstrument->isEnabled());
    QCOMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共0手"));
    QCOMPARE(ui(w)->tblOrder->rowCount(), 0);
    QVERIFY(!w.inputs()->isKnownId(QStringLiteral("cu2402C66000"))); // options are not offered

    // Widgets to values.
    ui(w)->cbxPriceCondition->setCurrentIndex(3);
    QCOMPARE(w.triggerMode(), 3);
    ui(w)->cbxPriceCondition->setCurrentIndex(0);
    QCOMPARE(w.triggerMode(), 0);
    ui(w)->cbxValidTimerange->setCurrentIndex(1);
    QCOMPARE(w.validTimeRange(), 1);
    QTest::mouseClick(ui(w)->btnDirection, Qt::LeftButton);
    QCOMPARE(w.direction(), 1);
    QCOMPARE(ui(w)->btnDirection->text(), QStringLiteral("卖"));
    QTest::mouseClick(ui(w)->btnOffset, Qt::LeftButton);
    QCOMPARE(w.offset(), 2);
    QCOMPARE(ui(w)->btnOffset->text(), QStringLiteral("平"));
    QTest::mouseClick(ui(w)->btnOffset, Qt::LeftButton);
    QCOMPARE(w.offset(), 0);
    QCOMPARE(ui(w)->btnOffset->text(), QStringLiteral("开"));

    // The price words: the menu sets 0 to 2, a typed number 3, a word keeps the mode.
    QVERIFY(choose(w, QStringLiteral("rb2405")));
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(2); };
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(m_peer.menus.last(), QStringList({"对手价", "市价", "超价"}));
    QCOMPARE(w.priceInputMode(), 2);
    QCOMPARE(priceText(ui(w)), QStringLiteral("超价"));
    ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("最新价"));
    QCOMPARE(w.priceInputMode(), 2);
    ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("3500"));
    QCOMPARE(w.priceInputMode(), 3);
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(w.priceInputMode(), 1);
    m_peer.pick = nullptr;
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(w.priceInputMode(), 1);

    // The volume pop-up opens under the box; a move over the window hides it.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MRVVolumeInputPopup *popup = w.inputs()->volumePopup();
    QTest::mouseClick(ui(w)->spnVolumeInput->findChild<QLineEdit *>(), Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->pos(), QPoint(ui(w)->spnVolumeInput->geometry().left(), ui(w)->spnVolumeInput->geometry().bottom()));
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QVERIFY(popup->isHidden());
}

void TestCTPConditionOrderMainForm::refusals_data()
{
    // How the id comes in | id | box title | box text ("" for no box)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown to the instrument manager") << "resolve" << "zz0000" << "合约错误" << "无法找到合约对应的基本信息";
    QTest::newRow("no leg's product") << "set" << "SP qq2401&yy2405" << "合约错误" << "无法找到组合合约对应的任意品种基本信息";
    QTest::newRow("first leg's product unknown") << "set" << "SP qq2401&m2405" << "合约错误" << "无法找到组合合约对应的品种基本信息";
    QTest::newRow("product unknown") << "set" << "qq2401" << "合约错误" << "无法找到合约对应的品种基本信息";
    QTest::newRow("typed, not listed") << "type" << "zz9999" << "合约输入错误" << "输入的合约不存在";
    // Typed, another case names the instrument followed: nothing to refuse, nothing changes.
    QTest::newRow("typed, other case") << "type" << "SP M2401&M2405" << "" << "";
    QTest::newRow("set, other case") << "set" << "RB2405" << "" << "";
}

void TestCTPConditionOrderMainForm::refusals()
{
    QFETCH(QString, how);
    QFETCH(QString, id);
    // Listed instruments whose products are missing.
    auto listed = [](const QString &product, const QString &instrument) {
        InstrumentExData d;
        d.exchangeID = QStringLiteral("DCE");
        d.productID = product;
        d.instrumentID = instrument;
        d.volumeMultiple = 10;
        return d;
    };
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(
        {listed("qq", "qq2401"), listed("", "SP qq2401&yy2405"), listed("", "SP qq2401&m2405")});
    LogCapture log;
    Window w(QStringLiteral("SP m2401&m2405"));
    QVERIFY(w.inputs()->isCombination());
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    const int regists = m_peer.requests(QuoteCommand::Regist);
    const QStringList before{ui(w)->lblProductDetail->text(), w.inputs()->product().m_productID,
                             w.inputs()->quote().m_instrumentCode, ui(w)->lblSellOne->text()};
    if (how == QLatin1String("resolve")) {
        QVERIFY(!w.afterInstrumentSelected(id));
    } else if (how == QLatin1String("set")) {
        w.setCurrentInstrument(id);
    } else {
        ui(w)->edtInstrumentID->setText(id);
        emit ui(w)->edtInstrumentID->editingFinished();
    }
    QFETCH(QString, title);
    if (title.isEmpty()) {
        QVERIFY(m_peer.boxes.isEmpty());
        QVERIFY(!w.setCurrentInstrument(id));
        QVERIFY(log.contains(QStringLiteral("设定的合约id不存在:%1").arg(id)));
    } else {
        QCOMPARE(m_peer.boxes.size(), 1);
        QCOMPARE(m_peer.boxes.first().title, title);
        QTEST(m_peer.boxes.first().text, "text");
        QVERIFY(m_peer.boxes.first().parented);
    }
    QCOMPARE(w.currentInstrumentModel().m_instrumentID, QStringLiteral("SP m2401&m2405"));
    QVERIFY(w.inputs()->isCombination());
    const QStringList after{ui(w)->lblProductDetail->text(), w.inputs()->product().m_productID,
                            w.inputs()->quote().m_instrumentCode, ui(w)->lblSellOne->text()};
    QCOMPARE(after, before);
    QCOMPARE(w.inputs()->follower()->instrumentId(), QStringLiteral("SP m2401&m2405"));
    QCOMPARE(m_peer.requests(QuoteCommand::Regist), regists);
}

void TestCTPConditionOrderMainForm::productLineAndPriceFormat()
{
    Window w{QString()};
    // Without a product the price is written as it is.
    QCOMPARE(w.inputs()->formatPrice(3456.7), QStringLiteral("3456.7"));
    QVERIFY(choose(w, QStringLiteral("au2402")));
    QCOMPARE(ui(w)->lblProductDetail->text(), QStringLiteral("沪金,倍率1000,上海期货交易所"));
    QCOMPARE(w.inputs()->formatPrice(3456.7), QStringLiteral("3456.70"));
    QCOMPARE(ui(w)->spnPriceOrderInput->decimals(), 2);
    QCOMPARE(ui(w)->spnPriceConditionInput->singleStep(), double(0.02f));
    QVERIFY(ui(w)->spnPriceConditionInput->isEnabled());
    QVERIFY(choose(w, QStringLiteral("rb2405")));
    QCOMPARE(ui(w)->lblProductDetail->text(), QStringLiteral("螺纹钢,倍率10,上海期货交易所"));
    QCOMPARE(w.inputs()->formatPrice(3456.7), QStringLiteral("3456"));
    QVERIFY(choose(w, QStringLiteral("SPC y2405&m2405")));
    QCOMPARE(ui(w)->lblProductDetail->text(), QStringLiteral("豆油&豆粕,倍率10,大连商品交易所"));
}

void TestCTPConditionOrderMainForm::volumeTotal()
{
    {
        Window none{QString()};
        ui(none)->spnVolumeInput->setValue(3);
        QTRY_COMPARE(ui(none)->lblVolumeTotal->text(), QStringLiteral("共0手"));
    }
    addCheckedAccount(971, 50);
    addCheckedAccount(972, 100);
    // What the send leaves out counts nothing: an account not on the maker's counter, and one
    // that is not started.
    addCheckedAccount(974, 100)->account.customBrokerId = 0;
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(addCheckedAccount(975, 100)->id,
                                                                 TraderStatusNotConnected);
    Window w{QString()};
    ui(w)->spnVolumeInput->setValue(3);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共4手"));
    // A share of 50 % of one lot is none.
    ui(w)->spnVolumeInput->setValue(1);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共1手"));
    // An account ticked in the hub alone (no report of the account table) counts from the next open.
    addCheckedAccount(973, 100);
    ui(w)->spnVolumeInput->setValue(2);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共3手"));
    w.resetAndShow();
    QCOMPARE(ui(w)->spnVolumeInput->value(), 1);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共2手"));
    // A ratio edited in the account table counts at once.
    MRVTraderDataManager::getInstance()->setAccountMultiplier(971, 200);
    QCOMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共4手"));
}

// After "注销" and a new login the open window counts the new login's ticked accounts as each
// becomes ready, as the confirmation does.
void TestCTPConditionOrderMainForm::totalFollowsANewLogin()
{
    addCheckedAccount(961, 100);
    Window w{QString()};
    w.show();
    ui(w)->spnVolumeInput->setValue(2);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共2手"));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->stopAndClearAllAccounts();
    // The next login's accounts, ticked and still logging in when the login is announced.
    QList<MRVTraderDataManager::TraderData *> next;
    for (qint64 id : {962, 963}) {
        next << addCheckedAccount(id, 100);
        hub->slotTraderStatusChanged(next.last()->id, TraderStatusConnecting);
    }
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共0手"));
    hub->slotTraderStatusChanged(next.at(0)->id, TraderStatusConfirmed);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共2手"));
    hub->slotTraderStatusChanged(next.at(1)->id, TraderStatusConfirmed);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共4手"));
}

namespace {

// A long-term conditional order of the account, working at the server after its first report.
MRVFanOutLeg longTermLeg(qint64 accountId, int customNo)
{
    MRVFanOutLeg leg;
    leg.accountId = QString::number(accountId);
    leg.accountName = QStringLiteral("acct%1").arg(accountId);
    leg.instrument.instrument.m_instrumentID = QStringLiteral("rb2405");
    leg.direction = TradeDirectionBuy;
    leg.volume = 2;
    leg.customNo = customNo;
    leg.validTimeRange = ConditionValidLongTerm;
    leg.batchId = QStringLiteral("batch-%1").arg(customNo);
    return leg;
}

MRVOrderModel reportOf(const MRVFanOutLeg &leg, const QString &orderId)
{
    MRVOrderModel o;
    o.m_orderID = orderId;
    o.m_instrumentCode = leg.instrument.id();
    o.m_directionType = int(leg.direction);
    o.volumn = leg.volume;
    o.volumnLeft = leg.volume;
    o.custom = leg.customNo;
    o.orderStatus = 0;
    o.conditionType = '5';
    return o;
}

} // namespace

void TestCTPConditionOrderMainForm::keptLongTermRowsAreTheirUsers_data()
{
    QTest::addColumn<qint64>("nextUser");
    QTest::addColumn<int>("loginType");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same user again") << qint64(41) << int(MultipleAccountLogin) << true;
    QTest::newRow("another user") << qint64(42) << int(MultipleAccountLogin) << false;
    QTest::newRow("a single account") << qint64(-1) << int(SingleAccountLogin) << false;
}

void TestCTPConditionOrderMainForm::keptLongTermRowsAreTheirUsers()
{
    QFETCH(qint64, nextUser);
    QFETCH(int, loginType);
    QFETCH(bool, kept);
    MRVUserManager *users = MRVUserManager::instance();
    const auto restore = qScopeGuard([users] {
        users->logout();
        users->setLoginType(NobodyLoggedIn);
    });
    users->login(41, QStringLiteral("first"), QStringLiteral("t1"), QStringLiteral("r1"));
    users->stopRefreshTimer();
    users->setLoginType(MultipleAccountLogin);
    MRVTraderDataManager::TraderData *td = addCheckedAccount(951, 100);
    Window w{QString()};
    CTPConditionOrderList *list = w.orderList();
    const MRVFanOutLeg leg = longTermLeg(951, 0x1234560);
    QVERIFY(list->addOrderListTableRow(leg));
    list->orderChanged(td, {reportOf(leg, QStringLiteral("77"))}, MRVTraderDataManager::OrderChangeAdded);
    QCOMPARE(list->rows().size(), 1);

    // The logout keeps the working long-term row, as before.
    users->logout();
    users->setLoginType(NobodyLoggedIn);
    QCOMPARE(list->rows().size(), 1);
    if (nextUser > 0) {
        users->login(nextUser, QStringLiteral("next"), QStringLiteral("t2"), QStringLiteral("r2"));
        users->stopRefreshTimer();
    }
    users->setLoginType(loginType);
    users->emitCustomLogin(SingleOrMultipleAccountLoginType(loginType));
    QCOMPARE(list->rows().size(), kept ? 1 : 0);
    QCOMPARE(w.form()->tblOrder->rowCount(), kept ? 1 : 0);
    if (kept)
        QCOMPARE(w.form()->tblOrder->item(0, 1)->text(), leg.accountName);
}

// Another terminal of the same user numbers its orders alike: a report of another order with the
// row's number never lands on the row, before its own first report (another side or volume) or
// after it (another order id).
void TestCTPConditionOrderMainForm::aRowTakesOnlyItsOwnOrdersReports()
{
    MRVTraderDataManager::TraderData *td = addCheckedAccount(952, 100);
    Window w{QString()};
    CTPConditionOrderList *list = w.orderList();
    const MRVFanOutLeg leg = longTermLeg(952, 0x2345670);
    QVERIFY(list->addOrderListTableRow(leg));
    MRVOrderModel other = reportOf(leg, QStringLiteral("90"));
    other.m_directionType = 1;
    list->orderChanged(td, {other}, MRVTraderDataManager::OrderChangeAdded);
    QVERIFY(!list->rows().at(0).orderedFlag);
    other.m_directionType = 0;
    other.volumn = 5;
    list->orderChanged(td, {other}, MRVTraderDataManager::OrderChangeAll);
    QVERIFY(!list->rows().at(0).orderedFlag);

    list->orderChanged(td, {reportOf(leg, QStringLiteral("91"))}, MRVTraderDataManager::OrderChangeAdded);
    QCOMPARE(list->rows().at(0).orderModel.m_orderID, QStringLiteral("91"));
    // The same send's twin from the other terminal, filled: the row still shows its own order.
    MRVOrderModel twin = reportOf(leg, QStringLiteral("92"));
    twin.orderStatus = 2;
    twin.volumnLeft = 0;
    list->orderChanged(td, {twin}, MRVTraderDataManager::OrderChangeAdded);
    list->orderAction(td, twin);
    list->orderChanged(td, {twin, reportOf(leg, QStringLiteral("91"))}, MRVTraderDataManager::OrderChangeAll);
    QCOMPARE(list->rows().at(0).orderModel.m_orderID, QStringLiteral("91"));
    QCOMPARE(w.form()->tblOrder->item(0, 3)->text(), QStringLiteral("未触发"));
}

// A held order reads as waiting for its trigger until a report shows the trigger met; then it is
// the plain order the peer placed, whatever it reports next.
void TestCTPConditionOrderMainForm::aHeldRowWaitsForItsTrigger()
{
    MRVTraderDataManager::TraderData *td = addCheckedAccount(973, 100);
    Window w{QString()};
    CTPConditionOrderList *list = w.orderList();
    const MRVFanOutLeg leg = longTermLeg(973, 0x4567800);
    QVERIFY(list->addOrderListTableRow(leg));
    const auto status = [&w] { return w.form()->tblOrder->item(0, 3)->text(); };
    MRVOrderModel o = reportOf(leg, QStringLiteral("93"));
    list->orderChanged(td, {o}, MRVTraderDataManager::OrderChangeAdded);
    QCOMPARE(status(), QStringLiteral("未触发"));
    o.orderStatus = 5;
    list->orderChanged(td, {o}, MRVTraderDataManager::OrderChangeUpdated);
    QCOMPARE(status(), MRVStringUtil::getOrderStatusText(5));
    o.orderStatus = 0;
    list->orderChanged(td, {o}, MRVTraderDataManager::OrderChangeUpdated);
    QCOMPARE(status(), MRVStringUtil::getOrderStatusText(0));
    // Kept over a logout, it stays the placed order.
    emit MRVUserManager::instance()->signalLoggedOut();
    QCOMPARE(list->rows().size(), 1);
    QCOMPARE(status(), MRVStringUtil::getOrderStatusText(0));
}

void TestCTPConditionOrderMainForm::aKeptRowFollowsThePeersList_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("cloud") << false;
    QTest::newRow("local") << true;
}

// Two long-term rows kept over a session's end; the next session's list holds one of them: the
// other row ends ("已失效", red, no cancel, a line in the log view) and the listed one stays
// working. Lists that are not the peer's whole list (a replay while the account is down) change
// nothing. A cancel the peer refuses is said in the row until the order's next report.
void TestCTPConditionOrderMainForm::aKeptRowFollowsThePeersList()
{
    QFETCH(bool, local);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const qint64 id = local ? 971 : 972;
    MRVTraderDataManager::TraderData *td = addCheckedAccount(id, 100);
    td->account.localRemoteType = local ? 1 : 2;
    Window w{QString()};
    CTPConditionOrderList *list = w.orderList();
    UserLogRecorder userLog;
    const MRVFanOutLeg gone = longTermLeg(id, 0x3456780);
    const MRVFanOutLeg held = longTermLeg(id, 0x3456790);
    const auto orderId = [local](const MRVFanOutLeg &leg) {
        return local ? QStringLiteral("7|1|%1").arg(leg.customNo) : QString::number(leg.customNo);
    };
    const auto localOrder = [&](const MRVFanOutLeg &leg) {
        LOCOrderModel o;
        o.m_orderID = orderId(leg);
        o.m_instrumentID = leg.instrument.id();
        o.m_directionType = LOC_D_Buy;
        o.m_volume = leg.volume;
        o.m_volumeLeft = leg.volume;
        o.m_orderStatus = LOC_OST_NoTrade;
        o.m_custom = leg.customNo;
        o.m_contingentCondition = '5';
        o.m_timeCondition = '5';
        return o;
    };
    // The peer's whole list of a session, then a new order of it.
    const auto listOrders = [&](const QList<MRVFanOutLeg> &legs) {
        if (local) {
            QList<LOCOrderModel> orders;
            for (const MRVFanOutLeg &leg : legs)
                orders << localOrder(leg);
            hub->slotLOCTraderOrderInit(td->id, orders);
        } else {
            QList<MRVOrderModel> orders;
            for (const MRVFanOutLeg &leg : legs)
                orders << reportOf(leg, orderId(leg));
            hub->slotTraderOrderInit(td->id, orders);
        }
    };
    const auto report = [&](const MRVFanOutLeg &leg, int kind) {
        if (local)
            hub->slotLOCTraderOrderUpdate(td->id, localOrder(leg), kind);
        else
            hub->slotTraderOrderUpdate(td->id, reportOf(leg, orderId(leg)), kind);
    };
    const auto status = [&w](int row) { return w.form()->tblOrder->item(row, 3)->text(); };
    const QString working = QStringLiteral("未触发");

    listOrders({});
    for (const MRVFanOutLeg &leg : {gone, held}) {
        QVERIFY(list->addOrderListTableRow(leg));
        report(leg, 2);
    }
    QCOMPARE(status(0), working);
    QCOMPARE(status(1), working);

    // The session ends; a replay of the empty book is no list of the peer's.
    hub->slotTraderStatusChanged(td->id, TraderStatusDisconnected);
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    list->orderChanged(td, td->orders, MRVTraderDataManager::OrderChangeAll);
    QCOMPARE(status(0), working);

    listOrders({held});
    QCOMPARE(status(0), QStringLiteral("已失效"));
    QCOMPARE(w.form()->tblOrder->item(0, 0)->background().color(), QColor(220, 100, 100));
    QVERIFY(!list->cancelOrderListRow(0));
    QCOMPARE(status(1), working);
    QTRY_VERIFY(std::any_of(userLog.lines().cbegin(), userLog.lines().cend(), [&](const QString &line) {
        return line.startsWith(QStringLiteral("3:账户%1的条件单rb2405").arg(gone.accountName))
            && line.endsWith(QStringLiteral("已失效"));
    }));
    QVERIFY(!std::any_of(userLog.lines().cbegin(), userLog.lines().cend(),
                         [](const QString &line) { return line.contains(QStringLiteral("acct%1的条件单").arg(0x3456790)); }));

    // The peer refuses a cancel of the listed one: the row says so, its next report speaks again.
    const QString refusal = QStringLiteral("CTP:撤单找不到相应报单");
    if (local) {
        hub->slotLOCTraderOrderError(td->id, LOC_REO_ActionRejectedByCounter, 26, refusal, localOrder(held));
    } else {
        hub->slotTraderOrderError(td->id, OrderErrorSourceCounterAction, 26, refusal, reportOf(held, orderId(held)));
    }
    QCOMPARE(status(1), QStringLiteral("撤单失败:") + refusal);
    report(held, 1);
    QCOMPARE(status(1), working);
    // Also for an order the counter no longer lists, as a kept row asks it.
    if (local)
        hub->slotLOCTraderOrderError(td->id, LOC_REO_ActionErrorReturn, 26, refusal, localOrder(gone));
    else
        hub->slotTraderOrderError(td->id, OrderErrorSourceCounterAction, 26, refusal, reportOf(gone, orderId(gone)));
    QCOMPARE(status(0), QStringLiteral("已失效"));
}

void TestCTPConditionOrderMainForm::aKeptRowFollowsItsOrderUnderANewNumber_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("cloud") << false;
    QTest::newRow("local") << true;
}

// Two long-term rows kept over the day change; the next session's whole list names their orders
// under other numbers than they were sent with. Each row follows its order: one is cancelled, the
// other triggered and filled, and every report lands on its row. The account's plain orders are
// no rows of the list and no error.
void TestCTPConditionOrderMainForm::aKeptRowFollowsItsOrderUnderANewNumber()
{
    QFETCH(bool, local);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const qint64 id = local ? 976 : 977;
    MRVTraderDataManager::TraderData *td = addCheckedAccount(id, 100);
    td->account.localRemoteType = local ? 1 : 2;
    Window w{QString()};
    CTPConditionOrderList *list = w.orderList();
    LogCapture log;
    const MRVFanOutLeg legs[] = {longTermLeg(id, 0x5678900), longTermLeg(id, 0x5678910)};
    // The order of a row (2: a plain order of the account) as its peer reports it, under the number
    // given, in the state given (0 held for its trigger, 5 triggered, 2 filled, 3 cancelled).
    struct Order
    {
        int which;
        int number;
        int state;
    };
    const auto localOrder = [&](const Order &x) {
        const MRVFanOutLeg &leg = legs[qMin(x.which, 1)];
        LOCOrderModel o;
        o.m_orderID = QStringLiteral("7|1|%1").arg(11 + x.which);
        o.m_instrumentID = leg.instrument.id();
        o.m_directionType = LOC_D_Buy;
        o.m_volume = leg.volume;
        o.m_volumeLeft = x.state == 2 ? 0 : leg.volume;
        o.m_tradeVolume = o.m_volume - o.m_volumeLeft;
        o.m_orderStatus = x.state == 0 ? LOC_OST_NoTrade
            : x.state == 5             ? LOC_OST_Triggered
            : x.state == 2             ? LOC_OST_AllTraded
                                       : LOC_OST_Canceled;
        o.m_custom = x.number;
        o.m_contingentCondition = x.which == 2 ? '1' : '5';
        o.m_timeCondition = x.which == 2 ? '3' : '5';
        return o;
    };
    const auto cloudOrder = [&](const Order &x) {
        MRVOrderModel o = reportOf(legs[qMin(x.which, 1)], QString::number(811 + x.which));
        o.custom = x.number;
        o.orderStatus = x.state;
        o.volumnLeft = x.state == 2 ? 0 : o.volumn;
        o.tradeVolumn = o.volumn - o.volumnLeft;
        if (x.which == 2)
            o.conditionType = '1';
        return o;
    };
    // A report of the order (kind 2 added, 1 updated), or the whole list of a session.
    const auto report = [&](const Order &x, int kind) {
        if (local && x.state == 3)
            hub->slotLOCTraderOrderAction(td->id, localOrder(x));
        else if (local)
            hub->slotLOCTraderOrderUpdate(td->id, localOrder(x), kind);
        else if (x.state == 3)
            hub->slotTraderOrderAction(td->id, cloudOrder(x));
        else
            hub->slotTraderOrderUpdate(td->id, cloudOrder(x), kind);
    };
    const auto listed = [&](const QList<Order> &orders) {
        QList<LOCOrderModel> localOrders;
        QList<MRVOrderModel> cloudOrders;
        for (const Order &x : orders) {
            localOrders << localOrder(x);
            cloudOrders << cloudOrder(x);
        }
        if (local)
            hub->slotLOCTraderOrderInit(td->id, localOrders);
        else
            hub->slotTraderOrderInit(td->id, cloudOrders);
    };
    const auto status = [&w](int row) { return w.form()->tblOrder->item(row, 3)->text(); };
    const QString held = QStringLiteral("未触发");

    for (int which : {0, 1}) {
        QVERIFY(list->addOrderListTableRow(legs[which]));
        report({which, legs[which].customNo, 0}, 2);
        QCOMPARE(status(which), held);
    }

    // The day changes with both held; the next session lists them under new numbers.
    emit MRVOrderGroupManager::instance()->tradingDayChanged(20990204);
    QCOMPARE(list->rows().size(), 2);
    hub->slotTraderStatusChanged(td->id, TraderStatusDisconnected);
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    listed({{0, 11, 0}, {1, 12, 0}});
    QCOMPARE(list->rows().size(), 2);
    QCOMPARE(list->rows().at(0).customNo, 11);
    QCOMPARE(list->rows().at(1).customNo, 12);
    QCOMPARE(status(0), held);
    QCOMPARE(status(1), held);

    report({0, 11, 3}, 1);
    QCOMPARE(status(0), MRVStringUtil::getOrderStatusText(3));
    report({1, 12, 5}, 1);
    QCOMPARE(status(1), MRVStringUtil::getOrderStatusText(5));
    report({1, 12, 2}, 1);
    QCOMPARE(status(1), MRVStringUtil::getOrderStatusText(2));
    // A plain order of the account is no row of this list, and no fault.
    report({2, 13, 0}, 2);
    QCOMPARE(list->rows().size(), 2);
    QVERIFY2(log.count(QStringLiteral("未能获取到customno")) == 0, qPrintable(log.lines().join(QLatin1Char('\n'))));
    // The old numbers no longer name the rows: a send under one gets a row of its own.
    QVERIFY(list->addOrderListTableRow(legs[0]));
    QCOMPARE(list->rows().size(), 3);
}

// The trigger, order price and volume boxes, the price condition and the validity take the wheel
// only while the user edits them.
void TestCTPConditionOrderMainForm::heldLongTermOrdersComeBackAfterARestart_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("windowFirst");
    QTest::newRow("cloud, window opened after the list") << false << false;
    QTest::newRow("cloud, window open when the list comes") << false << true;
    QTest::newRow("local, window opened after the list") << true << false;
    QTest::newRow("local, window open when the list comes") << true << true;
}

// A new start over the same peers: the accounts' lists hold a long-term order held for its trigger,
// one of the day and one already triggered. Only the first comes
// back into "CTP条件单", once, as its user's, whether the window was open when the list came or is
// opened later; a row kept over a logout is not doubled by the next login's list.
void TestCTPConditionOrderMainForm::heldLongTermOrdersComeBackAfterARestart()
{
    QFETCH(bool, local);
    QFETCH(bool, windowFirst);
    MRVUserManager *users = MRVUserManager::instance();
    const auto restore = qScopeGuard([users] {
        users->logout();
        users->setLoginType(NobodyLoggedIn);
    });
    users->login(43, QStringLiteral("third"), QStringLiteral("t3"), QStringLiteral("r3"));
    users->stopRefreshTimer();
    users->setLoginType(MultipleAccountLogin);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const qint64 id = local ? 981 : 982;
    MRVTraderDataManager::TraderData *td = addCheckedAccount(id, 100);
    td->account.localRemoteType = local ? 1 : 2;
    td->account.accountName = QStringLiteral("acct%1").arg(id);

    MRVFanOutLeg longTerm = longTermLeg(id, 0x5678900);
    longTerm.conditional = true;
    longTerm.triggerPrice = 3650;
    MRVFanOutLeg day = longTermLeg(id, 0x5678910);
    day.validTimeRange = ConditionValidToday;
    MRVFanOutLeg touched = longTermLeg(id, 0x5678920);
    // What the last run kept of its cloud sends: the long-term one and the triggered one.
    MRVKeptConditionOrders::remember(43, longTerm);
    MRVKeptConditionOrders::remember(43, touched);

    const auto orderId = [local](const MRVFanOutLeg &leg) {
        return local ? QStringLiteral("7|1|%1").arg(leg.customNo) : QString::number(leg.customNo);
    };
    const auto listed = [&](const MRVFanOutLeg &leg, bool held) {
        if (local) {
            LOCOrderModel o;
            o.m_orderID = orderId(leg);
            o.m_instrumentID = leg.instrument.id();
            o.m_directionType = LOC_D_Buy;
            o.m_volume = leg.volume;
            o.m_volumeLeft = leg.volume;
            o.m_orderStatus = held ? LOC_OST_NoTrade : LOC_OST_Triggered;
            o.m_custom = leg.customNo;
            o.m_contingentCondition = '5';
            o.m_stopPrice = leg.triggerPrice;
            o.m_priceType = '8';
            o.m_timeCondition = leg.validTimeRange == ConditionValidLongTerm ? '5' : '3';
            return QVariant::fromValue(o);
        }
        MRVOrderModel o = reportOf(leg, orderId(leg));
        o.stopPrice = leg.triggerPrice;
        o.priceType = '8';
        o.orderStatus = 0;
        if (!held)
            o.conditionType = '1'; // the trade server's road after the trigger
        return QVariant::fromValue(o);
    };
    const auto sendList = [&](const QList<QVariant> &orders) {
        if (local) {
            QList<LOCOrderModel> list;
            for (const QVariant &v : orders)
                list << v.value<LOCOrderModel>();
            hub->slotLOCTraderOrderInit(td->id, list);
        } else {
            QList<MRVOrderModel> list;
            for (const QVariant &v : orders)
                list << v.value<MRVOrderModel>();
            hub->slotTraderOrderInit(td->id, list);
        }
    };
    const QList<QVariant> peersList{listed(longTerm, true), listed(day, true), listed(touched, false)};

    std::unique_ptr<Window> w;
    if (windowFirst)
        w = std::make_unique<Window>(QString());
    sendList(peersList);
    if (!windowFirst)
        w = std::make_unique<Window>(QString());
    CTPConditionOrderList *list = w->orderList();
    QTableWidget *table = w->form()->tblOrder;
    QCOMPARE(list->rows().size(), 1);
    QCOMPARE(table->rowCount(), 1);
    const CTPConditionOrderList::ProcessedConditionOrderTableInfo row = list->rows().at(0);
    QCOMPARE(row.orderModel.m_orderID, orderId(longTerm));
    QCOMPARE(row.customNo, longTerm.customNo);
    QCOMPARE(row.validTimeRange, ConditionValidLongTerm);
    QCOMPARE(table->item(0, 1)->text(), longTerm.accountName);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("未触发"));
    QCOMPARE(table->item(0, 6)->text(), MRVStringUtil::getTriggerModeText(ConditionTriggerGreater) + QStringLiteral(" 3650"));
    QCOMPARE(table->item(0, 7)->text(), MRVStringUtil::getPriceInputModeText(ConditionPriceOpponent));
    QCOMPARE(table->item(0, 9)->text(), MRVStringUtil::getValidTimeRangeText(ConditionValidLongTerm));

    // The row follows its order's reports as a sent one does.
    const MRVOrderModel held = td->orders.at(0);
    MRVOrderModel fired = held;
    fired.orderStatus = 5;
    list->orderChanged(td, {fired}, MRVTraderDataManager::OrderChangeUpdated);
    QCOMPARE(table->item(0, 3)->text(), MRVStringUtil::getOrderStatusText(5));
    list->orderChanged(td, {held}, MRVTraderDataManager::OrderChangeUpdated);

    // A logout keeps it; the same user's next login lists it again: one row still.
    users->logout();
    users->setLoginType(NobodyLoggedIn);
    QCOMPARE(list->rows().size(), 1);
    users->login(43, QStringLiteral("third"), QStringLiteral("t3"), QStringLiteral("r3"));
    users->stopRefreshTimer();
    users->setLoginType(MultipleAccountLogin);
    users->emitCustomLogin(MultipleAccountLogin);
    sendList(peersList);
    QCOMPARE(list->rows().size(), 1);
    QCOMPARE(table->rowCount(), 1);
}

namespace {

// The peer's whole list of the account, holding one long-term order for its trigger.
void listHeldLongTermOrder(MRVTraderDataManager::TraderData *td, const MRVFanOutLeg &leg, bool local)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (local) {
        LOCOrderModel o;
        o.m_orderID = QStringLiteral("7|1|%1").arg(leg.customNo);
        o.m_instrumentID = leg.instrument.id();
        o.m_directionType = LOC_D_Buy;
        o.m_volume = leg.volume;
        o.m_volumeLeft = leg.volume;
        o.m_orderStatus = LOC_OST_NoTrade;
        o.m_custom = leg.customNo;
        o.m_contingentCondition = '5';
        o.m_stopPrice = leg.triggerPrice;
        o.m_priceType = '8';
        o.m_timeCondition = '5';
        hub->slotLOCTraderOrderInit(td->id, {o});
        return;
    }
    MRVOrderModel o = reportOf(leg, QString::number(leg.customNo));
    o.stopPrice = leg.triggerPrice;
    o.priceType = '8';
    hub->slotTraderOrderInit(td->id, {o});
}

} // namespace

void TestCTPConditionOrderMainForm::rowsOfTheLoginsOwnListsStay_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("singleBetween");
    QTest::addColumn<qint64>("nextUser");
    QTest::newRow("local, a single account's session between") << true << true << qint64(45);
    QTest::newRow("cloud, a single account's session between") << false << true << qint64(45);
    QTest::newRow("local, another user next") << true << false << qint64(46);
    QTest::newRow("cloud, another user next") << false << false << qint64(46);
}

// A login starts its accounts, and their lists come, before the login is said: the held
// long-term rows those lists bring are the new session's and stay in "CTP条件单", whatever
// sessions came between; only the rows an earlier logout kept go, at another user's login.
void TestCTPConditionOrderMainForm::rowsOfTheLoginsOwnListsStay()
{
    QFETCH(bool, local);
    QFETCH(bool, singleBetween);
    QFETCH(qint64, nextUser);
    MRVUserManager *users = MRVUserManager::instance();
    const auto restore = qScopeGuard([users] {
        users->logout();
        users->setLoginType(NobodyLoggedIn);
    });
    const auto logIn = [users](qint64 user) {
        users->login(user, QStringLiteral("u%1").arg(user), QStringLiteral("t"), QStringLiteral("r"));
        users->stopRefreshTimer();
    };
    const auto account = [this, local](qint64 id) {
        MRVTraderDataManager::TraderData *td = addCheckedAccount(id, 100);
        td->account.localRemoteType = local ? 1 : 2;
        td->account.accountName = QStringLiteral("acct%1").arg(id);
        return td;
    };
    const auto heldLeg = [](qint64 id, int customNo) {
        MRVFanOutLeg leg = longTermLeg(id, customNo);
        leg.accountName = QStringLiteral("acct%1").arg(id);
        leg.conditional = true;
        leg.triggerPrice = 3700;
        return leg;
    };
    logIn(45);
    users->setLoginType(MultipleAccountLogin);
    MRVTraderDataManager::TraderData *first = account(local ? 961 : 962);
    const MRVFanOutLeg firstLeg = heldLeg(first->account.id, 0x6789010);
    MRVKeptConditionOrders::remember(45, firstLeg);
    Window w{QString()};
    CTPConditionOrderList *list = w.orderList();
    QTableWidget *table = w.form()->tblOrder;
    listHeldLongTermOrder(first, firstLeg, local);
    QCOMPARE(list->rows().size(), 1);
    users->logout();
    QCOMPARE(list->rows().size(), 1);

    if (singleBetween) {
        users->setLoginType(SingleAccountLogin);
        users->emitCustomLogin(SingleAccountLogin);
        QCOMPARE(list->rows().size(), 0);
        users->logout();
    }
    users->setLoginType(NobodyLoggedIn);

    // The next login: its accounts' lists first (the login type is the earlier session's yet),
    // then the login is said.
    logIn(nextUser);
    MRVTraderDataManager::TraderData *next = first;
    MRVFanOutLeg nextLeg = firstLeg;
    if (nextUser != 45) {
        next = account(local ? 963 : 964);
        nextLeg = heldLeg(next->account.id, 0x6789020);
        MRVKeptConditionOrders::remember(nextUser, nextLeg);
    }
    listHeldLongTermOrder(next, nextLeg, local);
    users->setLoginType(MultipleAccountLogin);
    users->emitCustomLogin(MultipleAccountLogin);
    QCOMPARE(list->rows().size(), 1);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(list->rows().at(0).accountId, nextLeg.accountId);
    QCOMPARE(table->item(0, 1)->text(), nextLeg.accountName);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("未触发"));
    // Its order's reports find it where it now stands.
    MRVOrderModel fired = next->orders.at(0);
    fired.orderStatus = 5;
    list->orderChanged(next, {fired}, MRVTraderDataManager::OrderChangeUpdated);
    QCOMPARE(table->item(0, 3)->text(), MRVStringUtil::getOrderStatusText(5));
    list->orderChanged(next, {next->orders.at(0)}, MRVTraderDataManager::OrderChangeUpdated);
    // Still its user's at the next logout and login.
    users->logout();
    logIn(nextUser);
    users->emitCustomLogin(MultipleAccountLogin);
    QCOMPARE(list->rows().size(), 1);
}

void TestCTPConditionOrderMainForm::wheelChangesOnlyTheFocusedBox()
{
    Window w{QString()};
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(choose(w, QStringLiteral("rb2405")));
    QTRY_VERIFY(ui(w)->spnPriceOrderInput->isEnabled());
    const QList<QWidget *> boxes = turnableValueBoxes(&w);
    QVERIFY(boxes.contains(ui(w)->spnVolumeInput) && boxes.contains(ui(w)->spnPriceConditionInput));
    QVERIFY(boxes.contains(ui(w)->cbxPriceCondition) && boxes.contains(ui(w)->cbxValidTimerange));
    const QString faults = wheelStepsWithoutFocus(boxes);
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestCTPConditionOrderMainForm::accountsGoneWhileShown_data()
{
    QTest::addColumn<bool>("logout");
    QTest::newRow("logout") << true;
    QTest::newRow("account removed") << false;
}

void TestCTPConditionOrderMainForm::accountsGoneWhileShown()
{
    QFETCH(bool, logout);
    addCheckedAccount(981, 100);
    MRVTraderDataManager::TraderData *second = addCheckedAccount(982, 200);
    Window w{QString()};
    w.show();
    ui(w)->spnVolumeInput->setValue(2);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共6手"));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (logout) {
        hub->stopAndClearAllAccounts();
    } else {
        const MRVHttpAccount gone = second->account;
        QVERIFY(hub->removeAccount(gone));
    }
    // The sanitizer build reads no freed account here.
    ui(w)->spnVolumeInput->setValue(3);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), logout ? QStringLiteral("共0手") : QStringLiteral("共3手"));
}

void TestCTPConditionOrderMainForm::watchList()
{
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    const QStringList five{"CF401", "rb2405", "rb2410", "cu2402", "ag2402"};
    for (const QString &id : five)
        QVERIFY(favourites->addUserInstrument(id, 1));
    Window w{QString()};
    QTest::mouseClick(ui(w)->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_peer.menus.last(), five);
    QVERIFY(favourites->removeUserInstrument(QStringLiteral("cu2402")));
    QVERIFY(favourites->removeUserInstrument(QStringLiteral("ag2402")));
    QTest::mouseClick(ui(w)->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_peer.menus.last(), five.mid(0, 3));

    // -1 without instrument; 0 and 1 as the watch list changes, here or elsewhere.
    QPushButton *button = ui(w)->btnSelectUserInstrument;
    auto status = [button] { return button->property("userinstrumentstatus").toInt(); };
    QCOMPARE(status(), -1);
    QVERIFY(choose(w, QStringLiteral("cu2403")));
    QCOMPARE(status(), 0);
    QCOMPARE(button->text(), QStringLiteral("添加自选"));
    button->click();
    QCOMPARE(status(), 1);
    QCOMPARE(button->text(), QStringLiteral("移除自选"));
    QVERIFY(favourites->removeUserInstrument(QStringLiteral("cu2403")));
    QCOMPARE(status(), 0);

    // A pick: the volume goes back to 1; while locked nothing happens.
    ui(w)->spnVolumeInput->setValue(7);
    QTest::mouseClick(ui(w)->btnLock, Qt::LeftButton);
    QVERIFY(w.isInstrumentLocked());
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(w)->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(w.currentInstrumentModel().m_instrumentID, QStringLiteral("cu2403"));
    QCOMPARE(ui(w)->spnVolumeInput->value(), 7);
    QTest::mouseClick(ui(w)->btnLock, Qt::LeftButton);
    QTest::mouseClick(ui(w)->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(w.currentInstrumentModel().m_instrumentID, QStringLiteral("rb2405"));
    QCOMPARE(ui(w)->edtInstrumentID->text(), QStringLiteral("rb2405"));
    QCOMPARE(ui(w)->spnVolumeInput->value(), 1);
    QCOMPARE(status(), 1);

    // A single-account logout resets the buttons although an instrument is held; another kind
    // of logout leaves them.
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    QCOMPARE(status(), 1);
    MRVUserManager::instance()->emitCustomLogout(SingleAccountLogin);
    QCOMPARE(status(), 0);
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("添加自选"));
    QCOMPARE(ui(w)->btnUserInstrument->text(), QStringLiteral("自选合约"));
    QVERIFY(ui(w)->btnUserInstrument->isEnabled());
    // The next notification sets it from the watch list again.
    QVERIFY(favourites->addUserInstrument(QStringLiteral("al2401"), 0));
    QCOMPARE(status(), 1);
    QVERIFY(button->isEnabled());
}

void TestCTPConditionOrderMainForm::switchCancelsBeforeRegister()
{
    const int seenA = m_peer.registsOf(QStringLiteral("CF401")).size();
    const int seenB = m_peer.registsOf(QStringLiteral("CF405")).size();
    Window w(QStringLiteral("CF401"));
    QTRY_VERIFY(w.inputs()->follower()->isRegistered());
    QTRY_VERIFY(m_peer.subscriptions().contains(QStringLiteral("CF401")));
    QVERIFY(choose(w, QStringLiteral("CF405")));
    QTRY_VERIFY(w.inputs()->follower()->isRegistered());
    QTRY_VERIFY(!m_peer.subscriptions().contains(QStringLiteral("CF401")));
    QVERIFY(m_peer.subscriptions().contains(QStringLiteral("CF405")));
    QCOMPARE(m_peer.registsOf(QStringLiteral("CF401")).mid(seenA), QStringList({"simple", "cancel"}));
    QCOMPARE(m_peer.registsOf(QStringLiteral("CF405")).mid(seenB), QStringList({"simple"}));
    // The server saw A's cancel before B's subscription.
    int cancelAt = -1, registerAt = -1, i = 0;
    for (const RequestFrame &r : m_peer.peers->quoteServer().receivedRequests()) {
        QuoteRegistRequest request;
        if (r.commandId == QuoteCommand::Regist && decodeQuoteRegist(r.body, request)) {
            if (request.instrumentIds.contains(QStringLiteral("CF401")) && request.level() == QuoteRegistRequest::Level::Cancel)
                cancelAt = i;
            if (request.instrumentIds.contains(QStringLiteral("CF405")) && request.level() != QuoteRegistRequest::Level::Cancel)
                registerAt = i;
        }
        ++i;
    }
    QVERIFY(cancelAt >= 0 && cancelAt < registerAt);

    // Back to A at once: A's cancel still under way reaches the server before A's subscription.
    QVERIFY(choose(w, QStringLiteral("CF401")));
    QVERIFY(choose(w, QStringLiteral("CF405")));
    QTRY_VERIFY(w.inputs()->follower()->isRegistered());
    QTRY_VERIFY(m_peer.subscriptions().contains(QStringLiteral("CF405")));
    QVERIFY(m_peer.caughtUp());
    QVERIFY(!m_peer.subscriptions().contains(QStringLiteral("CF401")));
    QCOMPARE(m_peer.registsOf(QStringLiteral("CF405")).mid(seenB), QStringList({"simple", "cancel", "simple"}));

    // With the cancel's answer late, the next subscription waits for it.
    const int seenC = m_peer.registsOf(QStringLiteral("CF409")).size();
    QuoteReplyScript slow;
    slow.delayMs = 3000; // beyond a loaded machine's two heartbeats, within the command time-out
    m_peer.peers->quote().setScript(QuoteCommand::Regist, slow);
    QVERIFY(choose(w, QStringLiteral("CF409")));
    QTRY_COMPARE(m_peer.registsOf(QStringLiteral("CF405")).mid(seenB).size(), 4);
    // The manager has sent all it would while the cancel's answer is still held back.
    QVERIFY(m_peer.caughtUp());
    QVERIFY(m_peer.peers->quote().delayedRepliesPending() > 0);
    QCOMPARE(m_peer.registsOf(QStringLiteral("CF409")).size(), seenC);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.registsOf(QStringLiteral("CF409")).mid(seenC), QStringList({"simple"}), 15000);
    m_peer.peers->quote().clearScripts();
    QTRY_VERIFY_WITH_TIMEOUT(w.inputs()->follower()->isRegistered(), 15000);
}

void TestCTPConditionOrderMainForm::snapshotFallsBackOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("error id") << "error";
    QTest::newRow("wrong first entry") << "wrong";
    QTest::newRow("no reply") << "close";
}

void TestCTPConditionOrderMainForm::snapshotFallsBackOnce()
{
    QFETCH(QString, fault);
    LogCapture log;
    if (fault == QLatin1String("error")) {
        QuoteReplyScript error;
        error.errorID = 3;
        m_peer.peers->quote().setScript(QuoteCommand::Fetch, error);
        m_peer.peers->quote().setScript(QuoteCommand::FetchBackup, error);
    } else if (fault == QLatin1String("wrong")) {
        m_peer.peers->quote().setSnapshotHandler([](const QStringList &, bool, const QuoteRequestContext &) {
            SnapshotRecord r;
            r.instrumentCode = QStringLiteral("al2401");
            r.lastPrice = 19000;
            return QList<SnapshotRecord>{r};
        });
    } else {
        m_peer.market->setCommandFault(QuoteCommand::Fetch, Fault::CloseWithoutAnswer);
    }
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    Window w{QString()};
    const int backups = m_peer.requests(QuoteCommand::FetchBackup);
    QVERIFY(choose(w, QStringLiteral("al2403")));
    QTRY_COMPARE(m_peer.requests(QuoteCommand::FetchBackup), backups + 1);
    QVERIFY(m_peer.caughtUp());
    QCOMPARE(m_peer.requests(QuoteCommand::FetchBackup), backups + 1);
    if (fault == QLatin1String("error")) {
        QTRY_VERIFY(log.contains(QStringLiteral("获取行情快照操作失败。试图获取backup快照信息.instrumentid:al2403,errorid:3")));
        QVERIFY(!log.contains(QStringLiteral("获取行情backup快照操作失败")));
    }
    if (fault == QLatin1String("wrong")) {
        QTRY_VERIFY(log.contains(QStringLiteral("获取行情backup快照操作失败")));
        // Nothing applied: the typed-price mode of a new instrument stays.
        QCOMPARE(w.priceInputMode(), 3);
        QCOMPARE(ui(w)->lblSellOne->text(), QStringLiteral("卖一  ——"));
    }
    m_peer.peers->quoteServer().clearFault();
    m_peer.market->clearFaults();
}

void TestCTPConditionOrderMainForm::staleSnapshotAfterSwitch()
{
    LogCapture log;
    QuoteReplyScript slow;
    slow.delayMs = 300;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, slow);
    Window w{QString()};
    QVERIFY(choose(w, QStringLiteral("c2401")));
    QVERIFY(choose(w, QStringLiteral("c2403")));
    m_peer.peers->quote().clearScripts();
    QTRY_VERIFY(log.contains(QStringLiteral("获取行情backup快照操作失败")));
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    QCOMPARE(w.inputs()->quote().m_instrumentCode, QStringLiteral("c2403"));
}

void TestCTPConditionOrderMainForm::switchKeepsNoPriceOfTheLastInstrument_data()
{
    // The instrument held before the switch, with the price typed for it ("" for a fresh window).
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::newRow("fresh window") << "" << "";
    QTest::newRow("typed price of another instrument") << "al2403" << "19010";
    QTest::newRow("price word of another instrument") << "al2403" << "";
}

// Snapshot and backup fail for the instrument switched to: neither price box shows a number, and
// "下单" refuses instead of sending one the user never saw.
void TestCTPConditionOrderMainForm::switchKeepsNoPriceOfTheLastInstrument()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    // Never started, and on no maker's counter.
    MRVTraderDataManager::TraderData *account = addCheckedAccount(9101, 100);
    account->account.customBrokerId = 0;
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(account->id, TraderStatusNotConnected);
    int asked = 0;
    CTPConditionOrderConfirmDialog::setRunner([&asked](CTPConditionOrderConfirmDialog *) {
        ++asked;
        return int(QDialog::Rejected);
    });
    auto runner = qScopeGuard([] { CTPConditionOrderConfirmDialog::setRunner({}); });
    Window w{QString()};
    w.show();
    if (!before.isEmpty()) {
        QVERIFY(choose(w, before));
        QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
        QTRY_COMPARE(w.priceInputMode(), int(ConditionFormInputs::Opponent)); // the snapshot arrived
        QVERIFY(ui(w)->spnPriceConditionInput->value() > 1);
        if (!typed.isEmpty()) {
            ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(typed);
            QCOMPARE(w.priceInputMode(), int(ConditionFormInputs::Typed));
        }
    }
    quietServer();
    const int backups = m_peer.requests(QuoteCommand::FetchBackup);
    QVERIFY(choose(w, QStringLiteral("c2401")));
    QTRY_COMPARE(m_peer.requests(QuoteCommand::FetchBackup), backups + 1);
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // both answers handled
    QCOMPARE(w.priceInputMode(), int(ConditionFormInputs::Typed));
    QCOMPARE(priceText(ui(w)), QString());
    QCOMPARE(ui(w)->spnPriceConditionInput->text(), QString());

    ui(w)->btnOrder->click();
    QCOMPARE(m_peer.boxes.size(), 1);
    QCOMPARE(m_peer.boxes.last().title + QLatin1Char('/') + m_peer.boxes.last().text,
             QStringLiteral("价格条件错误/请输入正确的触发条件价格"));
    ui(w)->spnPriceConditionInput->setValue(2400);
    ui(w)->btnOrder->click();
    QCOMPARE(m_peer.boxes.size(), 2);
    QCOMPARE(m_peer.boxes.last().title + QLatin1Char('/') + m_peer.boxes.last().text,
             QStringLiteral("下单价格错误/请输入正确的下单价格"));
    // A price typed for this instrument passes; only the account (never started) stops it.
    ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("2401"));
    ui(w)->btnOrder->click();
    QVERIFY(m_peer.boxes.size() > 2);
    QCOMPARE(m_peer.boxes.at(2).title, QStringLiteral("无法下条件单"));
    QCOMPARE(asked, 0);
}

void TestCTPConditionOrderMainForm::droppedConnectionRegistersOnce()
{
    const int seen = m_peer.registsOf(QStringLiteral("ag2402")).size();
    Window w(QStringLiteral("ag2402"));
    QTRY_VERIFY(w.inputs()->follower()->isRegistered());
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    const int fetches = m_peer.requests(QuoteCommand::Fetch) + m_peer.requests(QuoteCommand::FetchBackup);
    m_peer.market->dropLongConnections();
    // The follower registers again once the connection is back. Its pending state may come and go
    // between two looks on a loaded machine: the registration at the server is waited for instead.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer.registsOf(QStringLiteral("ag2402")).size() >= seen + 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.inputs()->follower()->isRegistered(), 10000);
    QTRY_VERIFY(m_peer.subscriptions().contains(QStringLiteral("ag2402")));
    QVERIFY(m_peer.caughtUp());
    QCOMPARE(m_peer.registsOf(QStringLiteral("ag2402")).mid(seen), QStringList({"simple", "simple"}));
    // One fresh snapshot after the return: no price from before the drop stays.
    QTRY_COMPARE(m_peer.requests(QuoteCommand::Fetch) + m_peer.requests(QuoteCommand::FetchBackup), fetches + 1);
}

void TestCTPConditionOrderMainForm::quickSwitchesReturnToBaseline()
{
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    const QStringList baseline = m_peer.subscriptions();
    const QStringList ids{"m2401", "m2403", "m2405", "m2407", "m2409"};
    Window w{QString()};
    for (int i = 0; i < 100; ++i)
        QVERIFY(choose(w, ids.at(i % ids.size())));
    // Every answer in (some may be time-outs on a loaded machine), then closed.
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 30000);
    w.close();
    QVERIFY(w.currentInstrumentModel().m_instrumentID.isEmpty());
    for (const QString &id : ids)
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.counted(id), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.subscriptions(), baseline, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 30000);
}

void TestCTPConditionOrderMainForm::destroyedWithRepliesInFlight()
{
    QuoteReplyScript slow;
    slow.delayMs = 200;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, slow);
    m_peer.peers->quote().setScript(QuoteCommand::Regist, slow);
    const int fetches = m_peer.requests(QuoteCommand::Fetch);
    {
        Window w(QStringLiteral("i2405"));
        QVERIFY(choose(w, QStringLiteral("i2409")));
    }
    // Neither the favourites nor the user manager nor the late answers reach the gone window.
    QVERIFY(MRVUserInstrumentManager::instance()->addUserInstrument(QStringLiteral("i2405"), 0));
    MRVUserManager::instance()->emitCustomLogout(SingleAccountLogin);
    QTRY_VERIFY(m_peer.requests(QuoteCommand::Fetch) >= fetches + 2);
    // The late answers have left the server and, past two later heartbeats, reached the manager.
    QVERIFY(m_peer.delayedRepliesSent());
    QVERIFY(m_peer.caughtUp());
    m_peer.peers->quote().clearScripts();
    QTRY_VERIFY(!m_peer.counted(QStringLiteral("i2409")));
    QTRY_VERIFY(!m_peer.counted(QStringLiteral("i2405")));
}

void TestCTPConditionOrderMainForm::labels_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<MRVInstrumentQuoteModel>("quote");
    QTest::addColumn<QStringList>("shown"); // max, min, sell one, its volume, buy one, its volume
    MRVInstrumentQuoteModel plain = quoteOf(QStringLiteral("cu2402"), 68000, 68010, 67990, 3, 4);
    QTest::newRow("plain") << "cu2402" << plain
                           << QStringList{"68100", "67900", "卖一  68010", "3", "买一  67990", "4"};
    MRVInstrumentQuoteModel missing = plain;
    missing.sell1Price = MRVInstrumentQuoteModel::NoPrice;
    missing.sell1Volume = -1;
    missing.m_pushField91 = MRVInstrumentQuoteModel::NoPrice;
    missing.buy1Price = 0;
    QTest::newRow("plain, missing figures")
        << "cu2402" << missing << QStringList{"——", "67900", "卖一  ——", "——", "买一  ——", "4"};
    // A spread no other test follows: the quote manager holds no quote of it to send at once.
    MRVInstrumentQuoteModel spread = quoteOf(QStringLiteral("SP a2401&a2405"), 10, 0, -5, 7, 12);
    spread.m_pushField92 = MRVInstrumentQuoteModel::NoPrice;
    QTest::newRow("combination") << "SP a2401&a2405" << spread
                                 << QStringList{"110", "——", "卖一  0", "    7", "买一  -5", "   12"};
    MRVInstrumentQuoteModel spreadBlank = spread;
    spreadBlank.buy1Price = MRVInstrumentQuoteModel::NoPrice;
    spreadBlank.buy1Volume = -1;
    QTest::newRow("combination, no bid")
        << "SP a2401&a2405" << spreadBlank << QStringList{"110", "——", "卖一  0", "    7", "买一  ——", "——"};
}

void TestCTPConditionOrderMainForm::labels()
{
    QFETCH(QString, instrument);
    QFETCH(MRVInstrumentQuoteModel, quote);
    quietServer();
    Window w{QString()};
    // Before any instrument the menu's word has no quote: both best prices marked, volumes kept.
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(labelsOf(ui(w)), QStringList({"——", "——", "卖一  ——  ——", "----", "买一  ——  ——", "----"}));
    QVERIFY(!ui(w)->spnPriceOrderInput->isEnabled());

    QVERIFY(choose(w, instrument));
    // The renewed quote of the new instrument: every figure "——", price words worth 0.
    QCOMPARE(labelsOf(ui(w)), QStringList({"——", "——", "卖一  ——", "——", "买一  ——", "——"}));
    QVERIFY(ui(w)->spnPriceOrderInput->isEnabled());
    QCOMPARE(w.priceInputMode(), 3);
    bool ok = false;
    QCOMPARE(w.inputs()->getPriceByText(QStringLiteral("对手价"), &ok), 0.0);
    QVERIFY(ok);
    push(quote);
    QTEST(labelsOf(ui(w)), "shown");

    // A change while the connection is down shows the new instrument's empty figures.
    w.inputs()->follower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    QVERIFY(choose(w, QStringLiteral("cu2405")));
    QCOMPARE(labelsOf(ui(w)), QStringList({"——", "——", "卖一  ——", "——", "买一  ——", "——"}));
    QCOMPARE(w.inputs()->quote().m_instrumentCode, QStringLiteral("cu2405"));
    QCOMPARE(w.priceInputMode(), 3);
    w.inputs()->follower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongConnected);
}

void TestCTPConditionOrderMainForm::pushFilterAndSnapshot()
{
    quietServer();
    Window w{QString()};
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton); // 市价 before the instrument
    QVERIFY(choose(w, QStringLiteral("cu2402")));
    QTRY_VERIFY(m_peer.requests(QuoteCommand::FetchBackup) > 0);
    push(quoteOf(QStringLiteral("cu2403"), 68000, 68010, 67990, 3, 4)); // another instrument
    push(quoteOf(QStringLiteral("cu2402"), 0, 68010, 67990, 3, 4));
    push(quoteOf(QStringLiteral("cu2402"), MRVInstrumentQuoteModel::NoPrice, 68010, 67990, 3, 4));
    QCOMPARE(ui(w)->lblSellOne->text(), QStringLiteral("卖一  ——"));
    push(quoteOf(QStringLiteral("cu2402"), 68000, 68010, 67990, 3, 4));
    QCOMPARE(ui(w)->lblSellOne->text(), QStringLiteral("卖一  68010"));
    MRVInstrumentQuoteModel older = quoteOf(QStringLiteral("cu2402"), 68000, 68500, 67990, 3, 4);
    older.m_updateTime = 999;
    push(older);
    QCOMPARE(ui(w)->lblSellOne->text(), QStringLiteral("卖一  68010"));
    // Pushes touch neither the mode nor the trigger price.
    QCOMPARE(w.priceInputMode(), 3);
    QCOMPARE(ui(w)->spnPriceConditionInput->value(), 0.0);
    bool ok = false;
    QCOMPARE(w.inputs()->getPriceByText(QStringLiteral("排队价"), &ok), 68000.0);

    // A snapshot: 对手价 and the trigger price, though 市价 was picked before. The subscription is
    // refused, so that no push comes first and makes the snapshot older than the shown quote.
    m_peer.reset();
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    QVERIFY(choose(w, QStringLiteral("cu2404")));
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    const double last = w.inputs()->quote().m_lastPrice;
    QVERIFY(last > 0);
    QCOMPARE(w.priceInputMode(), 0);
    QCOMPARE(priceText(ui(w)), QStringLiteral("对手价"));
    QCOMPARE(ui(w)->spnPriceConditionInput->value(), last);
    // A typed price stays through the pushes.
    ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("68123"));
    QCOMPARE(w.priceInputMode(), 3);
    MRVInstrumentQuoteModel next = quoteOf(QStringLiteral("cu2404"), float(last) + 10, float(last) + 20, float(last), 1, 1);
    next.m_updateTime = w.inputs()->quote().m_updateTime + 1;
    push(next);
    QCOMPARE(priceText(ui(w)), QStringLiteral("68123"));
    QCOMPARE(w.priceInputMode(), 3);
}

// The snapshot of an instrument comes after a push, and after the user typed an order price and
// a trigger price for it: both stay. With nothing typed, a snapshot sets 对手价 and its last price.
void TestCTPConditionOrderMainForm::snapshotKeepsPricesTypedAfterTheSwitch()
{
    quietServer(); // the test hands the window its quotes and snapshots
    Window w{QString()};
    QVERIFY(choose(w, QStringLiteral("cu2402")));
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the refused snapshots are answered
    push(quoteOf(QStringLiteral("cu2402"), 68000, 68010, 67990, 3, 4));
    ui(w)->spnPriceConditionInput->setValue(68100);
    ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->setText(QStringLiteral("68050"));
    QCOMPARE(w.priceInputMode(), 3);
    emit w.inputs()->follower()->snapshotApplied();
    QCOMPARE(w.priceInputMode(), 3);
    QCOMPARE(priceText(ui(w)), QStringLiteral("68050"));
    QCOMPARE(ui(w)->spnPriceConditionInput->value(), 68100.0);

    QVERIFY(choose(w, QStringLiteral("cu2403")));
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    push(quoteOf(QStringLiteral("cu2403"), 68200, 68210, 68190, 3, 4));
    QVERIFY(!w.inputs()->follower()->isQuotePending());
    emit w.inputs()->follower()->snapshotApplied();
    QCOMPARE(w.priceInputMode(), 0);
    QCOMPARE(priceText(ui(w)), QStringLiteral("对手价"));
    QCOMPARE(ui(w)->spnPriceConditionInput->value(), double(w.inputs()->follower()->lastQuote().m_lastPrice));
}

void TestCTPConditionOrderMainForm::keysBetweenQuotesEndTheWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("onGrid"); // a whole number on this spread's grid: "下单" asks
    QTest::newRow("-12") << "-12" << true;
    QTest::newRow(".5") << ".5" << false;
    QTest::newRow("3, 600") << "3600" << true;
}

// The first key in the order-price box ends the word's mode and no quote writes over the keys, in
// the trigger box either: the send reads the typed prices, and "下单" asks about them.
void TestCTPConditionOrderMainForm::keysBetweenQuotesEndTheWord()
{
    QFETCH(QString, typed);
    QFETCH(bool, onGrid);
    addCheckedAccount(9201, 100);
    const QString spread = QStringLiteral("SP m2401&m2405");
    Window w(spread);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0); // the snapshot, which sets the mode, is in
    QTRY_COMPARE(priceText(ui(w)), QStringLiteral("对手价"));
    int pushes = 0;
    const auto between = [&] {
        ++pushes;
        push(quoteOf(spread, -9 - pushes, -9 - pushes, -10 - pushes, 3, 4));
        QCoreApplication::processEvents();
    };
    for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(ui(w)->spnPriceOrderInput),
                                  static_cast<QAbstractSpinBox *>(ui(w)->spnPriceConditionInput)}) {
        QLineEdit *edit = box->findChild<QLineEdit *>();
        edit->setFocus();
        edit->selectAll();
        typeKeysWithBetween(edit, typed, between);
        QCOMPARE(edit->text(), typed);
    }
    QCOMPARE(w.priceInputMode(), 3);
    double trigger = 0;
    QVERIFY(MRVTypedNumberBox::price(ui(w)->spnPriceConditionInput, &trigger));
    QCOMPARE(trigger, typed.toDouble());

    if (!onGrid)
        return;
    // "下单" with a push just before: the confirmation asks about the typed trigger and price.
    QLineEdit *volume = ui(w)->spnVolumeInput->findChild<QLineEdit *>();
    volume->setFocus();
    volume->selectAll();
    typeKeysWithBetween(volume, QStringLiteral("2"), between);
    QStringList asked;
    CTPConditionOrderConfirmDialog::setRunner([&asked](CTPConditionOrderConfirmDialog *d) {
        asked << d->form()->lblTriggerCondition->text() << d->form()->lblTriggerOperation->text();
        return int(QDialog::Rejected);
    });
    auto runner = qScopeGuard([] { CTPConditionOrderConfirmDialog::setRunner({}); });
    QTest::mouseClick(ui(w)->btnOrder, Qt::LeftButton);
    QVERIFY2(m_peer.boxes.isEmpty(), qPrintable(m_peer.boxes.value(0).title + m_peer.boxes.value(0).text));
    QCOMPARE(asked, QStringList({spread + QStringLiteral("价格小于") + typed,
                                 QStringLiteral("买入,开仓,%1,当日有效").arg(typed)}));
}

void TestCTPConditionOrderMainForm::closeAndReopen()
{
    addCheckedAccount(991, 100);
    Window w(QStringLiteral("rb2405"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.inputs()->follower()->isRegistered());
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    ui(w)->cbxPriceCondition->setCurrentIndex(2);
    ui(w)->cbxValidTimerange->setCurrentIndex(1);
    QTest::mouseClick(ui(w)->btnDirection, Qt::LeftButton);
    QTest::mouseClick(ui(w)->btnOffset, Qt::LeftButton);
    ui(w)->spnVolumeInput->setValue(9);
    ui(w)->spnPriceConditionInput->setValue(3333);
    const QStringList shown = labelsOf(ui(w));
    QVERIFY2(shown.at(2).contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(shown.at(2)));
    const QString line = ui(w)->lblProductDetail->text();

    // "取消" hides; the instrument goes (kept as the last one) with its subscription.
    QTest::mouseClick(ui(w)->btnCancel, Qt::LeftButton);
    QVERIFY(w.isHidden());
    QCOMPARE(w.getLastInstrument().m_instrumentID, QStringLiteral("rb2405"));
    QVERIFY(w.currentInstrumentModel().m_instrumentID.isEmpty());
    QVERIFY(ui(w)->edtInstrumentID->text().isEmpty());
    QTRY_VERIFY(!m_peer.counted(QStringLiteral("rb2405")));
    // The prices of the instrument let go are not left on show, and pushes no longer reach them:
    // the marks of a window without an instrument.
    const QStringList blank = labelsOf(ui(w));
    QCOMPARE(blank, QStringList({"——", "——", "卖一  ——  ——", "——", "买一  ——  ——", "——"}));
    push(quoteOf(QStringLiteral("rb2405"), 3900, 3901, 3899, 1, 1));
    QCOMPARE(labelsOf(ui(w)), blank);

    // Re-opened: volume 1 and the accounts anew; everything else as it was.
    addCheckedAccount(992, 100);
    w.showMinimized();
    w.resetAndShow();
    QVERIFY(w.isVisible());
    QVERIFY(!(w.windowState() & Qt::WindowMinimized));
    QCOMPARE(ui(w)->spnVolumeInput->value(), 1);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共2手"));
    QCOMPARE(QList<int>({w.triggerMode(), w.direction(), w.offset(), w.validTimeRange()}), QList<int>({2, 1, 2, 1}));
    QCOMPARE(ui(w)->cbxPriceCondition->currentText(), QStringLiteral("小于等于"));
    QCOMPARE(ui(w)->spnPriceConditionInput->value(), 3333.0);
    QCOMPARE(ui(w)->lblProductDetail->text(), line);
    // Still no price of the instrument let go, shown again or redrawn for a price mode.
    QCOMPARE(labelsOf(ui(w)), blank);
    // Nor, greyed in the order price box, a price of it: the box redraws its text at each showing.
    const QString orderPrice = ui(w)->spnPriceOrderInput->findChild<QLineEdit *>()->text();
    QVERIFY2(!orderPrice.contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(orderPrice));
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(labelsOf(ui(w)), blank);
    QVERIFY(!ui(w)->spnPriceOrderInput->isEnabled());
    // With no instrument and not a single-account login, the favourite button waits.
    QVERIFY(!ui(w)->btnSelectUserInstrument->isEnabled());
    QCOMPARE(ui(w)->btnSelectUserInstrument->property("userinstrumentstatus").toInt(), 0);
    QCOMPARE(ui(w)->btnSelectUserInstrument->text(), QStringLiteral("添加自选"));

    // The same instrument again asks a new snapshot.
    const int fetches = m_peer.requests(QuoteCommand::Fetch);
    QVERIFY(choose(w, QStringLiteral("rb2405")));
    QTRY_COMPARE(m_peer.requests(QuoteCommand::Fetch), fetches + 1);
    // The lock survives the close.
    w.setInstrumentLocked(true);
    w.close();
    w.resetAndShow();
    QVERIFY(w.isInstrumentLocked());
    QVERIFY(!ui(w)->edtInstrumentID->isEnabled());
}

void TestCTPConditionOrderMainForm::screenshot()
{
    addCheckedAccount(995, 100);
    addCheckedAccount(996, 50);
    Window w(QStringLiteral("rb2405"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(!w.inputs()->follower()->isQuotePending());
    QTRY_VERIFY(ui(w)->lblSellOne->text() != QStringLiteral("卖一  ——"));
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(ui(w)->btnPriceOrder, Qt::LeftButton);
    QCOMPARE(priceText(ui(w)), QStringLiteral("对手价"));
    ui(w)->spnVolumeInput->setValue(4);
    QTRY_COMPARE(ui(w)->lblVolumeTotal->text(), QStringLiteral("共6手"));
    QVERIFY(w.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ctpconditionordermainform.png")));
}

QTEST_MAIN(TestCTPConditionOrderMainForm)
#include "tst_ctpconditionordermainform.moc"
