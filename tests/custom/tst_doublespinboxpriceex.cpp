// The price spin box: what it accepts, and its conversions with and without a price provider.
#include "custom/ispinboxpriceprovider.h"
#include "custom/mrvdoublespinboxpriceex.h"

#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Gives "最新价" the price 3456.5 and knows no other word; shows prices with one decimal.
struct Provider : ISpinBoxPriceProvider
{
    // Keeps each text passed to getPriceByText() in call order, so a test can tell which texts the
    // box handed on and which it resolved itself.
    QStringList asked;
    // Writes through `ok` without a null check, so the caller must pass a valid pointer. An
    // unknown word gives false and 0, and that 0 must not be taken for a price.
    double getPriceByText(const QString &text, bool *ok) override
    {
        asked << text;
        *ok = text == QStringLiteral("最新价");
        return *ok ? 3456.5 : 0;
    }
    QString formatPrice(double value) override { return QString::number(value, 'f', 1); }
};

} // namespace

// Lets the validator state travel through QVariant, which addColumn() and QFETCH rely on.
Q_DECLARE_METATYPE(QValidator::State)

class TestDoubleSpinBoxPriceEx : public QObject
{
    Q_OBJECT
private slots:
    void validate_data();
    void validate();
    void conversionsWithoutProvider();
    void conversionsWithProvider();
    void typedNumbersKeepSignAndPoint_data();
    void typedNumbersKeepSignAndPoint();
    void emptiedBoxHoldsNoOldValue_data();
    void emptiedBoxHoldsNoOldValue();
};

// No row expects Invalid: input that is not a word or a plain number is Intermediate, so the line
// edit keeps it.
void TestDoubleSpinBoxPriceEx::validate_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QValidator::State>("state");
    const auto acceptable = QValidator::Acceptable, intermediate = QValidator::Intermediate;
    QTest::newRow("first character") << "市" << intermediate;
    QTest::newRow("first character of 超价") << "超" << intermediate;
    QTest::newRow("beginning of 最新价") << "最新" << intermediate;
    QTest::newRow("empty") << "" << intermediate;
    QTest::newRow("word") << "市价" << acceptable;
    QTest::newRow("every word") << "排队价" << acceptable;
    QTest::newRow("number with blanks") << " 12.5 " << acceptable;
    // Only the form of the number counts here; its size and its count of decimals must not make it
    // unacceptable.
    QTest::newRow("outside the range and decimals") << "123456789.123456" << acceptable;
    QTest::newRow("negative") << "-3" << acceptable;
    QTest::newRow("minus alone") << "-" << intermediate;
    QTest::newRow("point alone") << "." << intermediate;
    QTest::newRow("minus and point") << "-." << intermediate;
    // No price, but kept as typed: a key dropped would join the digits around it.
    QTest::newRow("word and more") << "市价x" << intermediate;
    QTest::newRow("letters") << "abc" << intermediate;
    QTest::newRow("second point") << "12.5." << intermediate;
    QTest::newRow("minus inside") << "12-" << intermediate;
    QTest::newRow("exponent") << "1e3" << intermediate;
    QTest::newRow("nan") << "nan" << intermediate;
    QTest::newRow("inf") << "inf" << intermediate;
    QTest::newRow("-inf") << "-inf" << intermediate;
}

void TestDoubleSpinBoxPriceEx::validate()
{
    QFETCH(QString, input);
    QFETCH(QValidator::State, state);
    MRVDoubleSpinBoxPriceEx box;
    QString text = input;
    int pos = 0;
    QCOMPARE(box.validate(text, pos), state);
    // validate() takes its text by reference and could rewrite it; even the blanks around " 12.5 "
    // must survive.
    QCOMPARE(text, input);
}

// -1 is the result for text that yields no price, and without a provider a value has no text form
// at all.
void TestDoubleSpinBoxPriceEx::conversionsWithoutProvider()
{
    MRVDoubleSpinBoxPriceEx box;
    QCOMPARE(box.provider(), nullptr);
    QCOMPARE(box.valueFromText(QStringLiteral("最新价")), -1.0);
    QCOMPARE(box.valueFromText(QStringLiteral(" 12.5 ")), 12.5);
    QCOMPARE(box.textFromValue(12.5), QString());
    // Typed "nan" never becomes a price.
    QCOMPARE(box.valueFromText(QStringLiteral("nan")), -1.0);
}

void TestDoubleSpinBoxPriceEx::conversionsWithProvider()
{
    // Declared before the box, which is given its address, so it is destroyed after the box.
    Provider provider;
    MRVDoubleSpinBoxPriceEx box;
    // QDoubleSpinBox ends at 99.99 by default, which would clamp 3456.5.
    box.setRange(0, 100000);
    box.setPriceProvider(&provider);
    QCOMPARE(box.valueFromText(QStringLiteral("最新价")), 3456.5);
    // The provider refuses this word with ok false and 0, yet the box answers -1, which lies below
    // the minimum of 0: valueFromText() does not clamp.
    QCOMPARE(box.valueFromText(QStringLiteral("对手价")), -1.0);
    QCOMPARE(provider.asked, QStringList({"最新价", "对手价"}));
    // A number never reaches the provider.
    QCOMPARE(box.valueFromText(QStringLiteral("12")), 12.0);
    QCOMPARE(provider.asked.size(), 2);
    QCOMPARE(box.textFromValue(3456.5), QStringLiteral("3456.5"));
    // Typing a word into the box gives the provider's price, shown as the provider writes it.
    box.findChild<QLineEdit *>()->setText(QStringLiteral("最新价"));
    // Reads the line edit at once: the word becomes 3456.5, and formatPrice() writes it back with
    // one decimal.
    box.interpretText();
    QCOMPARE(box.value(), 3456.5);
    QCOMPARE(box.text(), QStringLiteral("3456.5"));
}

void TestDoubleSpinBoxPriceEx::typedNumbersKeepSignAndPoint_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("inputMethod"); // committed by an input method, one character at a time
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::newRow("negative") << "-5" << false << "-5" << -5.0;
    QTest::newRow("negative fraction") << "-0.5" << false << "-0.5" << -0.5;
    // The text stays as typed, without a zero put in front, while the value is still 0.5.
    QTest::newRow("leading point") << ".5" << false << ".5" << 0.5;
    QTest::newRow("negative with point") << "-12.4" << false << "-12.4" << -12.4;
    QTest::newRow("negative leading point") << "-.5" << false << "-.5" << -0.5;
    // The comma has to become a point as it is typed; if it were dropped, the box would read
    // 35005.
    QTest::newRow("comma for the point") << "3500,5" << false << "3500.5" << 3500.5;
    QTest::newRow("full width") << QStringLiteral("３５００．５") << true << "3500.5" << 3500.5;
    QTest::newRow("full width minus and ideographic point")
        << QStringLiteral("－１２。４") << true << "-12.4" << -12.4;
}

// Typed as a user types: every prefix of a number stays in the box, and the box reads the number
// the user sees.
void TestDoubleSpinBoxPriceEx::typedNumbersKeepSignAndPoint()
{
    QFETCH(QString, typed);
    QFETCH(bool, inputMethod);
    QFETCH(QString, shown);
    QFETCH(double, value);
    Provider provider;
    MRVDoubleSpinBoxPriceEx box;
    box.setRange(-1000000, 1000000);
    // The box rounds its value to this many decimals; the values in the rows have at most one, so
    // they compare exactly.
    box.setDecimals(1);
    box.setPriceProvider(&provider);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLineEdit *edit = box.findChild<QLineEdit *>();
    edit->setFocus();
    edit->clear();
    QStringList texts;
    // Connected after clear(), so the list holds just the changes made by typing.
    connect(&box, &QDoubleSpinBox::textChanged, this, [&texts](const QString &t) { texts << t; });
    // One character at a time, so each prefix passes validation: "-0.5" arrives as "-", "-0",
    // "-0." and "-0.5". Were "-" refused, the box would end up with 0.5.
    for (const QChar c : typed) {
        if (inputMethod) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(edit, &commit);
        } else {
            QTest::keyClicks(edit, QString(c));
        }
    }
    QCOMPARE(edit->text(), shown);
    QCOMPARE(texts.last(), shown);
    // Read without interpretText(), so the value must have followed the typing by itself.
    QCOMPARE(box.value(), value);
}

void TestDoubleSpinBoxPriceEx::emptiedBoxHoldsNoOldValue_data()
{
    QTest::addColumn<bool>("wheel");
    QTest::newRow("Up key") << false;
    QTest::newRow("wheel step") << true;
}

// The grid of another instrument empties the box: a step on the empty box never brings back the
// previous instrument's price.
void TestDoubleSpinBoxPriceEx::emptiedBoxHoldsNoOldValue()
{
    QFETCH(bool, wheel);
    Provider provider;
    MRVDoubleSpinBoxPriceEx box;
    box.setRange(-1000000, 1000000);
    box.setPriceProvider(&provider);
    box.show();
    QLineEdit *edit = box.findChild<QLineEdit *>();
    // Gives the box a real old price first; otherwise the checks after the steps would prove
    // nothing.
    edit->setText(QStringLiteral("最新价"));
    box.interpretText();
    QCOMPARE(box.value(), 3456.5);
    MRVDoubleSpinBoxPriceEx::setPriceGrid(&box, 1, 0.2);
    QCOMPARE(edit->text(), QString());
    // The first step starts from the empty text, the second from whatever the first one left.
    for (int step = 0; step < 2; ++step) {
        if (wheel) {
            // An angle delta of 120 is one ordinary wheel notch upwards.
            QWheelEvent up(QPointF(5, 5), QPointF(box.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&box, &up);
        } else {
            QTest::keyClick(&box, Qt::Key_Up);
        }
        // Comparing the beginning also catches an old price that was stepped on, such as 3456.7.
        QVERIFY2(!edit->text().startsWith(QStringLiteral("3456")), qPrintable(edit->text()));
        // The value is checked apart from the text, since an empty box could still hold 3456.5
        // inside.
        QVERIFY2(box.value() < 1, qPrintable(QString::number(box.value())));
    }
}

QTEST_MAIN(TestDoubleSpinBoxPriceEx)
#include "tst_doublespinboxpriceex.moc"
