// The pieces every order window shares: the instrument-id validator, the volume pop-up, the menu
// runner, and the quote display with its price modes and price provider.
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvvolumeinputpopup.h"
#include "util/mrvstringutil.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

MRVInstrumentQuoteModel quote(const QString &code, float bid, float ask, float last = 3500)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = code;
    q.buy1Price = bid;
    q.sell1Price = ask;
    q.buy1Volume = 7;
    q.sell1Volume = 12;
    q.m_lastPrice = last;
    q.m_pushField91 = 3800;
    q.m_pushField92 = 3200;
    return q;
}

MRVProductModel product(int decimals, float tick)
{
    MRVProductModel p;
    p.m_productID = QStringLiteral("rb");
    p.m_priceDecimals = qint8(decimals);
    p.m_priceTick = tick;
    return p;
}

// The eight labels and the price box of one window; without order labels as the rule editor.
struct Panel
{
    QWidget window;
    QLabel *labels[8];
    MRVDoubleSpinBoxPriceEx *box = new MRVDoubleSpinBoxPriceEx(&window);
    std::unique_ptr<MRVQuotePriceDisplay> display;

    explicit Panel(bool orderLabels = true)
    {
        for (QLabel *&l : labels)
            l = new QLabel(&window);
        MRVQuotePriceDisplay::Widgets w;
        w.maxPrice = labels[0];
        w.minPrice = labels[1];
        w.buyPrice = labels[2];
        w.sellPrice = labels[3];
        w.sellOne = labels[4];
        w.sellOneVolume = labels[5];
        w.buyOne = labels[6];
        w.buyOneVolume = labels[7];
        w.priceBox = box;
        if (!orderLabels)
            w.buyPrice = w.sellPrice = nullptr;
        display = std::make_unique<MRVQuotePriceDisplay>(w);
        box->setPriceProvider(display.get());
        box->setRange(-1000000, 1000000);
    }
    // As the windows' destructors do: the box may lose the focus as the window goes.
    ~Panel() { box->setPriceProvider(nullptr); }
    QLabel *buy() const { return labels[2]; }
    QLabel *sell() const { return labels[3]; }
    QString boxText() const { return box->findChild<QLineEdit *>()->text(); }
};

} // namespace

class TestOrderShared : public QObject
{
    Q_OBJECT
private slots:
    void validator_data();
    void validator();
    void validatorTakesFullWidthTyping();
    void popup();
    void popupOpensOnlyOnAClick();
    void menuRunner();
    void priceModes_data();
    void priceModes();
    void changeStyles();
    void typedPrice();
    void keysBetweenQuotes_data();
    void keysBetweenQuotes();
    void priceProvider();
    void emptyQuoteBlanks_data();
    void emptyQuoteBlanks();
    void redrawTexts_data();
    void redrawTexts();
    void movingPrices_data();
    void movingPrices();
};

void TestOrderShared::validator_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("resolved"); // empty: refused
    QTest::addColumn<QString>("shown");    // the field's text as the validator leaves it
    QTest::newRow("exact") << "rb2405" << "rb2405" << "rb2405";
    QTest::newRow("other case") << "RB2405" << "rb2405" << "RB2405";
    QTest::newRow("blanks around") << " rb2405 " << "rb2405" << " rb2405 ";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("unknown") << "zz9999" << "" << "zz9999";
    // Two ids that differ only in case: the case decides.
    QTest::newRow("exact of two") << "Ab2405" << "Ab2405" << "Ab2405";
    QTest::newRow("a case that fits neither") << "AB2405" << "" << "AB2405";
    // An input method in full-width mode, as the price and volume boxes read it.
    QTest::newRow("full width") << "ｒｂ２４０５" << "rb2405" << "rb2405";
    QTest::newRow("full width, other case") << "ＲＢ２４０５" << "rb2405" << "RB2405";
    QTest::newRow("ideographic blank") << "\u3000ｒｂ2405" << "rb2405" << " rb2405";
    QTest::newRow("full width unknown") << "ｚｚ９９９９" << "" << "zz9999";
}

// Every text is finished input, so that Qt reports each Return and focus loss; the window takes
// the id a text names or refuses it.
void TestOrderShared::validator()
{
    QFETCH(QString, input);
    QStringList ids{QStringLiteral("ag2412"), QStringLiteral("rb2405"), QStringLiteral("Ab2405"),
                    QStringLiteral("ab2405")};
    MRVInstrumentIDValidator v(ids, nullptr);
    ids << input; // the validator keeps its own copy
    QString text = input;
    int pos = 3;
    QCOMPARE(int(v.validate(text, pos)), int(QValidator::Acceptable));
    QTEST(text, "shown");
    QCOMPARE(pos, 3);
    QTEST(v.resolve(input), "resolved");
}

// Typed into an order window's field in full-width mode, an id is taken, not refused.
void TestOrderShared::validatorTakesFullWidthTyping()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    QString current = QStringLiteral("ag2412");
    QStringList taken;
    MRVInstrumentIDValidator::installOn(edit, {QStringLiteral("ag2412"), QStringLiteral("rb2410")},
                                        {&window, [&] { return current; }, [&](const QString &id) {
                                             taken << id;
                                             current = id;
                                         }});
    QList<MRVMessageBox::Box> boxes;
    MRVMessageBox::setPresenter([&](const MRVMessageBox::Box &box) {
        boxes << box;
        return QMessageBox::Ok;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    edit->clear();
    // What an input method in full-width mode commits.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ｒｂ２４１０"));
    QApplication::sendEvent(edit, &commit);
    QCOMPARE(edit->text(), QStringLiteral("rb2410"));
    QTest::keyClick(edit, Qt::Key_Return);
    MRVMessageBox::setPresenter(nullptr);
    QCOMPARE(taken, QStringList{QStringLiteral("rb2410")});
    QCOMPARE(edit->text(), QStringLiteral("rb2410"));
    QCOMPARE(boxes.size(), 0);
}

void TestOrderShared::popup()
{
    QWidget window;
    auto *popup = new MRVVolumeInputPopup(&window);
    QVERIFY(!popup->isWindow());
    const QList<QPushButton *> buttons = popup->findChildren<QPushButton *>();
    QStringList texts;
    for (QPushButton *b : buttons)
        texts << b->text();
    QCOMPARE(texts, (QStringList{"1", "2", "3", "5", "10", "20", "50", "80", "100"}));
    window.show();
    popup->show();
    QSignalSpy selected(popup, &MRVVolumeInputPopup::volumeSelected);
    buttons.at(6)->click();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toInt(), 50);
    QVERIFY(popup->isHidden());

    // A sender that is not a preset only hides the panel.
    popup->show();
    QMetaObject::invokeMethod(popup, "volumeButtonClickedSlot", Q_ARG(bool, false));
    QVERIFY(popup->isHidden());
    QCOMPARE(selected.size(), 1);
}

// The panel of a volume box that had the focus: a Tab away hides it, and a page that is hidden and
// shown again brings it back only on a click; a press on a preset keeps it for the click.
void TestOrderShared::popupOpensOnlyOnAClick()
{
    QWidget window;
    auto *page = new QWidget(&window);
    auto *box = new QSpinBox(page);
    box->setRange(1, 1000);
    auto *other = new QLineEdit(page);
    other->move(0, 200);
    page->resize(300, 300);
    MRVVolumeInputPopup *popup = MRVVolumeInputPopup::attach(page, box, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QLineEdit *field = MRVVolumeInputPopup::editorOf(box);
    const auto click = [&] {
        box->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(field, Qt::LeftButton);
        return popup->isVisible();
    };
    QVERIFY(click());
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(other->hasFocus());
    QVERIFY(!popup->isVisible());

    QVERIFY(click());
    page->hide();
    box->setFocus(Qt::OtherFocusReason);
    page->show();
    QVERIFY(box->isVisible());
    QVERIFY(!popup->isVisible());

    // A preset takes the focus as it is pressed: the panel is still there for the click.
    QVERIFY(click());
    QPushButton *five = popup->findChildren<QPushButton *>().at(3);
    QTest::mouseClick(five, Qt::LeftButton);
    QCOMPARE(box->value(), 5);
    QVERIFY(!popup->isVisible());
}

void TestOrderShared::menuRunner()
{
    QMenu menu;
    QAction *first = menu.addAction(QStringLiteral("a"));
    QAction *second = menu.addAction(QStringLiteral("b"));
    QSignalSpy triggered(second, &QAction::triggered);
    QPoint seen;
    MRVMenuRunner::setChooser([&](QMenu *, const QPoint &at) {
        seen = at;
        return second;
    });
    QCOMPARE(MRVMenuRunner::exec(&menu, QPoint(12, 34)), second);
    QCOMPARE(seen, QPoint(12, 34));
    QCOMPARE(triggered.size(), 1);
    // A pick the menu could not offer triggers nothing.
    second->setEnabled(false);
    QCOMPARE(MRVMenuRunner::exec(&menu, QPoint()), static_cast<QAction *>(nullptr));
    QCOMPARE(triggered.size(), 1);
    QAction stranger(QStringLiteral("c"));
    MRVMenuRunner::setChooser([&](QMenu *, const QPoint &) { return &stranger; });
    QCOMPARE(MRVMenuRunner::exec(&menu, QPoint()), static_cast<QAction *>(nullptr));
    Q_UNUSED(first)
    MRVMenuRunner::setChooser({});
}

void TestOrderShared::priceModes_data()
{
    QTest::addColumn<bool>("combination");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("bid");
    QTest::addColumn<float>("ask");
    QTest::addColumn<QString>("buy");
    QTest::addColumn<QString>("sell");
    QTest::addColumn<QString>("sellOne");
    QTest::addColumn<bool>("buyHasValue");
    const float none = MRVInstrumentQuoteModel::NoPrice;
    QTest::newRow("mode 1 opponent") << false << 0 << 1 << 3500.f << 3501.f << "3501" << "3500" << "卖一  3501" << true;
    QTest::newRow("mode 0 queue") << false << 0 << 0 << 3500.f << 3501.f << "3500" << "3501" << "卖一  3501" << true;
    QTest::newRow("mode 4 over a tick") << false << 0 << 4 << 3500.f << 3501.f << "3502" << "3499" << "卖一  3501"
                                       << true;
    QTest::newRow("mode 2 limits") << false << 0 << 2 << 3500.f << 3501.f << "3800" << "3200" << "卖一  3501" << true;
    QTest::newRow("mode 3 last, two decimals") << false << 2 << 3 << 3500.f << 3501.f << "3500.00" << "3500.00"
                                               << "卖一  3501.00" << true;
    QTest::newRow("plain without ask") << false << 0 << 1 << 3500.f << none << "——" << "3500" << "卖一  ——" << false;
    QTest::newRow("plain without ask, mode 4") << false << 0 << 4 << 3500.f << none << "——" << "3499" << "卖一  ——"
                                               << false;
    QTest::newRow("combination ask 1e8") << true << 0 << 1 << -5.f << none << "0" << "-5" << "卖一  ——" << false;
    QTest::newRow("combination ask 1e8, mode 4, 2 decimals")
        << true << 2 << 4 << -5.f << none << "0.00" << "-6.00" << "卖一  ——" << false;
    // A spread built from a leg without price is none either, whichever way it came out.
    QTest::newRow("combination ask -inf") << true << 0 << 1 << -5.f << -std::numeric_limits<float>::infinity() << "0"
                                          << "-5" << "卖一  ——" << false;
    QTest::newRow("combination ask lowest float") << true << 0 << 1 << -5.f << std::numeric_limits<float>::lowest()
                                                  << "0" << "-5" << "卖一  ——" << false;
}

void TestOrderShared::priceModes()
{
    QFETCH(bool, combination);
    QFETCH(int, decimals);
    QFETCH(int, mode);
    QFETCH(float, bid);
    QFETCH(float, ask);
    Panel p;
    p.display->setProduct(product(decimals, 1), combination);
    p.display->setPriceMode(mode);
    p.display->showQuote(quote(combination ? QStringLiteral("SP rb2405&rb2410") : QStringLiteral("rb2405"), bid, ask));
    QTEST(p.buy()->text(), "buy");
    QTEST(p.sell()->text(), "sell");
    QTEST(p.labels[4]->text(), "sellOne");
    QTEST(p.display->buyPriceHasValue(), "buyHasValue");
    QCOMPARE(p.labels[7]->text(), QStringLiteral("    7"));
    QCOMPARE(p.boxText(), MRVQuotePriceDisplay::priceModeText(mode));
    QVERIFY(p.box->isEnabled());
}

void TestOrderShared::changeStyles()
{
    Panel p;
    p.display->setProduct(product(0, 1), false);
    p.display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    const MRVQuotePriceDisplay::Styles styles;
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3500, 3501));
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3500, 3502));
    QCOMPARE(p.buy()->styleSheet(), styles.buyChanged);
    QCOMPARE(p.sell()->styleSheet(), styles.sellUnchanged);
    // The market mode leaves the styles as they are.
    p.display->setPriceMode(MRVQuotePriceDisplay::Market);
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3400, 3402));
    QCOMPARE(p.buy()->text(), QStringLiteral("3800"));
    QCOMPARE(p.buy()->styleSheet(), styles.buyChanged);
}

void TestOrderShared::typedPrice()
{
    Panel p;
    p.display->setProduct(product(0, 1), false);
    p.display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3500, 3501));
    p.display->applyManualPrice(QStringLiteral("对手价"));
    QCOMPARE(p.display->priceMode(), 1);
    p.display->applyManualPrice(QStringLiteral("3500.5"));
    QCOMPARE(p.display->priceMode(), 5);
    QCOMPARE(p.buy()->text(), QStringLiteral("3500.5"));
    QCOMPARE(p.sell()->text(), QStringLiteral("3500.5"));
    // A later quote keeps the typed price and the box.
    const QString box = p.boxText();
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3600, 3601));
    QCOMPARE(p.buy()->text(), QStringLiteral("3500.5"));
    QCOMPARE(p.boxText(), box);
    QCOMPARE(p.labels[4]->text(), QStringLiteral("卖一  3601"));
}

void TestOrderShared::keysBetweenQuotes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("labels"); // the order labels after each key
    QTest::newRow("-12") << "-12" << QStringList{"——", "-1", "-12"};
    QTest::newRow(".5") << ".5" << QStringList{"——", ".5"};
    QTest::newRow("1e3") << "1e3" << QStringList{"1", "——", "——"};
    QTest::newRow("a word's beginning") << QStringLiteral("对") << QStringList{"——"};
}

// The user's first key ends the word's mode: a quote between two keys writes nothing over them, and
// the order labels show the text while it is a price and "——" otherwise.
void TestOrderShared::keysBetweenQuotes()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, labels);
    Panel p;
    p.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    p.display->setProduct(product(0, 1), true);
    p.display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    p.display->showQuote(quote(QStringLiteral("SP m2401&m2405"), -10, -9));
    QCOMPARE(p.boxText(), QStringLiteral("对手价"));
    QLineEdit *edit = p.box->findChild<QLineEdit *>();
    edit->setFocus();
    edit->selectAll();
    for (int i = 0; i < typed.size(); ++i) {
        if (typed.at(i).unicode() < 0x80) {
            QTest::keyClick(edit, typed.at(i).toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(typed.mid(i, 1));
            QApplication::sendEvent(edit, &commit);
        }
        p.display->showQuote(quote(QStringLiteral("SP m2401&m2405"), -11 - i, -10 - i));
        QCOMPARE(p.boxText(), typed.left(i + 1));
        QCOMPARE(p.display->priceMode(), int(MRVQuotePriceDisplay::Typed));
        QCOMPARE(p.buy()->text(), labels.at(i));
        QCOMPARE(p.sell()->text(), labels.at(i));
        QCOMPARE(p.display->buyPriceHasValue(), labels.at(i) != QStringLiteral("——"));
    }
    // The word of the mode it had, typed whole, is that mode again: its prices come with the next quote.
    edit->selectAll();
    QInputMethodEvent word;
    word.setCommitString(QStringLiteral("对手价"));
    QApplication::sendEvent(edit, &word);
    QCOMPARE(p.display->priceMode(), int(MRVQuotePriceDisplay::Opponent));
    QVERIFY(!p.display->buyPriceHasValue());
    QCOMPARE(p.buy()->text(), QStringLiteral("——"));
    p.display->showQuote(quote(QStringLiteral("SP m2401&m2405"), -10, -9));
    QCOMPARE(p.buy()->text(), QStringLiteral("-9"));
}

void TestOrderShared::priceProvider()
{
    Panel p;
    bool ok = true;
    QCOMPARE(p.display->getPriceByText(QStringLiteral("超价"), &ok), -1.0);
    QVERIFY(!ok);
    QCOMPARE(p.display->formatPrice(3500.7), QStringLiteral("3500.7"));
    p.display->setProduct(product(0, 1), false);
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3500, 3501, 3500));
    QCOMPARE(p.display->getPriceByText(QStringLiteral("超价"), &ok), 3500.0);
    QVERIFY(ok);
    QCOMPARE(p.display->getPriceByText(QStringLiteral("abc"), &ok), -1.0);
    QCOMPARE(p.display->formatPrice(3500.7), QStringLiteral("3500"));
    p.display->setProduct(product(2, 0.01f), false);
    QCOMPARE(p.display->formatPrice(3500.7), QStringLiteral("3500.70"));
    // The box shows the mode's word while its value follows the last price.
    QCOMPARE(p.boxText(), QStringLiteral("最新价"));
    QCOMPARE(p.box->value(), 3500.0);
}

void TestOrderShared::emptyQuoteBlanks_data()
{
    // The order windows' orders read the labels; a rule editor keeps the price it stores.
    QTest::addColumn<bool>("endsWhenBlank");
    QTest::newRow("order window") << true;
    QTest::newRow("rule editor") << false;
}

void TestOrderShared::emptyQuoteBlanks()
{
    QFETCH(bool, endsWhenBlank);
    Panel p;
    p.display->setTypedPriceEndsWhenBlank(endsWhenBlank);
    p.display->setProduct(product(0, 1), false);
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3500, 3501));
    // A typed price is a value while its labels show it, and none once they are blank.
    p.display->applyManualPrice(QStringLiteral("3500"));
    QVERIFY(p.display->buyPriceHasValue() && p.display->sellPriceHasValue());
    p.display->showQuote(MRVInstrumentQuoteModel());
    for (QLabel *l : p.labels)
        QCOMPARE(l->text(), QStringLiteral("——"));
    QVERIFY(!p.box->isEnabled());
    QVERIFY(!p.display->buyPriceHasValue() && !p.display->sellPriceHasValue());
    // The same instrument's quote again: an order window shows 对手价 in the box and its labels,
    // never a box with a price beside labels that refuse every click.
    p.display->showQuote(quote(QStringLiteral("rb2405"), 3600, 3601));
    if (endsWhenBlank) {
        QCOMPARE(p.display->priceMode(), int(MRVQuotePriceDisplay::Opponent));
        QCOMPARE(p.boxText(), QStringLiteral("对手价"));
        QCOMPARE(p.buy()->text(), QStringLiteral("3601"));
        QCOMPARE(p.sell()->text(), QStringLiteral("3600"));
        QVERIFY(p.display->buyPriceHasValue() && p.display->sellPriceHasValue());
    } else {
        QCOMPARE(p.display->priceMode(), int(MRVQuotePriceDisplay::Typed));
        QCOMPARE(p.buy()->text(), QStringLiteral("——"));
    }
}

// The best prices and volumes as the price format and QString::arg print them, whichever labels
// the window has; a label another hand wrote gets the quote's text back at the next redraw.
void TestOrderShared::redrawTexts_data()
{
    QTest::addColumn<bool>("combination");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("orderLabels");
    QTest::addColumn<bool>("padded");
    QTest::addColumn<float>("ask");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("sellOne");
    QTest::addColumn<QString>("sellOneVolume");
    const float none = MRVInstrumentQuoteModel::NoPrice;
    QTest::newRow("whole, rule editor") << false << 0 << false << false << 3901.f << 7 << "卖一  3901" << "7";
    QTest::newRow("whole, order window") << false << 0 << true << true << 3901.f << 7 << "卖一  3901" << "    7";
    QTest::newRow("half away from zero") << true << 0 << false << true << -2.5f << 12345 << "卖一  -3" << "12345";
    QTest::newRow("half up, order window") << false << 0 << true << true << 2.5f << 123456 << "卖一  3" << "123456";
    QTest::newRow("small spread is 0") << true << 0 << false << true << -0.4f << 0 << "卖一  0" << "    0";
    QTest::newRow("two decimals") << false << 2 << false << false << 3519.8f << 0 << "卖一  3519.80" << "0";
    QTest::newRow("two decimals, order window") << false << 2 << true << true << 3519.8f << 40 << "卖一  3519.80"
                                                << "   40";
    QTest::newRow("no value") << false << 0 << false << true << none << -1 << "卖一  ——" << "——";
}

void TestOrderShared::redrawTexts()
{
    QFETCH(bool, combination);
    QFETCH(int, decimals);
    QFETCH(bool, orderLabels);
    QFETCH(bool, padded);
    QFETCH(float, ask);
    QFETCH(int, volume);
    Panel p(orderLabels);
    p.display->setProduct(product(decimals, 1), combination);
    p.display->setPlainVolumesPadded(padded);
    p.display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    MRVInstrumentQuoteModel q = quote(combination ? QStringLiteral("SP rb2405&rb2410") : QStringLiteral("rb2405"),
                                      -10, ask);
    q.sell1Volume = volume;
    p.display->showQuote(q);
    QTEST(p.labels[4]->text(), "sellOne");
    QTEST(p.labels[5]->text(), "sellOneVolume");
    QFETCH(QString, sellOne);
    if (orderLabels)
        QCOMPARE(p.buy()->text(), sellOne.mid(4)); // the order window's rows all have an ask
    for (QLabel *l : p.labels)
        l->setText(QStringLiteral("x"));
    p.display->showQuote(q);
    QTEST(p.labels[4]->text(), "sellOne");
    QTEST(p.labels[5]->text(), "sellOneVolume");
    QCOMPARE(p.labels[0]->text(), MRVStringUtil::formatDouble(3800, decimals));
}

void TestOrderShared::movingPrices_data()
{
    QTest::addColumn<bool>("orderLabels");
    QTest::addColumn<int>("decimals");
    QTest::newRow("rule editor") << false << 0;
    QTest::newRow("order window") << true << 0;
    QTest::newRow("order window, one decimal") << true << 1;
}

// Pushes moving the best prices back and forth: each redraw shows its own quote, and a text read
// from a label earlier keeps what it read.
void TestOrderShared::movingPrices()
{
    QFETCH(bool, orderLabels);
    QFETCH(int, decimals);
    Panel p(orderLabels);
    p.display->setProduct(product(decimals, 1), false);
    p.display->setPriceMode(MRVQuotePriceDisplay::Opponent);
    const float asks[] = {3901, 3903, 3901, 3905, 3907, 3907, 3903};
    QStringList read;
    QStringList expected;
    for (float ask : asks) {
        MRVInstrumentQuoteModel q = quote(QStringLiteral("rb2405"), ask - 1, ask);
        q.sell1Volume = int(ask) - 3900;
        p.display->showQuote(q);
        const QString price = MRVStringUtil::formatDouble(ask, decimals);
        expected << QStringLiteral("卖一  ") + price << QString::number(int(ask) - 3900).rightJustified(5);
        read << p.labels[4]->text() << p.labels[5]->text();
        if (orderLabels) {
            expected << price;
            read << p.buy()->text();
        }
        QCOMPARE(read, expected);
    }
}

QTEST_MAIN(TestOrderShared)
#include "tst_ordershared.moc"
