// Windows as the program shows them, with the fit installed: each opens within the screen's
// available area, and what its layout needs beyond the area is scrolled to, not cut off.
#include "custom/mrvscreenfit.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

class TestScreenFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void shownWindowsOpenWithinTheScreen_data();
    void shownWindowsOpenWithinTheScreen();
};

// Runs once before the first row; the fit has to be in place before a window is shown, and it
// stays for all rows.
void TestScreenFit::initTestCase()
{
    MRVScreenFit::install();
}

void TestScreenFit::shownWindowsOpenWithinTheScreen_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QSize>("laidOut");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<bool>("scrolled");
    // The offscreen screen is 800 x 600.
    QTest::newRow("window taller and wider than the screen") << false << QSize(1500, 1200) << QSize() << true;
    QTest::newRow("dialog taller than the screen") << true << QSize(300, 1100) << QSize() << true;
    // The minimum exceeds 800 x 600 both ways while the body needs only 300 x 200, so the window
    // must open below its own minimum and without a scroll area.
    QTest::newRow("minimum above the screen, contents that fit") << false << QSize(300, 200) << QSize(980, 680) << false;
    QTest::newRow("dialog that fits") << true << QSize(300, 200) << QSize() << false;
}

void TestScreenFit::shownWindowsOpenWithinTheScreen()
{
    QFETCH(bool, dialog);
    QFETCH(QSize, laidOut);
    QFETCH(QSize, minimum);
    QFETCH(bool, scrolled);
    QWidget parent;
    // The parent is declared first and so destroyed last: the dialog is deleted here and leaves
    // its parent's child list. The other way round it would be deleted twice.
    std::unique_ptr<QWidget> window(dialog ? new QDialog(&parent) : new QWidget);
    auto *grid = new QGridLayout(window.get());
    auto *body = new QWidget;
    // A minimum size, not a resize, because the layout has to honour it; this is what pushes the
    // window past the screen.
    body->setMinimumSize(laidOut);
    grid->addWidget(body, 0, 0);
    auto *ok = new QPushButton(QStringLiteral("确定"));
    grid->addWidget(ok, 1, 0);
    // A default QSize is -1 x -1 and not valid, which marks the rows that set no minimum.
    if (minimum.isValid())
        window->setMinimumSize(minimum);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The outer rectangle, frame included. With margins of 1 left, right and below and 30 above,
    // an area of 800 x 600 would leave the window itself at most 798 x 569.
    const QRect outline(window->frameGeometry().topLeft(), window->size().grownBy(MRVScreenFit::frameOf(window.get())));
    QVERIFY2(available.contains(outline), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                         .arg(window->width())
                                                         .arg(window->height())
                                                         .arg(window->x())
                                                         .arg(window->y())));
    auto *scroll = window->findChild<QScrollArea *>();
    QCOMPARE(scroll != nullptr, scrolled);
    QVERIFY(ok->isVisible());
    // Contents moved into a scroll area must still belong to this window; mapTo() below also needs
    // it as an ancestor of the button.
    QCOMPARE(ok->window(), window.get());
    if (scroll) {
        // The button the layout put below the body is one scroll away.
        scroll->ensureWidgetVisible(ok, 0, 0);
        const QPoint middle = ok->mapTo(window.get(), ok->rect().center());
        QVERIFY(window->rect().contains(middle));
        // childAt() finds the visible child at that point, so the button is neither covered nor
        // clipped there.
        QCOMPARE(window->childAt(middle), ok);
        // The body keeps its full size: scrolled, not squeezed.
        QVERIFY(body->width() >= laidOut.width() && body->height() >= laidOut.height());
    } else {
        // geometry() is in the parent's coordinates, and without a scroll area the parent is the
        // window itself.
        QVERIFY(window->rect().contains(ok->geometry()));
    }
}

QTEST_MAIN(TestScreenFit)
#include "tst_mrvscreenfit.moc"
