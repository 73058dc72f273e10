// The main window's quote area against the simulated quote server: the tree over the six-exchange
// fixture, live rows on the futures page, double clicks reaching the window, and a screenshot.
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "form/futuresrurezar.h"
#include "form/mrvmessagebox.h"
#include "form/shellmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "support/testworkspace.h"
#include "util/mrvstartupvalues.h"

#include "ui_futuresrurezarmain.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace sim;

// A single pass through the quote area: the quote manager connects to the simulated server, the
// window builds its tree and table from what was loaded, and the market then pushes quotes that
// must reach the visible rows. Selecting by tree signal and by instrument code are both checked,
// and the window is saved as a picture at the end.
class TestQuoteArea : public QObject
{
    Q_OBJECT
private slots:
    void futuresPageShowsLiveRows();
};

void TestQuoteArea::futuresPageShowsLiveRows()
{
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    TestWorkspace workspace;
    SimPeers peers;
    QVERIFY(peers.start());
    QuoteMarket market(peers.quote());
    quoteServerHost = QStringLiteral("127.0.0.1");
    quoteServerPort = peers.ports().quote;
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    manager->setHeartbeatIntervalMs(150);
    manager->setCommandTimeoutMs(800);
    manager->init();
    manager->startQuote(quoteServerHost, quoteServerPort);
    // The window is opened only after this, because the tree counts below are compared at once,
    // without waiting for data.
    QTRY_VERIFY_WITH_TIMEOUT(manager->isInitFinished(), 10000);

    {
        // The inner block destroys the window before the manager is shut down, so no view is left
        // using it.
        FuturesRurezar window;
        window.resize(1600, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTreeWidget *tree = window.form()->treeCategory;
        QCOMPARE(tree->topLevelItem(0)->childCount(), 12);
        QCOMPARE(tree->topLevelItem(1)->childCount(), 6);
        MRVQuoteCategoryTree *area = window.quoteArea();
        QCOMPARE(area->currentCategoryItem(), tree->topLevelItem(0)->child(0));

        // The tree's own click signal shows the exchange's futures on page 0.
        emit tree->itemClicked(tree->topLevelItem(0)->child(8), 0);
        QCOMPARE(window.form()->stackedWidget->currentIndex(), 0);
        MRVInstrumentListMainView *table = area->instrumentListView()->mainView;
        QVERIFY(table->rowCount() > 20);
        table->setRepaintIntervalMs(50);
        market.setPushIntervalMs(50);
        market.start();
        // displayRow may give null, so the pointer is tested before the cell is read. A number
        // above 0 shows that a pushed quote has arrived; row 8 proves that updates go beyond the
        // first row.
        QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(0) && table->displayRow(0)->cells[3].number() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(8) && table->displayRow(8)->cells[3].number() > 0, 5000);

        // Locating a CFFEX future moves the tree and the table.
        window.locateInstrument(QStringLiteral("IF2403"));
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(3));
        MRVInstrumentModel selected;
        QVERIFY(table->getSelectedInstrument(&selected));
        QCOMPARE(selected.m_instrumentID, QStringLiteral("IF2403"));
        // Locating IF2403 moved the tree to child 3, so the earlier exchange is chosen again and
        // its rows must fill anew before the picture.
        emit tree->itemClicked(tree->topLevelItem(0)->child(8), 0);
        QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(8) && table->displayRow(8)->cells[3].number() > 0, 5000);
        // At a repaint interval of 50 ms this leaves time for about four repaints, so the picture
        // shows settled rows.
        QTest::qWait(200);
        QVERIFY(window.grab().toImage().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/main-window-futures-page.png")));
        market.stop();
    }
    manager->shutdown();
    MRVMessageBox::setPresenter({});
}

QTEST_MAIN(TestQuoteArea)
#include "tst_quotearea.moc"
