/*
 * Turns stay-on-top on and off for a shown window and on for a hidden one, checking that
 * visibility survives.
 */
#include "platform/windowstacking.h"

#include <QWidget>
#include <QtTest>

class TestWindowStacking : public QObject
{
    Q_OBJECT
private slots:
    void stayOnTopKeepsVisibility();
};

void TestWindowStacking::stayOnTopKeepsVisibility()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowStacking::setStayOnTop(&window, true);
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // QWidget hides a shown window when its flags change, so a bare flag change would fail here.
    QVERIFY(window.isVisible());
    WindowStacking::setStayOnTop(&window, false);
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());

    QWidget hidden;
    WindowStacking::setStayOnTop(&hidden, true);
    QVERIFY(!hidden.isVisible());
    // Passes by returning without a crash.
    WindowStacking::setStayOnTop(nullptr, true);
}

// Widgets need the QApplication this creates.
QTEST_MAIN(TestWindowStacking)
#include "tst_windowstacking.moc"
