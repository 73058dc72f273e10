/*
 * Tests the loading indicator's window set-up and the geometry of its ring of 20 dots, which
 * shrink from the first to the last. The geometry is read from the widget after it has been
 * exposed, then checked against hand-computed values and, in one test, against grabbed pixels. One
 * helper function creates a configured dialog; the other tests build the widget directly to see
 * its defaults.
 */
#include "custom/loadingwidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class TestLoadingWidget : public QObject
{
    Q_OBJECT
private slots:
    void showLoadingSetsUpADialog();
    void dotsLieOnTheRing();
    void paintsTheDotsInItsColour();
    void defaults();
};

void TestLoadingWidget::showLoadingSetsUpADialog()
{
    QWidget parent;
    LoadingWidget *loading = showLoading(&parent, 100, 100, 8, 2);
    QCOMPARE(loading->parentWidget(), &parent);
    QVERIFY(loading->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(loading->windowType(), Qt::Dialog);
    QCOMPARE(loading->windowModality(), Qt::ApplicationModal);
    QCOMPARE(loading->minimumSize(), QSize(100, 100));
    QCOMPARE(loading->maximumSize(), QSize(100, 100));
    // The helper leaves showing to its caller, though the animation is already running.
    QVERIFY(!loading->isVisible());
    QVERIFY(loading->isAnimating());
    QCOMPARE(loading->interval(), 50);
    delete loading;
}

void TestLoadingWidget::dotsLieOnTheRing()
{
    // Without a parent nothing else deletes the widget, so the test owns it.
    std::unique_ptr<LoadingWidget> loading(showLoading(nullptr, 100, 100, 8, 2));
    loading->show();
    QVERIFY(QTest::qWaitForWindowExposed(loading.get()));
    QCOMPARE(loading->centres().size(), 20);
    // Half the side less the largest dot's radius less one: 50 - 4 - 1 = 45.
    QCOMPARE(loading->ringRadius(), 45.0f);
    for (const QPointF &centre : loading->centres())
        QVERIFY(qAbs(std::hypot(centre.x() - 50, centre.y() - 50) - 45.0) < 1e-3); // single precision
    // Radii are half the diameters passed in, 8 and 2.
    QCOMPARE(loading->radii().first(), 4.0f);
    QCOMPARE(loading->radii().last(), 1.0f);
    // Dot 0 at three o'clock, dot 5 a quarter turn clockwise on the screen (six o'clock).
    QVERIFY(qAbs(loading->centres().at(0).x() - 95.0) < 1e-3);
    QVERIFY(qAbs(loading->centres().at(0).y() - 50.0) < 1e-3);
    // Twenty dots are 18 degrees apart, so dot 5 stands at 90 degrees; y grows downwards, which
    // puts it at the bottom.
    QVERIFY(qAbs(loading->centres().at(5).x() - 50.0) < 1e-4);
    QVERIFY(qAbs(loading->centres().at(5).y() - 95.0) < 1e-3);
    for (int i = 1; i < 20; ++i)
        QVERIFY(loading->radii().at(i) < loading->radii().at(i - 1));
}

void TestLoadingWidget::paintsTheDotsInItsColour()
{
    LoadingWidget loading;
    loading.resize(100, 100);
    loading.setMaxDotDiameter(8);
    loading.setMinDotDiameter(2);
    loading.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loading));
    const QImage image = loading.grab().toImage();
    const QColor ring(49, 177, 190);
    // These are the centres of dots 0 and 5 from the geometry above, so the pixels lie inside the
    // dots and not on a blended edge.
    QCOMPARE(image.pixelColor(95, 50), ring);  // largest dot
    QCOMPARE(image.pixelColor(50, 95), ring);  // a smaller one
    QVERIFY(image.pixelColor(50, 50) != ring); // the middle stays empty
}

void TestLoadingWidget::defaults()
{
    LoadingWidget loading;
    QCOMPARE(loading.color(), QColor(49, 177, 190));
    QVERIFY(!loading.isAnimating());
    loading.resize(200, 120);
    loading.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loading));
    // Smaller side 120, largest dot 30: ring radius 60 - 15 - 1.
    QCOMPARE(loading.ringRadius(), 44.0f);
    QCOMPARE(loading.radii().first(), 15.0f);
    QCOMPARE(loading.radii().last(), 2.5f);
}

QTEST_MAIN(TestLoadingWidget)
#include "tst_loadingwidget.moc"
