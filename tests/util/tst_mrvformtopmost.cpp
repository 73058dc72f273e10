/*
 * Checks which window of a pair keeps the stay-on-top flag after each of three stacking functions
 * runs. Each table row supplies a function pointer, a mode and a switch; the stacking test applies
 * them to two visible windows and compares both flags. A separate test passes null windows.
 */
#include "util/mrvformtopmost.h"

#include <QWidget>
#include <QtTest>

using Stacking = void (*)(QWidget *, QWidget *, int, bool);
// Makes the function pointer type known to the metatype system, through which addColumn and QFETCH
// pass it.
Q_DECLARE_METATYPE(Stacking)

class TestFormTopMost : public QObject
{
    Q_OBJECT
private slots:
    void stacking_data();
    void stacking();
    void nullWindowsAreSkipped();
};

void TestFormTopMost::stacking_data()
{
    QTest::addColumn<Stacking>("operation");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("stayOnTop");
    QTest::addColumn<bool>("firstOnTop");
    QTest::addColumn<bool>("secondOnTop");
    // Both windows start on top, so every release shows.
    QTest::newRow("mode 0: first on top") << &setOrderFormTopMost << 0 << true << true << false;
    QTest::newRow("mode 1: second on top") << &setOrderFormTopMost << 1 << true << false << true;
    QTest::newRow("mode 2: unchanged") << &setOrderFormTopMost << 2 << true << true << true;
    QTest::newRow("released") << &setOrderFormTopMost << 0 << false << false << false;
    QTest::newRow("condition form") << &setConditionFormTopMost << 0 << true << true << false;
    QTest::newRow("form pair") << &setFormPairTopMost << 1 << true << false << true;
}

void TestFormTopMost::stacking()
{
    QFETCH(Stacking, operation);
    QFETCH(int, mode);
    QFETCH(bool, stayOnTop);
    QFETCH(bool, firstOnTop);
    QFETCH(bool, secondOnTop);
    QWidget first, second;
    first.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    second.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing window flags hides a shown widget, so showing both first lets the visibility checks
    // below catch an operation that fails to show them again.
    first.show();
    second.show();
    operation(&first, &second, mode, stayOnTop);
    QCOMPARE(first.windowFlags().testFlag(Qt::WindowStaysOnTopHint), firstOnTop);
    QCOMPARE(second.windowFlags().testFlag(Qt::WindowStaysOnTopHint), secondOnTop);
    QVERIFY(first.isVisible());
    QVERIFY(second.isVisible());
}

void TestFormTopMost::nullWindowsAreSkipped()
{
    QWidget first;
    setOrderFormTopMost(&first, nullptr, 0, true);
    QVERIFY(first.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // With no window to inspect, this passes simply by returning without a crash.
    setOrderFormTopMost(nullptr, nullptr, 1, false);
}

QTEST_MAIN(TestFormTopMost)
#include "tst_mrvformtopmost.moc"
