// The main window's quote area against the simulated quote server: the tree over the six-exchange
// fixture, live rows on the futures and the option page, locating an option, double clicks reaching
// the window and the order panel, the running account hint, screenshots, and a quote outage in the
// table and the status bar.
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
#include "manager/userlogrecorder.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"

#include "ui_futuresrurezarmain.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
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
    void cleanupTestCase();
    void futuresPageShowsLiveRows();
    void anOutageBlanksThePricesUntilFreshQuotes();

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<SimPeers> m_peers;
    std::unique_ptr<QuoteMarket> m_market;
};

void TestQuoteArea::initTestCase()
{
    // The quote side logs every subscription; keep the console to what a failure needs.
    el::Configurations quiet = *el::Loggers::getLogger("default")->configurations();
    quiet.set(el::Level::Info, el::ConfigurationType::ToStandardOutput, "false");
    reconfigureDefaultLogger(quiet);
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    m_workspace = std::make_unique<TestWorkspace>();
    m_peers = std::make_unique<SimPeers>();
    QVERIFY(m_peers->start());
    m_market = std::make_unique<QuoteMarket>(m_peers->quote());
    // No case waits for the command time-out; a loaded machine answers late.
    MRVQuoteManager *manager = startProgramQuotes(m_peers->ports().quote, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isInitFinished(), 10000);
}

void TestQuoteArea::cleanupTestCase()
{
    QVERIFY(stopProgramQuotes());
    m_market.reset();
    m_peers.reset();
    m_workspace.reset();
    MRVMessageBox::setPresenter({});
}

void TestQuoteArea::futuresPageShowsLiveRows()
{
    QuoteMarket &market = *m_market;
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
}

// The quote server stalls past the silence limit: the table's price cells go blank (no colour of a
// rise or fall left), and the status bar and the log say once that quotes stopped. The market moves
// meanwhile; after the reconnect the cells show the server's current prices, from the new session's
// quotes, and it is said once that quotes are back.
void TestQuoteArea::anOutageBlanksThePricesUntilFreshQuotes()
{
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    QTRY_COMPARE_WITH_TIMEOUT(int(manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected), 10000);
    FuturesRurezar window;
    window.resize(1600, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidget *tree = window.form()->treeCategory;
    emit tree->itemClicked(tree->topLevelItem(0)->child(8), 0);
    MRVInstrumentListMainView *table = window.quoteArea()->instrumentListView()->mainView;
    QVERIFY(table->rowCount() > 3);
    table->setRepaintIntervalMs(50);
    const int priceColumns[] = {3, 5, 6}; // 最新, 买价, 卖价
    const auto cell = [table](int row, int column) {
        MRVQuoteCellFormat::Input in;
        in.row = table->displayRow(row);
        in.displayRow = row;
        return in.row ? MRVQuoteCellFormat::format(column, in) : MRVQuoteCellText();
    };
    const auto rowText = [&](int row) {
        QStringList texts;
        for (int column : priceColumns)
            texts << cell(row, column).text;
        return texts;
    };
    const QStringList blank{"——", "——", "——"};
    const auto rowPrices = [&](int row) {
        QList<float> prices;
        for (int column : priceColumns)
            prices << (cell(row, column).text == MRVQuoteCellFormat::emptyText ? 0.0f
                                                                              : float(table->displayRow(row)->cells[size_t(column)].number()));
        return prices;
    };
    // The market pushes nothing by itself: the prices shown come from the subscription's whole quote.
    QTRY_VERIFY_WITH_TIMEOUT(cell(0, 3).text.toDouble() > 0, 20000);
    const QString id = table->displayRow(0)->model.m_instrumentID;
    const auto marketPrices = [this, id] {
        const MarketGenerator &g = m_market->generator();
        const MarketQuote &q = g.quote(g.indexOf(id));
        return QList<float>{float(q.last()), float(q.bid()), float(q.ask())};
    };
    const QList<float> before = marketPrices();
    QTRY_COMPARE(rowPrices(0), before);
    const auto statusBarSays = [&window](const QString &text) {
        for (const QLabel *l : window.statusBar()->findChildren<QLabel *>()) {
            if (l->text().endsWith(QStringLiteral("  ") + text))
                return true;
        }
        return false;
    };
    const QString stopped = QStringLiteral("行情连接中断，行情已停止更新");
    const QString back = QStringLiteral("行情连接已恢复");

    UserLogRecorder log;
    const int logins = quoteServerRequests(*m_peers, QuoteCommand::Login);
    // Silent past the doubt limit, long before the link is given up: the prices blank at once.
    manager->setLinkDoubtMs(400);
    manager->setHeartbeatSilenceLimit(100000);
    const auto limits = qScopeGuard([manager] {
        manager->setLinkDoubtMs(8000);
        manager->setHeartbeatSilenceLimit(60);
    });
    m_peers->quoteServer().setFault(Fault::NeverAnswer); // no push, no answer to a heartbeat or a login
    auto restore = qScopeGuard([this] { m_peers->quoteServer().clearFault(); });
    QTRY_COMPARE_WITH_TIMEOUT(rowText(0), blank, 10000);
    QCOMPARE(int(manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    QVERIFY(!manager->isLinkLive());
    QVERIFY(manager->getLiveQuoteSnapshot(id).m_instrumentCode.isEmpty());
    QVERIFY(!statusBarSays(stopped));
    // Frames come again before it is given up: the prices are shown again.
    m_peers->quoteServer().clearFault();
    QTRY_VERIFY_WITH_TIMEOUT(manager->isLinkLive(), 10000);
    m_market->pushFull(id);
    QTRY_COMPARE_WITH_TIMEOUT(rowPrices(0), before, 10000);
    QVERIFY(manager->isLinkLive());
    m_peers->quoteServer().setFault(Fault::NeverAnswer);
    QTRY_COMPARE_WITH_TIMEOUT(rowText(0), blank, 10000);
    manager->setHeartbeatSilenceLimit(60); // now given up
    QTRY_VERIFY_WITH_TIMEOUT(manager->getStatus() != MRVQuoteManager::QuoteManagerStatus_LongConnected, 30000);
    QTRY_COMPARE(rowText(0), blank);
    for (int column : priceColumns)
        QCOMPARE(int(cell(0, column).tone), int(MRVQuoteCellText::Text));
    QTRY_VERIFY(statusBarSays(stopped));
    // The market moves while the link is down.
    MarketGenerator &g = m_market->generator();
    const int index = g.indexOf(id);
    while (marketPrices() == before)
        g.step(index);
    const QList<float> moved = marketPrices();
    // Logins are tried meanwhile, read and never answered: the table stays blank.
    QTRY_VERIFY_WITH_TIMEOUT(quoteServerRequests(*m_peers, QuoteCommand::Login) > logins, 10000);
    QCOMPARE(rowText(0), blank);

    restore.dismiss();
    m_peers->quoteServer().clearFault();
    QTRY_VERIFY_WITH_TIMEOUT(manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected, 20000);
    QTRY_VERIFY(statusBarSays(back));
    QTRY_COMPARE_WITH_TIMEOUT(rowPrices(0), moved, 20000);
    QCOMPARE(log.lines().filter(QStringLiteral("行情连接")),
             (QStringList{QStringLiteral("3:") + stopped, QStringLiteral("3:") + back}));
}

QTEST_MAIN(TestQuoteArea)
#include "tst_quotearea.moc"
