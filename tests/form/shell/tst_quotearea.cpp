// The main window's quote area against the simulated quote server: the tree over the six-exchange
// fixture, live rows on the futures and the option page, locating an option, double clicks reaching
// the window and the order panel, the running account hint, and screenshots.
#include "custom/mrvscrolllabel.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "form/shell/shellmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"

#include "ui_futuresrurezarmain.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace sim;

class TestQuoteArea : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void futuresPageShowsLiveRows();
};

void TestQuoteArea::initTestCase()
{
    // The quote side logs every subscription; keep the console to what a failure needs.
    el::Configurations quiet = *el::Loggers::getLogger("default")->configurations();
    quiet.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, "false");
    el::Loggers::reconfigureLogger("default", quiet);
}

void TestQuoteArea::futuresPageShowsLiveRows()
{
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    TestWorkspace workspace;
    SimPeers peers;
    QVERIFY(peers.start());
    QuoteMarket market(peers.quote());
    // No case waits for the command time-out; a loaded machine answers late.
    MRVQuoteManager *manager = startProgramQuotes(peers.ports().quote, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isInitFinished(), 10000);

    {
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
        QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(0) && table->displayRow(0)->cells[3].number() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(8) && table->displayRow(8)->cells[3].number() > 0, 5000);

        // Locating a CFFEX future moves the tree and the table.
        window.locateInstrument(QStringLiteral("IF2403"));
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(3));
        MRVInstrumentModel selected;
        QVERIFY(table->getSelectedInstrument(&selected));
        QCOMPARE(selected.m_instrumentID, QStringLiteral("IF2403"));
        emit tree->itemClicked(tree->topLevelItem(0)->child(8), 0);
        QTRY_VERIFY_WITH_TIMEOUT(table->displayRow(8) && table->displayRow(8)->cells[3].number() > 0, 5000);
        QTest::qWait(200);
        QVERIFY(window.grab().toImage().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/main-window-futures-page.png")));

        // With the order tab shown, a double click on a futures row fills the order panel with live prices.
        OrderMainFormPanel *panel = window.orderPanel();
        window.form()->tabWidgetAccount->setCurrentIndex(1);
        QTRY_VERIFY(panel->isVisible());
        // The account area is as high as the panel's rows need: the maxima stay under the buttons.
        QVERIFY2(panel->height() >= panel->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(panel->height()).arg(panel->minimumSizeHint().height())));
        QVERIFY(table->getSelectedInstrument(&selected));
        emit table->instrumentDoubleClicked(selected, 2, 0);
        QCOMPARE(panel->currentInstrumentModel().m_instrumentID, selected.m_instrumentID);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isQuotePending(), 5000);
        // The labels start with the form's own placeholder text, so the wait is for a price in them.
        const QLabel *buyPrice = panel->findChild<QLabel *>(QStringLiteral("lblBuyPrice"));
        const QLabel *sellOne = panel->findChild<QLabel *>(QStringLiteral("lblSellOne"));
        QTRY_VERIFY_WITH_TIMEOUT(buyPrice->text().toDouble() > 0, 5000);
        QVERIFY2(sellOne->text().contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(sellOne->text()));
        QVERIFY(window.form()->tabWidgetAccount->grab().toImage().save(
            QStringLiteral(KORVEL_SCREENSHOT_DIR "/main-window-order-panel.png")));
        window.form()->tabWidgetAccount->setCurrentIndex(0);

        // An option node shows page 1 with live rows.
        MRVOptionInstrumentListMainView *options = area->optionListView()->mainView;
        QCOMPARE(area->optionListView()->parentWidget(), window.form()->wdgOptionContainer);
        emit tree->itemClicked(tree->topLevelItem(1)->child(5), 0);
        QCOMPARE(window.form()->stackedWidget->currentIndex(), 1);
        QCOMPARE(options->rowCount(),
                 MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange("SHFE").size());
        QCOMPARE(table->rowCount(), 0);
        options->setRepaintIntervalMs(50);
        QTRY_VERIFY_WITH_TIMEOUT(options->displayRow(0) && options->displayRow(0)->cells[3].number() > 0, 5000);

        // Locating a DCE option selects "大连商品交易所" under "期权" and centres the option's row.
        const QList<MRVOptionInstrumentModel> dce =
            MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange("DCE");
        QVERIFY(dce.size() > 12);
        const int target = 12;
        window.locateInstrument(dce.at(target).m_instrumentID);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1)->child(2));
        QCOMPARE(options->rowCount(), dce.size());
        QCOMPARE(options->selectedRow(), target);
        const int half = options->pageRowCount() / 2;
        QCOMPARE(options->firstRow(), qMin(target - half, qMax(0, dce.size() - options->pageRowCount())));
        QTRY_VERIFY_WITH_TIMEOUT(options->displayRow(target)->cells[3].number() > 0, 5000);

        // A double click on a row reaches the order panel and the window.
        QSignalSpy doubles(options, &MRVOptionInstrumentListMainView::optionDoubleClicked);
        MRVOptionInstrumentListView *list = area->optionListView();
        const QPoint row(80, options->dataRect().top() + (target - options->firstRow()) * 28 + 14);
        QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, row);
        QCOMPARE(doubles.size(), 1);
        QCOMPARE(doubles.first().at(0).value<MRVOptionInstrumentModel>().m_instrumentID, dce.at(target).m_instrumentID);
        QVERIFY(QObject::disconnect(options, &MRVOptionInstrumentListMainView::optionDoubleClicked, panel,
                                    &OrderMainFormPanel::slotOptionDoubleClicked));
        QVERIFY(QObject::disconnect(options, &MRVOptionInstrumentListMainView::optionDoubleClicked, &window,
                                    &FuturesRurezar::slotOptionDoubleClicked));

        // The account hint runs when it is wider than its label.
        auto *hint = qobject_cast<MRVScrollLabel *>(window.form()->lblAccountHint);
        QVERIFY(hint);
        QString text;
        while (QFontMetrics(hint->font()).horizontalAdvance(text) <= hint->width())
            text += QStringLiteral("账户提示：十二个账户已登录，三个账户的风控规则已触发，请及时处理。");
        window.setAccountHint(text);
        QVERIFY(hint->isRunning());
        QTRY_VERIFY(hint->offset() >= 20);
        QTest::qWait(300);
        QVERIFY(window.grab().toImage().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/main-window-option-page.png")));
        market.stop();
    }
    QVERIFY(stopProgramQuotes());
    MRVMessageBox::setPresenter({});
}

QTEST_MAIN(TestQuoteArea)
#include "tst_quotearea.moc"
