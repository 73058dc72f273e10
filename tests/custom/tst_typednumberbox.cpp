// One reading of typed numbers for the trigger, volume and price boxes, typed key by key; the box
// keeps the text at Return and when the focus leaves, and the windows read the number it shows.
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvtypednumberbox.h"
#include "support/typing.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

class TestTypedNumberBox : public QObject
{
    Q_OBJECT
private slots:
    void typedKeyByKey_data();
    void typedKeyByKey();
};

// In rows where read is false the number is a filler: the test compares it only after a successful
// reading.
void TestTypedNumberBox::typedKeyByKey_data()
{
    QTest::addColumn<QString>("box"); // "trigger", "volume" or "price"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("number");
    QTest::newRow("trigger, comma") << "trigger" << "960,5" << "960.5" << true << 960.5;
    QTest::newRow("trigger, full width") << "trigger" << QStringLiteral("９６０．５") << "960.5" << true << 960.5;
    // The comma is taken as a decimal point, not as a thousands separator, so this reads as one.
    QTest::newRow("trigger, thousand with a comma") << "trigger" << "1,000" << "1.000" << true << 1.0;
    QTest::newRow("trigger, below zero") << "trigger" << "-20" << "-20" << true << -20.0;
    QTest::newRow("trigger, point first") << "trigger" << ".5" << ".5" << true << 0.5;
    // The text stays as typed, but an exponent is not read as 1000.
    QTest::newRow("trigger, exponent") << "trigger" << "1e3" << "1e3" << false << 0.0;
    QTest::newRow("trigger, minus alone") << "trigger" << "-" << "-" << false << 0.0;
    QTest::newRow("volume") << "volume" << "12" << "12" << true << 12.0;
    QTest::newRow("volume, full width") << "volume" << QStringLiteral("１２") << "12" << true << 12.0;
    // The comma becomes a point here as well, and a volume with a decimal point is refused, even
    // with zeros behind it.
    QTest::newRow("volume, comma") << "volume" << "1,000" << "1.000" << false << 0.0;
    QTest::newRow("volume, exponent") << "volume" << "1e3" << "1e3" << false << 0.0;
    // The box's range ends at 10000. The text is kept and refused, not cut down to the limit.
    QTest::newRow("volume, above the range") << "volume" << "20000" << "20000" << false << 0.0;
    QTest::newRow("volume, below zero") << "volume" << "-2" << "-2" << false << 0.0;
    QTest::newRow("price, exponent") << "price" << "1e3" << "1e3" << false << 0.0;
    // The price box is set to no decimals, yet the typed half is kept and read.
    QTest::newRow("price, off the decimals") << "price" << "3910.5" << "3910.5" << true << 3910.5;
    QTest::newRow("price, comma") << "price" << "3910,5" << "3910.5" << true << 3910.5;
}

void TestTypedNumberBox::typedKeyByKey()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, read);
    QFETCH(double, number);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The boxes start without a parent; adding them to the layout below hands them to the window,
    // which deletes them.
    auto *trigger = new QDoubleSpinBox;
    auto *volume = new QSpinBox;
    auto *price = new MRVDoubleSpinBoxPriceEx;
    auto *other = new QLineEdit;
    for (QWidget *w : {static_cast<QWidget *>(trigger), static_cast<QWidget *>(volume),
                       static_cast<QWidget *>(price), static_cast<QWidget *>(other)})
        layout->addWidget(w);
    // The instrument's grid: no decimals, as on rb or m.
    trigger->setDecimals(0);
    trigger->setRange(-1000000, 1000000);
    // Differs from every expected number, so a reading that fell back to the box's old value would
    // fail.
    trigger->setValue(3900);
    volume->setRange(1, 10000);
    volume->setValue(1);
    price->setDecimals(0);
    price->setRange(-1000000, 1000000);
    // The price box needs no install: it has its own typedNumber.
    MRVTypedNumberBox::install(trigger, MRVTypedNumberBox::Price);
    // The spy takes the object that install returns and must exist before the typing, or it would
    // miss the edits.
    QSignalSpy edits(MRVTypedNumberBox::install(volume, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractSpinBox *typedInto = box == QLatin1String("trigger") ? static_cast<QAbstractSpinBox *>(trigger)
                                  : box == QLatin1String("volume") ? static_cast<QAbstractSpinBox *>(volume)
                                                                   : price;
    QLineEdit *edit = typedInto->findChild<QLineEdit *>();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // The typed text has to replace the starting value, not be added to it.
    edit->selectAll();
    typeAsAUser(edit, typed);
    // Brings the three ways of reading to one form. The volume reader has no success flag; zero or
    // less counts as not read, which is unambiguous because the range starts at 1.
    const auto reading = [&](double *value) {
        if (box == QLatin1String("trigger"))
            return MRVTypedNumberBox::price(trigger, value);
        if (box == QLatin1String("price"))
            return price->typedNumber(value);
        *value = MRVTypedNumberBox::volume(volume);
        return *value > 0;
    };
    // Neither Return nor the focus leaving writes the box's value over the text.
    for (const QString when : {"typed", "after Return", "after the focus left"}) {
        if (when == QLatin1String("after Return")) {
            QTest::keyClick(typedInto, Qt::Key_Return);
        } else if (when == QLatin1String("after the focus left")) {
            // The plain line edit exists to take the focus away from the box under test.
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
        }
        QVERIFY2(edit->text() == shown, qPrintable(when + QLatin1String(": ") + edit->text()));
        // Reset on each pass, so a number left from the pass before cannot satisfy the comparison.
        double value = 0;
        QVERIFY2(reading(&value) == read, qPrintable(when));
        if (read)
            QCOMPARE(value, number);
    }
    // Only the volume box has a spy, so the other rows have no edits to check.
    if (box == QLatin1String("volume"))
        QVERIFY(!edits.isEmpty());
}

QTEST_MAIN(TestTypedNumberBox)
#include "tst_typednumberbox.moc"
