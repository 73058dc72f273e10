// The scrolling label: which texts run, how the timer is kept, and the steps.
#include "custom/mrvscrolllabel.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>
#include <QtTest>
#include <memory>

namespace {

// Counts the label's timers and can fire its scroll timer by hand.
class Label : public MRVScrollLabel
{
public:
    using MRVScrollLabel::MRVScrollLabel;
    // The timers the event dispatcher runs for the label.
    QList<QAbstractEventDispatcher::TimerInfo> timers() const
    {
        return QAbstractEventDispatcher::instance()->registeredTimers(const_cast<Label *>(this));
    }
    void tick()
    {
        QTimerEvent e(timerId());
        timerEvent(&e);
    }
};

// A label of 120 by 20 pixels on screen.
std::unique_ptr<Label> shownLabel()
{
    auto label = std::make_unique<Label>();
    label->resize(120, 20);
    label->show();
    if (!QTest::qWaitForWindowExposed(label.get()))
        return nullptr;
    return label;
}

const QString longText = QStringLiteral("账户提示：今日共有十二个账户登录成功，其中三个账户的风控规则已触发，请及时处理。");

} // namespace

class TestScrollLabel : public QObject
{
    Q_OBJECT
private slots:
    void whichTextsRun();
    void stopsAndKeepsStill();
    void stepsAndSpeed();
    void neverTwoTimers();
    void pixmapStopsTheScroll();
};

void TestScrollLabel::whichTextsRun()
{
    const std::unique_ptr<Label> shown = shownLabel();
    QVERIFY(shown);
    Label &label = *shown;
    label.setText(QStringLiteral("短"));
    QVERIFY(!label.isRunning());
    QVERIFY(!label.isScrolling());
    label.setText(QString());
    QVERIFY(!label.isRunning());
    // Rich text stands still however long it is.
    label.setText(QStringLiteral("<b>") + longText + QStringLiteral("</b>"));
    QVERIFY(!label.isRunning());
    label.setText(longText);
    QVERIFY(label.isRunning());
    QCOMPARE(label.text(), longText);
}

void TestScrollLabel::stopsAndKeepsStill()
{
    const std::unique_ptr<Label> shown = shownLabel();
    QVERIFY(shown);
    Label &label = *shown;
    label.setText(longText);
    QVERIFY(label.isRunning());
    // A shorter text that fits stops the timer.
    label.setText(QStringLiteral("短"));
    QVERIFY(!label.isRunning());
    // A fitting text stays still when the label is made narrower, until the next setText.
    label.setText(QStringLiteral("一二三四五"));
    QVERIFY(!label.isRunning());
    label.resize(10, 20);
    QVERIFY(!label.isRunning());
    label.setspeed();
    QVERIFY(!label.isRunning());
    label.setText(QStringLiteral("一二三四五"));
    QVERIFY(label.isRunning());
    // A resize of a running label sends the text back to its start.
    label.resize(120, 20);
    label.setText(longText);
    label.tick();
    label.tick();
    QCOMPARE(label.offset(), 20);
    label.resize(140, 20);
    QVERIFY(label.isRunning());
    QCOMPARE(label.offset(), 0);
}

void TestScrollLabel::stepsAndSpeed()
{
    const std::unique_ptr<Label> shown = shownLabel();
    QVERIFY(shown);
    Label &label = *shown;
    label.setText(longText);
    QCOMPARE(label.interval(), 200);
    QCOMPARE(label.step(), 10);
    QCOMPARE(label.timers().size(), 1);
    QCOMPARE(label.timers().first().interval, 200);
    QCOMPARE(label.timers().first().timerType, Qt::CoarseTimer);
    label.tick();
    QCOMPARE(label.offset(), 10);
    // The running timer moves it by itself.
    QTRY_VERIFY(label.offset() >= 30);
    label.setspeed();
    QCOMPARE(label.interval(), 300);
    QCOMPARE(label.step(), 10);
    QCOMPARE(label.offset(), 0);
    QCOMPARE(label.timers().first().interval, 300);
    label.setspeed(4);
    QCOMPARE(label.interval(), 300);
    label.setspeed(4, 50);
    label.tick();
    QCOMPARE(label.offset(), 4);
    // Near the end of the text it starts again one pixel inside the right edge.
    const int textWidth = QFontMetrics(label.font()).horizontalAdvance(longText);
    const int spacer = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral(" "));
    label.setspeed(textWidth + spacer - 20, 100000);
    label.tick();
    QCOMPARE(label.offset(), textWidth + spacer - 20);
    label.tick();
    QCOMPARE(label.offset(), 1 - label.width());
    // A hidden label keeps its offset.
    label.hide();
    label.tick();
    QCOMPARE(label.offset(), 1 - label.width());
    // The running text paints itself.
    label.show();
    QVERIFY(!label.grab().toImage().isNull());
}

void TestScrollLabel::neverTwoTimers()
{
    const std::unique_ptr<Label> shown = shownLabel();
    QVERIFY(shown);
    Label &label = *shown;
    QVERIFY(label.timers().isEmpty());
    for (int i = 0; i < 10; ++i) {
        label.setText(longText);
        label.resize(100 + i, 20);
        QCOMPARE(label.timers().size(), 1);
    }
    label.setspeed(3, 40);
    QCOMPARE(label.timers().size(), 1);
    QCOMPARE(label.timers().first().timerId, label.timerId());
    QCOMPARE(label.timers().first().interval, 40);
    label.setText(QStringLiteral("短"));
    QVERIFY(label.timers().isEmpty());
}

void TestScrollLabel::pixmapStopsTheScroll()
{
    const std::unique_ptr<Label> shown = shownLabel();
    QVERIFY(shown);
    Label &label = *shown;
    label.setText(longText);
    QVERIFY(label.isRunning());
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::red);
    label.setPixmap(pixmap);
    QVERIFY(!label.isRunning());
    QVERIFY(!label.isScrolling());
}

QTEST_MAIN(TestScrollLabel)
#include "tst_scrolllabel.moc"
