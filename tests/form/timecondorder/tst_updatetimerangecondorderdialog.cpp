// The time-range rule editor against the simulated quote server and user centre: its form, the
// frames, the prices it shows per mode, OK storing the edited rule, and its quote subscription.
#include "custom/mrvdoublespinboxpriceex.h"
#include "form/condition/conditionforminputs.h"
#include "form/timecondorder/updatetimerangecondorderdialog.h"
#include "manager/usercentresession.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "ruleeditorpeer.h"
#include "ui_updatetimerangecondorderdialog.h"
#include "support/typing.h"
#include "rest/httpclient.h"
#include "rest/mrvhttptimecondorder.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace sim;

// The failure table stores this enum in a QVariant through addColumn and QFETCH, which needs the
// type declared to Qt's meta-type system.
Q_DECLARE_METATYPE(UserCentreFault::Kind)

class TestUpdateTimeRangeCondOrderDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function and each data row, while
    // initTestCase() and cleanupTestCase() run once. The quote peer therefore lives for the whole
    // run and is reset between tests, and the user centre session is built anew each time.
    void init();
    void cleanup();
    void cleanupTestCase();
    void formTable();
    void frames();
    void volumeKeepsTheRulesValue();
    void unknownInstrumentFinishesTheSetUp();
    void priceDisplay();
    void typedPrice();
    void keysBetweenQuotesEndTheWord();
    void priceTypedBetweenQuotesIsStored();
    void returnInThePriceBoxStoresWhatItShows();
    void explicitPriceRuleOpensWithItsPrice();
    void okStoresOnlyTheEditedFields_data();
    void okStoresOnlyTheEditedFields();
    void okRefusals();
    void failedReplies_data();
    void failedReplies();
    void endingGivesTheSubscriptionBack_data();
    void endingGivesTheSubscriptionBack();
    void screenshot();

private:
    using Dialog = UpdateTimeRangeCondOrderDialog;
    static Ui::UpdateTimeRangeCondOrderDialogClass *ui(Dialog &d) { return d.form(); }
    // Returns the id of the stored rule, or 0 when the user centre refused it, so callers check
    // for an id above 0 before using it.
    qint64 storeRule(const QString &instrument, int mode, double price, int volume = 3);
    QVariantMap row(qint64 id);
    MRVTimeCondOrderRule cached(qint64 id);
    // Emits the quote manager's own signal, so a test sets the exact prices without the server.
    // Tests read the labels right after the call, so the dialog has to take the quote before the
    // emit returns.
    void push(const MRVInstrumentQuoteModel &q) { emit m_peer.manager->signalOutInstrumentSimpleQuoteChanged(q); }
    void typePrice(Dialog &d, const QString &text);

    RuleEditorPeer m_peer;
    std::unique_ptr<UserCentreSession> m_user;
};

namespace {

// Builds a quote in which the other prices follow from ask and bid: 3521 and 3520 give a last
// price of 3521, a highest price of 3821 and a lowest of 3220. Successive pushes to one dialog
// pass a rising time.
MRVInstrumentQuoteModel quoteOf(const QString &id, float ask, float bid, int time = 1000)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_updateTime = time;
    q.m_lastPrice = ask;
    q.m_pushField91 = ask + 300;
    q.m_pushField92 = bid - 300;
    q.sell1Price = ask;
    q.buy1Price = bid;
    q.sell1Volume = 7;
    q.buy1Volume = 9;
    return q;
}

// The first sheet, with a background, marks a price that differs from the one shown before; the
// second is the same text colour without the mark. They are compared as whole strings, so a change
// of spacing in the dialog's sheets fails the tests.
const QString buyChanged = QStringLiteral("QLabel{background-color: rgb(255, 186, 165); color: rgb(255, 85, 0);}");
const QString buyPlain = QStringLiteral("color: rgb(255, 85, 0);");

} // namespace

void TestUpdateTimeRangeCondOrderDialog::initTestCase()
{
    QVERIFY(m_peer.start());
    QVERIFY(m_peer.waitReady());
}

void TestUpdateTimeRangeCondOrderDialog::init()
{
    m_peer.reset();
    m_user = std::make_unique<UserCentreSession>();
    // A session that did not start would make each later request fail for an unrelated reason, so
    // the test ends here instead.
    QVERIFY(m_user->started);
}

void TestUpdateTimeRangeCondOrderDialog::cleanup()
{
    m_user.reset();
    // failedReplies() shortens this process-wide time-out. A failed check leaves a test early, and
    // cleanup() still runs, so restoring the value here keeps the short one from reaching the next
    // test.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
}

void TestUpdateTimeRangeCondOrderDialog::cleanupTestCase()
{
    m_peer.stop();
}

qint64 TestUpdateTimeRangeCondOrderDialog::storeRule(const QString &instrument, int mode, double price, int volume)
{
    MRVTimeCondOrderRule r;
    r.userId = UserCentreSession::userId;
    r.accountId = 2;
    r.instrumentId = instrument;
    // Takes the first two characters as the product, which fits instruments with a two-letter
    // product: "rb2405" gives "rb" and "SR405" gives "SR". A one-letter product would get a digit
    // with it.
    r.productId = instrument.left(2);
    r.time = QStringLiteral("09:30:00");
    r.triggerMode = 3;
    r.triggerPrice = 3400;
    r.tradeDirection = 0;
    r.priceOrderMode = mode;
    // Callers pass -100000000.0 here when the mode is one of the words (0 to 2) and a real price
    // when it is 3, the explicit price.
    r.customOrderPrice = price;
    r.volume = volume;
    r.validTimeRange = 1;
    r.seconds = 30;
    r.istimerangeorder = 1;
    // The rule goes in through the same REST interface the application uses rather than by SQL, so
    // the row has the form the server itself gives it.
    const MRVHttpTimeCondOrderRuleResult added = MRVHttpTimeCondOrder::addRangeOrder(r, m_user->token);
    return added.isSuccess() ? added.data.id : 0;
}

QVariantMap TestUpdateTimeRangeCondOrderDialog::row(qint64 id)
{
    QVariantMap out;
    // The lambda fills a local by reference, so withDatabase() has to finish running it before it
    // returns. An id without a row leaves the map empty, and absent keys then read as 0 through
    // toInt().
    m_user->server.withDatabase([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // All columns are read, so a test can compare the whole row before and after OK and notice
        // a change in a field the editor does not show.
        q.exec(QStringLiteral("SELECT * FROM uc_time_rule WHERE id = %1").arg(id));
        if (!q.next())
            return;
        for (int i = 0; i < q.record().count(); ++i)
            out.insert(q.record().fieldName(i), q.value(i));
    });
    return out;
}

MRVTimeCondOrderRule TestUpdateTimeRangeCondOrderDialog::cached(qint64 id)
{
    // Reads the rule back through the list request, as a window would get it, and picks it by id.
    // An id that is not in the list gives a default rule, so a test that depends on the match
    // compares the id first.
    const MRVHttpTimeCondOrderRuleListResult all =
        MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(QString::number(UserCentreSession::userId), m_user->token);
    for (const MRVTimeCondOrderRule &r : all.data) {
        if (r.id == id)
            return r;
    }
    return MRVTimeCondOrderRule();
}

void TestUpdateTimeRangeCondOrderDialog::typePrice(Dialog &d, const QString &text)
{
    // The spin box keeps its text in an inner line edit. Keys go there, and the tests read the
    // text there, because value() cannot tell a word such as 对手价 from a number.
    QLineEdit *edit = ui(d)->spnPriceInput->findChild<QLineEdit *>();
    // With the whole text selected, the first key replaces the word or old price instead of adding
    // to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Waits for the dialog to leave the word's mode before the caller goes on. In a helper the
    // macro returns from the helper alone when it fails: the test is marked failed, but its next
    // lines still run.
    QTRY_COMPARE(d.priceMode(), int(ConditionFormInputs::Typed));
}

void TestUpdateTimeRangeCondOrderDialog::formTable()
{
    // name | class | parent (D: the dialog) | text | point size | minimum width | maximum width
    // ("~" skips a text, 0 a size).
    const QStringList rows{
        "lblProductDetail|MRVFittedLabel|D|——|8|0|0",
        "edtInstrumentID|QLineEdit|D||11|0|0",
        "label|QLabel|D|手数|11|0|0",
        "spnVolumeInput|QSpinBox|D|~|11|0|0",
        "btnPriceInput|QPushButton|D|价格...|11|60|60",
        "spnPriceInput|MRVDoubleSpinBoxPriceEx|D|~|11|0|0",
        "label_4|QLabel|D|最高价|0|0|0",
        "lblMaxPrice|QLabel|D|——|9|80|0",
        "label_5|QLabel|D|最低价|0|0|0",
        "lblMinPrice|QLabel|D|——|9|80|0",
        "lblSellOne|QLabel|D|卖一   ----|9|80|0",
        "lblSellOneVol|QLabel|D|----|9|0|0",
        "lblBuyOne|QLabel|D|买一   ----|9|80|0",
        "lblBuyOneVol|QLabel|D|----|9|0|0",
        "frmBuyOuter|MRVFrameEx|D|~|0|0|0",
        "lblBuyPrice|QLabel|frmBuyOuter||11|60|0",
        "label_2|QLabel|frmBuyOuter|买开|14|0|0",
        "frmSellOuter|MRVFrameEx|D|~|0|0|0",
        "lblSellPrice|QLabel|frmSellOuter||11|60|0",
        "label_3|QLabel|frmSellOuter|卖开|14|0|0",
        "ptnOk|QPushButton|D|确认|0|0|0",
        "btnCancel|QPushButton|D|取消|11|130|130",
    };
    // A plain QDialog carries the form without any of the editor's own set-up, so the table checks
    // the values of the form file. The volume's maximum of 99, for example, is raised later by the
    // dialog for a rule with a larger volume.
    QDialog bare;
    Ui::UpdateTimeRangeCondOrderDialogClass form;
    form.setupUi(&bare);
    QCOMPARE(bare.objectName(), QStringLiteral("UpdateTimeRangeCondOrderDialogClass"));
    QCOMPARE(bare.size(), QSize(498, 270));
    QCOMPARE(bare.windowTitle(), QStringLiteral("UpdateTimeRangeCondOrderDialog"));
    for (const QString &r : rows) {
        // An empty text column is still checked and means the widget must have no text; it is "~"
        // that leaves the text out, as for the spin boxes and frames.
        const QStringList c = r.split('|');
        auto *w = bare.findChild<QWidget *>(c.at(0));
        QVERIFY2(w, qPrintable(r));
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), c.at(1));
        // The parent is checked as well as the name, because findChild() searches all levels and
        // would also find a label that had moved out of its frame.
        QCOMPARE(w->parentWidget() == &bare ? QStringLiteral("D") : w->parentWidget()->objectName(), c.at(2));
        if (c.at(3) != QLatin1String("~"))
            QCOMPARE(w->property("text").toString(), c.at(3));
        if (c.at(4).toInt() > 0)
            QCOMPARE(w->font().pointSize(), c.at(4).toInt());
        if (c.at(5).toInt() > 0)
            QCOMPARE(w->minimumWidth(), c.at(5).toInt());
        if (c.at(6).toInt() > 0)
            QCOMPARE(w->maximumWidth(), c.at(6).toInt());
        QVERIFY(w->isEnabled());
    }
    QCOMPARE(form.spnVolumeInput->maximum(), 99);
    QCOMPARE(form.edtInstrumentID->maxLength(), 15);
    QCOMPARE(form.edtInstrumentID->placeholderText(), QStringLiteral("输入合约代码"));
    QCOMPARE(form.frmBuyOuter->maximumHeight(), 95);
    QCOMPARE(form.frmBuyOuter->minimumHeight(), 80);
    QCOMPARE(form.lblMinPrice->styleSheet(), QStringLiteral("color: rgb(0, 180, 0);"));
    QCOMPARE(form.label_3->styleSheet(), QStringLiteral("color: rgb(0, 180, 0);"));
    QCOMPARE(form.lblSellOneVol->font().family(), QStringLiteral("SimSun-ExtB"));
    // The OK button must have no font of its own, so that it takes the font it inherits. This is
    // also why its size in the table is 0.
    QVERIFY(!form.ptnOk->testAttribute(Qt::WA_SetFont));

    // The dialog's set-up: the window title stays, the price box waits for a quote.
    Dialog d(MRVTimeCondOrderRule{});
    QCOMPARE(d.windowTitle(), QStringLiteral("UpdateTimeRangeCondOrderDialog"));
    QVERIFY(!ui(d)->spnPriceInput->isEnabled());
    // The lower limit is far below zero because the price of a spread can be negative.
    QCOMPARE(ui(d)->spnPriceInput->minimum(), -1000000.0);
    // The cast matters: the dialog's provider part may lie at another address than the dialog
    // itself, and the comparison needs a pointer of the interface type.
    QCOMPARE(ui(d)->spnPriceInput->provider(), static_cast<ISpinBoxPriceProvider *>(&d));
    QCOMPARE(d.priceMode(), int(ConditionFormInputs::Opponent));
}

void TestUpdateTimeRangeCondOrderDialog::frames()
{
    MRVTimeCondOrderRule rule;
    // Starts as a sell rule, so the click on the buy frame further down has a direction to change
    // and the click on the sell frame has to change it back.
    rule.tradeDirection = 1;
    Dialog d(rule);
    const QString rest = QStringLiteral("#frmBuyOuter{border-radius:10px;border:3px solid rgb(100, 100, 230)}");
    const QString hover = QStringLiteral(
        "#frmBuyOuter{border-radius:10px;background-color: rgb(194, 206, 220);border:3px solid rgb(100, 100, 230)}");
    QCOMPARE(ui(d)->frmBuyOuter->styleSheet(), rest);
    // Enter and leave are sent as events rather than by moving the pointer, so the result does not
    // depend on where the cursor is, and the dialog need not be shown yet.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(ui(d)->frmBuyOuter, &enter);
    QCOMPARE(ui(d)->frmBuyOuter->styleSheet(), hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ui(d)->frmBuyOuter, &leave);
    QCOMPARE(ui(d)->frmBuyOuter->styleSheet(), rest);
    QApplication::sendEvent(ui(d)->frmSellOuter, &enter);
    QVERIFY(ui(d)->frmSellOuter->styleSheet().contains("#frmSellOuter{border-radius:10px;background-color"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(ui(d)->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(d.rule().tradeDirection, 0);
    QTest::mouseClick(ui(d)->frmSellOuter, Qt::LeftButton);
    QCOMPARE(d.rule().tradeDirection, 1);
    QCOMPARE(d.rule().tradeOffset, 0);
}

void TestUpdateTimeRangeCondOrderDialog::volumeKeepsTheRulesValue()
{
    MRVTimeCondOrderRule rule;
    rule.instrumentId = QStringLiteral("rb2405");
    // 150 is above the form's maximum of 99, and a QSpinBox cuts a value to its range. The dialog
    // must therefore raise the maximum, here to 1000, before it sets the value; otherwise OK would
    // store 99 without a word to the user.
    rule.volume = 150;
    Dialog d(rule);
    QCOMPARE(ui(d)->spnVolumeInput->value(), 150);
    QCOMPARE(ui(d)->spnVolumeInput->maximum(), 1000);
    ui(d)->spnVolumeInput->stepUp();
    QCOMPARE(ui(d)->spnVolumeInput->value(), 151);
    // Above 1000 the rule's own volume still has to fit, so 1500 opens as 1500. A volume of 0 is
    // the opposite edge and opens as 1.
    rule.volume = 1500;
    Dialog large(rule);
    QCOMPARE(ui(large)->spnVolumeInput->value(), 1500);
    rule.volume = 0;
    Dialog none(rule);
    QCOMPARE(ui(none)->spnVolumeInput->value(), 1);
}

void TestUpdateTimeRangeCondOrderDialog::unknownInstrumentFinishesTheSetUp()
{
    MRVTimeCondOrderRule rule;
    rule.instrumentId = QStringLiteral("zz9999");
    rule.priceOrderMode = 2;
    rule.volume = 4;
    // The message comes up while the dialog is being constructed, and the peer records it in its
    // boxes. The rule's mode 2 and volume 4 are then not applied: the form keeps the opponent
    // price and a volume of 1, but the menu and the price provider must still be in place.
    Dialog d(rule);
    QCOMPARE(m_peer.boxes.size(), 1);
    QCOMPARE(m_peer.boxes.first().title, QStringLiteral("合约错误"));
    QCOMPARE(m_peer.boxes.first().text, QStringLiteral("无法找到合约对应的基本信息"));
    QVERIFY(m_peer.boxes.first().parented);
    QVERIFY(ui(d)->edtInstrumentID->text().isEmpty());
    QCOMPARE(ui(d)->spnVolumeInput->value(), 1);
    QCOMPARE(d.priceMode(), int(ConditionFormInputs::Opponent));
    QCOMPARE(d.priceModeMenu()->actions().size(), 3);
    QCOMPARE(ui(d)->spnPriceInput->provider(), static_cast<ISpinBoxPriceProvider *>(&d));
    // exec() blocks until the dialog ends, so the click is queued beforehand and runs inside the
    // dialog's event loop. Other tests here drive exec() in the same way.
    QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(ui(d)->btnCancel, Qt::LeftButton); });
    QCOMPARE(d.exec(), int(QDialog::Rejected));
}

void TestUpdateTimeRangeCondOrderDialog::priceDisplay()
{
    // The server gives no quote: the test's pushes are the only ones.
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    // Both ways of fetching a snapshot are scripted to fail. Otherwise a reply from the server
    // could fill the labels before the check for the no-value marks, or come between two pushes
    // and change the sheets.
    QuoteReplyScript error;
    error.errorID = 3;
    m_peer.peers->quote().setScript(QuoteCommand::Fetch, error);
    m_peer.peers->quote().setScript(QuoteCommand::FetchBackup, error);
    MRVTimeCondOrderRule rule;
    rule.instrumentId = QStringLiteral("IF2401");
    rule.priceOrderMode = 0;
    rule.volume = 2;
    Dialog d(rule);
    QCOMPARE(ui(d)->lblProductDetail->text(), QStringLiteral("沪深300,   倍率300,  中国金融期货交易所"));
    // Before any quote every price and volume shows the no-value mark: no quote left over from an
    // earlier subscription is handed to the new one.
    for (QLabel *l : {ui(d)->lblMaxPrice, ui(d)->lblMinPrice, ui(d)->lblBuyPrice, ui(d)->lblSellPrice,
                      ui(d)->lblSellOneVol, ui(d)->lblBuyOneVol})
        QCOMPARE(l->text(), QStringLiteral("——"));
    QCOMPARE(ui(d)->lblSellOne->text(), QStringLiteral("卖一  ——")); // the best price keeps its caption

    push(quoteOf(QStringLiteral("IF2401"), 3521, 3520));
    // Mode 0 is the opponent price: a buyer meets the ask, 3521, and a seller the bid, 3520. Both
    // are shown with one decimal because the tick is 0.2.
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3521.0"));
    QCOMPARE(ui(d)->lblSellPrice->text(), QStringLiteral("3520.0"));
    // The first price counts as a change, since the label showed no value before.
    QCOMPARE(ui(d)->lblBuyPrice->styleSheet(), buyChanged);
    // The volume is padded to five characters, so a single digit has four spaces before it.
    QCOMPARE(ui(d)->lblSellOneVol->text(), QStringLiteral("    7"));
    QCOMPARE(ui(d)->lblMaxPrice->text(), QStringLiteral("3821.0"));
    QCOMPARE(ui(d)->spnPriceInput->findChild<QLineEdit *>()->text(), QStringLiteral("对手价"));
    // The first quote is what enables the price box; it starts disabled.
    QVERIFY(ui(d)->spnPriceInput->isEnabled());
    // The same price at the next refresh: the plain sheet again.
    push(quoteOf(QStringLiteral("IF2401"), 3521, 3520, 1001));
    QCOMPARE(ui(d)->lblBuyPrice->styleSheet(), buyPlain);
    // 超价: one tick of 0.2 beyond the best prices.
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(2); };
    QTest::mouseClick(ui(d)->btnPriceInput, Qt::LeftButton);
    QCOMPARE(d.priceMode(), int(ConditionFormInputs::Over));
    // A buyer goes up by a tick and a seller down: 3521 + 0.2 = 3521.2 and 3520 - 0.2 = 3519.8.
    // The mode change alone alters the shown price, so the change mark appears without a new
    // quote.
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3521.2"));
    QCOMPARE(ui(d)->lblSellPrice->text(), QStringLiteral("3519.8"));
    QCOMPARE(ui(d)->lblBuyPrice->styleSheet(), buyChanged);
    // 市价: the limits, and the sheets stay as they were.
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(d)->btnPriceInput, Qt::LeftButton);
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3821.0"));
    QCOMPARE(ui(d)->lblBuyPrice->styleSheet(), buyChanged);
    // This ask also moves the upper limit to 3822, yet the sheet must stay as it was: in market
    // mode the change marks are not updated. The quote's last price, 3522, is what the provider
    // checks below expect.
    push(quoteOf(QStringLiteral("IF2401"), 3522, 3520, 1002));
    QCOMPARE(ui(d)->lblBuyPrice->styleSheet(), buyChanged);
    QCOMPARE(ui(d)->spnPriceInput->findChild<QLineEdit *>()->text(), QStringLiteral("市价"));

    // The provider: every word is the last price; other texts have none.
    bool ok = false;
    QCOMPARE(d.getPriceByText(QStringLiteral("排队价"), &ok), 3522.0);
    QVERIFY(ok);
    // -1.0 stands for no price, but it could also be a real spread price, so a caller has to go by
    // the flag. The dialog without a rule shows this: it gives -1.0 for a word and sets the flag
    // to false.
    QCOMPARE(d.getPriceByText(QStringLiteral("3500"), &ok), -1.0);
    QCOMPARE(d.formatPrice(3456.7), QStringLiteral("3456.7"));
    // A price finer than the tick (a stored one) is never written back cut.
    QCOMPARE(d.formatPrice(3456.74), QStringLiteral("3456.74"));
    Dialog empty(MRVTimeCondOrderRule{});
    QCOMPARE(empty.getPriceByText(QStringLiteral("对手价"), &ok), -1.0);
    QVERIFY(!ok);
    QCOMPARE(empty.formatPrice(3456.7), QStringLiteral("3456.7"));
}

void TestUpdateTimeRangeCondOrderDialog::typedPrice()
{
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    MRVTimeCondOrderRule rule;
    rule.instrumentId = QStringLiteral("IF2401");
    // Opens in market mode, so that typing has to end one word's mode and the later menu choice
    // has to begin another.
    rule.priceOrderMode = 1;
    Dialog d(rule);
    push(quoteOf(QStringLiteral("IF2401"), 3521, 3520, 100000));
    QCOMPARE(d.priceMode(), int(ConditionFormInputs::Market));
    typePrice(d, QStringLiteral("3500.4"));
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3500.4"));
    QCOMPARE(ui(d)->lblSellPrice->text(), QStringLiteral("3500.4"));
    // The labels stay until a word is chosen again.
    push(quoteOf(QStringLiteral("IF2401"), 3530, 3529, 100001));
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3500.4"));
    m_peer.pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(ui(d)->btnPriceInput, Qt::LeftButton);
    // No quote is pushed after the menu choice, so 3530 comes from the one that arrived while the
    // typed price was shown. The dialog must go on storing quotes even when it does not display
    // them.
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3530.0"));
    QCOMPARE(d.priceMode(), int(ConditionFormInputs::Opponent));
}

// The first key ends the word's mode: quotes between the keys write nothing over them, and both
// frames show the typed price once it is one ("——" before).
void TestUpdateTimeRangeCondOrderDialog::keysBetweenQuotesEndTheWord()
{
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    // A spread is used because it accepts negative prices, which lets the test type a leading
    // minus sign.
    const QString spread = QStringLiteral("SP m2401&m2405");
    MRVTimeCondOrderRule rule;
    rule.instrumentId = spread;
    rule.priceOrderMode = 0;
    rule.volume = 1;
    Dialog d(rule);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    int pushes = 0;
    const auto between = [&] {
        ++pushes;
        // Each push moves both prices by one, the first giving an ask of -10 and a bid of -11. A
        // quote that wrote over the typed text or the frames would therefore be visible.
        push(quoteOf(spread, -9 - pushes, -10 - pushes, 1000 + pushes));
    };
    between();
    QLineEdit *edit = ui(d)->spnPriceInput->findChild<QLineEdit *>();
    QCOMPARE(edit->text(), QStringLiteral("对手价"));
    // Both texts begin with a key that is not yet a number, "-" or ".", which is the moment when
    // the frames have nothing to show.
    for (const QString &typed : {QStringLiteral("-12"), QStringLiteral(".5")}) {
        edit->setFocus();
        edit->selectAll();
        QStringList frames;
        typeKeysWithBetween(edit, typed, [&] {
            between();
            // Collects what the buy frame shows after each quote. For "-12" the first entry
            // follows the lone "-" and is the no-value mark, and the last follows the complete
            // text. The frame repeats the text as typed, so ".5" is not turned into "0.5".
            frames << ui(d)->lblBuyPrice->text();
        });
        QCOMPARE(edit->text(), typed);
        QCOMPARE(d.priceMode(), int(ConditionFormInputs::Typed));
        QCOMPARE(frames.first(), QStringLiteral("——"));
        QCOMPARE(frames.last(), typed);
        QCOMPARE(ui(d)->lblSellPrice->text(), typed);
        // Going back to the opponent price gives the second text the same start as the first.
        m_peer.pick = [](QMenu *menu) { return menu->actions().at(0); };
        QTest::mouseClick(ui(d)->btnPriceInput, Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("对手价"));
    }
}

// A quote between two keys of a rule's price: what the user centre stores is the typed price.
void TestUpdateTimeRangeCondOrderDialog::priceTypedBetweenQuotesIsStored()
{
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    const qint64 id = storeRule(QStringLiteral("rb2405"), 0, -100000000.0);
    QVERIFY(id > 0);
    Dialog d(cached(id));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    int pushes = 0;
    const auto between = [&] {
        ++pushes;
        push(quoteOf(QStringLiteral("rb2405"), 3521 + pushes, 3520 + pushes, 1000 + pushes));
    };
    between();
    QLineEdit *edit = ui(d)->spnPriceInput->findChild<QLineEdit *>();
    QCOMPARE(edit->text(), QStringLiteral("对手价"));
    edit->setFocus();
    edit->selectAll();
    typeKeysWithBetween(edit, QStringLiteral("3600"), between);
    QCOMPARE(edit->text(), QStringLiteral("3600"));
    QTest::mouseClick(ui(d)->ptnOk, Qt::LeftButton);
    // The dialog was opened with show(), so its outcome is read from result(). This works straight
    // after the click because OK waits for the server's reply before it returns.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(m_peer.boxes.isEmpty());
    // Mode 3 is the explicit price. Had a quote restored the word between two keys, the row would
    // have kept mode 0.
    QCOMPARE(row(id).value(QStringLiteral("priceOrderMode")).toInt(), 3);
    QCOMPARE(row(id).value(QStringLiteral("customOrderPrice")).toDouble(), 3600.0);
}

// Return in the price box presses OK with the box as the user sees it: the word stays the word
// (not the last price as a fixed one) and an off-grid price is refused (not rounded to the grid).
void TestUpdateTimeRangeCondOrderDialog::returnInThePriceBoxStoresWhatItShows()
{
    m_peer.peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    const qint64 id = storeRule(QStringLiteral("rb2405"), 0, -100000000.0);
    QVERIFY(id > 0);
    const QString update = QStringLiteral("timecondorderrule/updateTimeRangeCondOrderRule");
    // Shows the dialog, gives it a quote so the box is enabled and holds the word, types a price
    // if there is one, and presses Return. An empty text leaves the word untouched.
    const auto returnInPrice = [this](Dialog &d, const QString &typed) {
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        push(quoteOf(QStringLiteral("rb2405"), 3521, 3520));
        QCOMPARE(ui(d)->spnPriceInput->findChild<QLineEdit *>()->text(), QStringLiteral("对手价"));
        // Keyboard focus goes to a widget of the active window, so the dialog is activated before
        // the price box takes the focus.
        QApplication::setActiveWindow(&d);
        ui(d)->spnPriceInput->setFocus(Qt::TabFocusReason);
        if (!typed.isEmpty())
            typePrice(d, typed);
        QTest::keyClick(ui(d)->spnPriceInput, Qt::Key_Return);
    };

    Dialog word(cached(id));
    returnInPrice(word, QString());
    QCOMPARE(word.result(), int(QDialog::Accepted));
    QCOMPARE(m_user->requests(update).size(), 1);
    // Still the word's mode. If Return had first turned the word into its value, the row would
    // hold mode 3 with the last price, 3521.
    QCOMPARE(row(id).value(QStringLiteral("priceOrderMode")).toInt(), 0);

    Dialog offGrid(cached(id));
    // The tick of rb2405 is 1, so 3512.5 lies halfway between two valid prices and must be refused
    // rather than stored as 3512 or 3513.
    returnInPrice(offGrid, QStringLiteral("3512.5"));
    QCOMPARE(ui(offGrid)->spnPriceInput->findChild<QLineEdit *>()->text(), QStringLiteral("3512.5"));
    QCOMPARE(m_peer.boxes.size(), 1);
    QCOMPARE(m_peer.boxes.first().title + ' ' + m_peer.boxes.first().text, QStringLiteral("下单价格错误 请输入正确的下单价格"));
    QVERIFY(offGrid.isVisible());
    // The count is still the one from the first dialog, so the refused price did not even reach
    // the server.
    QCOMPARE(m_user->requests(update).size(), 1);
    QCOMPARE(row(id).value(QStringLiteral("priceOrderMode")).toInt(), 0);
}

void TestUpdateTimeRangeCondOrderDialog::explicitPriceRuleOpensWithItsPrice()
{
    MRVTimeCondOrderRule rule;
    rule.instrumentId = QStringLiteral("rb2405");
    rule.priceOrderMode = 3;
    rule.customOrderPrice = 3888;
    Dialog d(rule);
    QCOMPARE(d.priceMode(), int(ConditionFormInputs::Typed));
    // Both frames have the rule's price as soon as the dialog is constructed, before any quote has
    // arrived.
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3888.00"));
    QCOMPARE(ui(d)->lblSellPrice->text(), QStringLiteral("3888.00"));
    QCOMPARE(ui(d)->spnPriceInput->value(), 3888.0);
    // The snapshot fills the quote labels and leaves the price alone.
    QTRY_VERIFY(!d.quoteFollower()->isQuotePending());
    // Waits until the snapshot has really filled a label. Without this the two checks below could
    // pass simply because no quote had come yet.
    QTRY_VERIFY(ui(d)->lblSellOne->text() != QStringLiteral("卖一  ——"));
    QCOMPARE(ui(d)->lblBuyPrice->text(), QStringLiteral("3888.00"));
    QCOMPARE(ui(d)->spnPriceInput->value(), 3888.0);
}

void TestUpdateTimeRangeCondOrderDialog::okStoresOnlyTheEditedFields_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("triggered");
    // The three rows cover a rule with a word, one with its own price, and one that has already
    // triggered, whose state the editor must not reset.
    QTest::newRow("word") << 2 << -100000000.0 << false;
    QTest::newRow("explicit price") << 3 << 3777.0 << false;
    QTest::newRow("triggered") << 0 << -100000000.0 << true;
}

void TestUpdateTimeRangeCondOrderDialog::okStoresOnlyTheEditedFields()
{
    QFETCH(int, mode);
    QFETCH(double, price);
    QFETCH(bool, triggered);
    const qint64 id = storeRule(QStringLiteral("rb2405"), mode, price, 150);
    QVERIFY(id > 0);
    if (triggered)
        m_user->exec(QStringLiteral("UPDATE uc_time_rule SET triggerState = 1, overdue = 1 WHERE id = %1").arg(id));
    const QVariantMap before = row(id);
    MRVTimeCondOrderRule rule = cached(id);
    QCOMPARE(rule.id, id);
    Dialog d(rule);
    // Unchanged: the stored rule comes back as it was.
    QTimer::singleShot(0, &d, [&d] {
        // Moves the focus in and out of the price box twice before OK. The box handles focus
        // changes itself, and passing through it must neither turn a word into a price nor alter
        // an explicit one.
        for (int i = 0; i < 2; ++i) {
            QFocusEvent in(QEvent::FocusIn);
            QApplication::sendEvent(ui(d)->spnPriceInput, &in);
            QFocusEvent out(QEvent::FocusOut);
            QApplication::sendEvent(ui(d)->spnPriceInput, &out);
        }
        QTest::mouseClick(ui(d)->ptnOk, Qt::LeftButton);
    });
    QCOMPARE(d.exec(), int(QDialog::Accepted));
    QVERIFY(m_peer.boxes.isEmpty());
    QCOMPARE(d.updateRuleResult.data.id, id);
    // Compares each column, including the volume of 150, which the form's own maximum of 99 would
    // have cut.
    QCOMPARE(row(id), before);

    // Edited: only the editor's fields change.
    Dialog edited(cached(id));
    QTimer::singleShot(0, &edited, [&edited] {
        // Typed and finished: the dialog follows ag2402 (a tick of 1, as rb's) from then on.
        ui(edited)->edtInstrumentID->setText(QStringLiteral("ag2402"));
        // setText() does not emit editingFinished, so the signal is sent by hand. It is what makes
        // the dialog switch to the new instrument.
        emit ui(edited)->edtInstrumentID->editingFinished();
        ui(edited)->spnVolumeInput->setValue(4);
        // Called directly with a null event, so whatever handles a click on the frame must do
        // without the event's details.
        ui(edited)->frmSellOuter->mouseClicked(nullptr);
        QTest::mouseClick(ui(edited)->ptnOk, Qt::LeftButton);
    });
    QCOMPARE(edited.exec(), int(QDialog::Accepted));
    QVariantMap expected = before;
    expected[QStringLiteral("instrumentId")] = QStringLiteral("ag2402");
    // The product is not typed anywhere: the dialog has to derive it from the new instrument, or
    // the row would pair ag2402 with rb.
    expected[QStringLiteral("productId")] = QStringLiteral("ag");
    expected[QStringLiteral("volume")] = 4;
    expected[QStringLiteral("tradeDirection")] = 1;
    QVariantMap after = row(id);
    // Values are compared as text because the expected map holds plain ints and strings, while the
    // database may return the same value in another type. The message names the column that
    // differs.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(after.value(it.key()).toString() == it.value().toString(), qPrintable(it.key()));
    QCOMPARE(edited.updateRuleResult.data.instrumentId, QStringLiteral("ag2402"));
}

void TestUpdateTimeRangeCondOrderDialog::okRefusals()
{
    const qint64 id = storeRule(QStringLiteral("rb2405"), 0, -100000000.0);
    QVERIFY(id > 0);
    const MRVTimeCondOrderRule rule = cached(id);
    // The number of update requests so far. It must be the same after all the refusals, which
    // shows that each was decided in the dialog without asking the server.
    const int updates = m_user->requests(QStringLiteral("timecondorderrule/updateTimeRangeCondOrderRule")).size();
    struct Case
    {
        QString instrument;
        QString price; // empty: keep the word
        QString box;
        bool parented = false; // the typed id's refusal is the dialog's, as in every window
    };
    // The message is written as title, space and text. The first two cases show that blanks count
    // as no instrument; the price of 0 is refused because rb2405 is not a spread.
    const QList<Case> cases{
        {QString(), QString(), "输入参数 请输入合约"},
        {QStringLiteral("  "), QString(), "输入参数 请输入合约"},
        {QStringLiteral("zz9999"), QString(), "合约输入错误 输入的合约不存在", true},
        {QStringLiteral("rb2405"), QStringLiteral("0"), "下单价格错误 请输入正确的下单价格"},
        // Off the tick grid (rb: 1) by a fraction, and beyond the box's range: as the box shows it.
        {QStringLiteral("rb2405"), QStringLiteral("3512.004"), "下单价格错误 请输入正确的下单价格"},
        {QStringLiteral("rb2405"), QStringLiteral("3512.5"), "下单价格错误 请输入正确的下单价格"},
    };
    for (const Case &c : cases) {
        m_peer.boxes.clear();
        Dialog d(rule);
        // show() is used instead of exec(), since a refused OK leaves the dialog open and exec()
        // would not return.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The field has no focus to lose at the click: its text meets OK as it is.
        ui(d)->ptnOk->setFocus();
        ui(d)->edtInstrumentID->setText(c.instrument);
        if (!c.price.isEmpty())
            typePrice(d, c.price);
        QTest::mouseClick(ui(d)->ptnOk, Qt::LeftButton);
        QVERIFY2(m_peer.boxes.size() == 1, qPrintable(c.box));
        QCOMPARE(m_peer.boxes.first().title + ' ' + m_peer.boxes.first().text, c.box);
        QCOMPARE(m_peer.boxes.first().parented, c.parented);
        QVERIFY(d.isVisible());
        // The field names the instrument the dialog still follows.
        if (c.parented)
            QCOMPARE(ui(d)->edtInstrumentID->text(), QStringLiteral("rb2405"));
    }
    QCOMPARE(m_user->requests(QStringLiteral("timecondorderrule/updateTimeRangeCondOrderRule")).size(), updates);

    // A spread's explicit price may be 0 or below.
    MRVTimeCondOrderRule spreadRule = rule;
    // The rule keeps its id and changes its instrument, so OK turns the stored rb2405 row into one
    // for the spread.
    spreadRule.instrumentId = QStringLiteral("SP m2401&m2405");
    Dialog spread(spreadRule);
    QTimer::singleShot(0, &spread, [this, &spread] {
        typePrice(spread, QStringLiteral("-5"));
        QTest::mouseClick(ui(spread)->ptnOk, Qt::LeftButton);
    });
    QCOMPARE(spread.exec(), int(QDialog::Accepted));
    QCOMPARE(row(id).value(QStringLiteral("customOrderPrice")).toDouble(), -5.0);
    QCOMPARE(row(id).value(QStringLiteral("priceOrderMode")).toInt(), 3);
    // The product of a spread comes from its first leg: "SP m2401&m2405" gives "m", neither "SP"
    // nor the first two characters of the leg.
    QCOMPARE(row(id).value(QStringLiteral("productId")).toString(), QStringLiteral("m"));

    // A price beyond the box's range is stored as the box shows it, not as the range's edge.
    Dialog far(cached(id));
    QTimer::singleShot(0, &far, [this, &far] {
        typePrice(far, QStringLiteral("2000000"));
        QTest::mouseClick(ui(far)->ptnOk, Qt::LeftButton);
    });
    QCOMPARE(far.exec(), int(QDialog::Accepted));
    QCOMPARE(row(id).value(QStringLiteral("customOrderPrice")).toDouble(), 2000000.0);
}

void TestUpdateTimeRangeCondOrderDialog::failedReplies_data()
{
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The status column matters for the two Status rows and is 0 elsewhere. A message from the
    // server is shown as it is; without one the dialog uses its own text. A 500 and a time-out
    // share a text, while 404 and 0 have the number added to it.
    QTest::newRow("200 with message") << UserCentreFault::CodeWithMessage << 0 << 7 << "服务器内部错误";
    QTest::newRow("200 without message") << UserCentreFault::CodeWithoutMessage << 0 << 7 << "未能收到服务器端的响应";
    // A success that carries no stored rule has nothing to file.
    QTest::newRow("success without a rule") << UserCentreFault::CodeWithoutMessage << 0 << 0 << "未能收到服务器端的响应";
    QTest::newRow("empty body") << UserCentreFault::EmptyBody << 0 << 0 << "未能收到服务器端的响应";
    QTest::newRow("500") << UserCentreFault::Status << 500 << 0 << "服务器端发生错误";
    QTest::newRow("time-out") << UserCentreFault::Delay << 0 << 0 << "服务器端发生错误";
    QTest::newRow("404") << UserCentreFault::Status << 404 << 0 << "服务器端发生错误,错误码404";
    QTest::newRow("status 0") << UserCentreFault::Close << 0 << 0 << "服务器端发生错误,错误码0";
}

void TestUpdateTimeRangeCondOrderDialog::failedReplies()
{
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QString, text);
    const qint64 id = storeRule(QStringLiteral("rb2405"), 1, -100000000.0);
    QVERIFY(id > 0);
    UserCentreFault fault(kind);
    fault.status = status;
    fault.code = code;
    // The reply is held for 6 s while the client waits 1.5 s, so the delayed request ends by
    // time-out. The other kinds of fault keep the usual 30 s.
    fault.delayMs = 6000;
    // Long enough for the read of the stored rule that goes first, on a loaded machine too.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(kind == UserCentreFault::Delay ? 1500 : 30000);
    // The fault is set on the update request alone, so the list request that reads the rule for
    // the dialog still works.
    m_user->server.setFault(QStringLiteral("timecondorderrule/updateTimeRangeCondOrderRule"), fault);
    Dialog d(cached(id));
    bool openAfterFailure = false;
    QTimer::singleShot(0, &d, [&] {
        // The click returns after the reply has been handled and the message box answered, so the
        // next line sees whether the dialog survived the failure.
        QTest::mouseClick(ui(d)->ptnOk, Qt::LeftButton);
        openAfterFailure = d.isVisible();
        // Pressed again once the server answers: stored.
        m_user->server.clearFaults();
        Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
        QTest::mouseClick(ui(d)->ptnOk, Qt::LeftButton);
    });
    QCOMPARE(d.exec(), int(QDialog::Accepted));
    QVERIFY(openAfterFailure);
    // One box for two presses: the failed one reported its error and the successful one said
    // nothing.
    QCOMPARE(m_peer.boxes.size(), 1);
    QCOMPARE(m_peer.boxes.first().title, QStringLiteral("修改错误"));
    QCOMPARE(m_peer.boxes.first().text, text);
    QVERIFY(!m_peer.boxes.first().parented);
    // The result must be that of the second reply. One left over from the failure would carry no
    // rule for the caller to file.
    QCOMPARE(d.updateRuleResult.data.id, id);
    QVERIFY(d.updateRuleResult.isSuccess());
}

void TestUpdateTimeRangeCondOrderDialog::endingGivesTheSubscriptionBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close button") << "close";
    QTest::newRow("OK") << "ok";
}

void TestUpdateTimeRangeCondOrderDialog::endingGivesTheSubscriptionBack()
{
    QFETCH(QString, how);
    // No other test in this class uses this instrument, so a count left by one of them cannot hide
    // a subscription that was not given back.
    const QString id = QStringLiteral("SR405");
    const qint64 ruleId = storeRule(id, 0, -100000000.0);
    QVERIFY(ruleId > 0);
    QVERIFY(!m_peer.counted(id));
    Dialog d(cached(ruleId));
    QTimer::singleShot(0, &d, [&] {
        // The registration runs in the background. Ending the dialog before it completes would
        // leave nothing to give back, and the test would prove little.
        QTRY_VERIFY(d.quoteFollower()->isRegistered());
        QVERIFY(m_peer.counted(id));
        if (how == QLatin1String("escape"))
            QTest::keyClick(&d, Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(ui(d)->btnCancel, Qt::LeftButton);
        else if (how == QLatin1String("close"))
            d.close();
        else
            QTest::mouseClick(ui(d)->ptnOk, Qt::LeftButton);
    });
    QCOMPARE(d.exec(), how == QLatin1String("ok") ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The dialog object still exists here, so the subscription has to be released by the way it
    // ended and not by its destructor.
    QTRY_VERIFY(!m_peer.counted(id));
    QTRY_VERIFY(!m_peer.subscriptions().contains(id));
    // Cancel and the close button also clear the instrument field. Escape and OK are not held to
    // this.
    if (how == QLatin1String("cancel") || how == QLatin1String("close"))
        QVERIFY(ui(d)->edtInstrumentID->text().isEmpty());
}

void TestUpdateTimeRangeCondOrderDialog::screenshot()
{
    MRVTimeCondOrderRule rule;
    rule.instrumentId = QStringLiteral("rb2405");
    rule.priceOrderMode = 0;
    rule.volume = 3;
    Dialog d(rule);
    QLineEdit *priceEdit = ui(d)->spnPriceInput->findChild<QLineEdit *>();
    d.show();
    // Shown, the price box keeps the mode's word rather than its value.
    QCOMPARE(priceEdit->text(), QStringLiteral("对手价"));
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Both waits are for the picture: it should show prices rather than no-value marks. The word
    // is checked again afterwards because the quote must not replace it.
    QTRY_VERIFY(!d.quoteFollower()->isQuotePending());
    QTRY_VERIFY(ui(d)->lblBuyPrice->text() != QStringLiteral("——"));
    QCOMPARE(priceEdit->text(), QStringLiteral("对手价"));
    // KORVEL_SCREENSHOT_DIR has to be defined by the build as a string literal, since it is joined
    // to the file name at compile time.
    QVERIFY(d.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/updatetimerangecondorderdialog.png")));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUpdateTimeRangeCondOrderDialog)
#include "tst_updatetimerangecondorderdialog.moc"
