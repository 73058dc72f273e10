// The "合约" and "自选合约" tabs: the sorted instrument list and its refill, the favourites in the
// manager's order, unknown favourites, the menus and the failure lines.
#include "custom/mrvmenurunner.h"
#include "form/instrument/instrumentdetail.h"
#include "form/instrument/userinstrumentdetail.h"
#include "service/mrvuserinstrumentmanager.h"
#include "manager/userlogrecorder.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "support/testworkspace.h"
#include "ui_instrumentdetail.h"
#include "ui_userinstrumentdetail.h"

#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds one instrument record for the manager. The multiple is fixed at 10, which is why every
// known row below reads "10" in its fifth column.
InstrumentExData instrument(const QString &exchange, const QString &product, const QString &id, const QString &name)
{
    InstrumentExData d;
    d.exchangeID = exchange;
    d.productID = product;
    d.instrumentID = id;
    d.instrumentName = name;
    d.volumeMultiple = 10;
    return d;
}

QStringList row(QTableWidget *table, int r)
{
    // A cell without an item reads as an empty string, so a half-filled row shows up as a failed
    // comparison rather than a null dereference.
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}

QStringList column0(QTableWidget *table)
{
    QStringList ids;
    for (int r = 0; r < table->rowCount(); ++r)
        ids << (table->item(r, 0) ? table->item(r, 0)->text() : QString());
    return ids;
}

} // namespace

// Both tabs read singleton managers, so state crosses from one test to the next. Instruments,
// products and exchanges are set once in initTestCase and kept; favourites, recorded menus and the
// pick are reset before each test. Menus never wait for a user: the chooser records the first
// entry and answers with m_pick.
class TestInstrumentTabs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void sortedFillAndShorterRefill();
    void selectionAndAddMenu();
    void favouritesFollowTheManager();
    void removeMenu();
    void screenshots();

private:
    // Built with the test object, before any slot runs, and shared by all tests.
    TestWorkspace m_workspace;
    QList<QStringList> m_menus; // enabled state and texts of each menu run
    // The action the chooser returns for the next menu; null stands for a menu closed without a
    // choice. Tests set it after building their tab, since the action belongs to that tab.
    QAction *m_pick = nullptr;
    bool m_pickEnabled = false;
};

void TestInstrumentTabs::initTestCase()
{
    registerSharedMetaTypes();
    // Given out of order on purpose, so the table's order must come from sorting. XXX and DCE get
    // no exchange entry below, and zz and the empty product ID get no product, which yields the
    // "——" cells.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(
        {instrument("SHFE", "rb", "rb2410", "螺纹2410"), instrument("SHFE", "rb", "rb2405", "螺纹2405"),
         instrument("CFFEX", "IF", "IF2409", "沪深2409"), instrument("XXX", "zz", "zz2401", "无名"),
         instrument("DCE", "", "SP m2405&m2409", "豆粕价差")});
    MRVProductModel rb;
    rb.m_exchangeID = QStringLiteral("SHFE");
    rb.m_productID = QStringLiteral("rb");
    rb.m_priceTick = 1;
    MRVProductModel ifp;
    ifp.m_exchangeID = QStringLiteral("CFFEX");
    ifp.m_productID = QStringLiteral("IF");
    // 0.2f is not exactly 0.2, so the single decimal set next is what the expected "0.2" cell
    // relies on.
    ifp.m_priceTick = 0.2f;
    ifp.m_priceDecimals = 1;
    MRVQuoteProductManager::getInstance()->setProductModel({rb, ifp});
    ExchangeData shfe{QStringLiteral("SHFE"), QStringLiteral("上期所")};
    ExchangeData cffex{QStringLiteral("CFFEX"), QStringLiteral("中金所")};
    MRVQuoteExchangeManager::getInstance()->setExchangeModel({shfe, cffex});
    MRVMenuRunner::setChooser([this](QMenu *menu, const QPoint &) -> QAction * {
        QAction *a = menu->actions().first();
        // The state is recorded before the pick is returned, so m_menus holds what the entry was
        // before its action changed the favourites.
        m_menus << QStringList{a->text(), a->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")};
        return m_pick;
    });
}

void TestInstrumentTabs::init()
{
    // The manager outlives each test's tab; without this, favourites added by one test would
    // enable or disable entries in the next.
    MRVUserInstrumentManager::instance()->clear();
    m_menus.clear();
    m_pick = nullptr;
}

void TestInstrumentTabs::cleanupTestCase()
{
    // The chooser captures this test object, so it is removed before the object goes away.
    MRVMenuRunner::setChooser({});
}

void TestInstrumentTabs::sortedFillAndShorterRefill()
{
    InstrumentDetail tab;
    QTableWidget *table = tab.form()->tableInstruments;
    // The table is filled over several turns of the event loop, so its cells are compared only
    // once filling has ended.
    QTRY_VERIFY(!tab.isFilling());
    // The order is case-sensitive: capitals come first, so "SP m2405&m2409" stands before
    // "rb2405".
    QCOMPARE(column0(table), (QStringList{"IF2409", "SP m2405&m2409", "rb2405", "rb2410", "zz2401"}));
    QCOMPARE(row(table, 0), (QStringList{"IF2409", "沪深2409", "中金所", "期货", "10", "0.2"}));
    QCOMPARE(row(table, 1), (QStringList{"SP m2405&m2409", "豆粕价差", "——", "期货", "10", "——"}));
    QCOMPARE(row(table, 4), (QStringList{"zz2401", "无名", "——", "期货", "10", "——"}));
    QCOMPARE(table->horizontalHeaderItem(5)->text(), QStringLiteral("最小变动价位"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A new list from the manager (after every reconnect) fills the table again.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({instrument("SHFE", "rb", "rb2501", "螺纹2501")});
    // The new list is added to the five known instruments: 5 + 1 = 6 rows. The row count is
    // awaited first, because isFilling() may still be false before the refill begins.
    QTRY_COMPARE(table->rowCount(), 6);
    QTRY_VERIFY(!tab.isFilling());
    QCOMPARE(column0(table).last(), QStringLiteral("zz2401"));
    QCOMPARE(column0(table).at(4), QStringLiteral("rb2501"));
    // A shorter list shrinks the table, and every remaining row shows the new list.
    const QList<MRVInstrumentModel> all = tab.instruments();
    // Index 4 is rb2501 and index 2 is rb2405. Passing them in descending order shows that
    // fillWith sorts its input too.
    tab.fillWith({all.at(4), all.at(2)});
    // The row count and instruments() must be right at once, before the cells are awaited.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(tab.instruments().size(), 2);
    QTRY_VERIFY(!tab.isFilling());
    QCOMPARE(column0(table), (QStringList{"rb2405", "rb2501"}));
    QCOMPARE(row(table, 1), (QStringList{"rb2501", "螺纹2501", "上期所", "期货", "10", "1"}));
}

void TestInstrumentTabs::selectionAndAddMenu()
{
    UserLogRecorder log;
    InstrumentDetail tab;
    QTableWidget *table = tab.form()->tableInstruments;
    QTRY_VERIFY(!tab.isFilling());
    QSignalSpy selected(&tab, &InstrumentDetail::instrumentTableDataSelected);

    // Nothing selected: the entry is disabled.
    tab.instrumentTableMenuRequestedSlot(QPoint());
    QCOMPARE(m_menus.last(), (QStringList{"加入自选合约", "disabled"}));

    // Rows 2 to 3 selected: the bottom row is announced and added, the top row decides the entry.
    table->setRangeSelected(QTableWidgetSelectionRange(2, 0, 3, 5), true);
    QVERIFY(!selected.isEmpty());
    QCOMPARE(selected.last().first().value<MRVInstrumentModel>().m_instrumentID, QStringLiteral("rb2410"));
    m_pick = tab.addAction();
    tab.instrumentTableMenuRequestedSlot(QPoint());
    QCOMPARE(m_menus.last(), (QStringList{"加入自选合约", "enabled"}));
    QVERIFY(MRVUserInstrumentManager::instance()->containsUserInstrument(QStringLiteral("rb2410")));
    // The menu adds to group 0.
    QCOMPARE(MRVUserInstrumentManager::instance()->getUserInstruments().last().groupId, 0);

    // The top row is no favourite yet but the bottom one is: enabled, and the add fails in the logs.
    tab.instrumentTableMenuRequestedSlot(QPoint());
    QCOMPARE(m_menus.last(), (QStringList{"加入自选合约", "enabled"}));
    QTRY_VERIFY(log.contains(QStringLiteral("3:添加自选合约失败:rb2410")));
    // A favourite in any group disables the entry.
    table->clearSelection();
    // Row 3 alone makes rb2410 the top row, and it is now a favourite.
    table->setRangeSelected(QTableWidgetSelectionRange(3, 0, 3, 5), true);
    m_pick = nullptr;
    tab.instrumentTableMenuRequestedSlot(QPoint());
    QCOMPARE(m_menus.last(), (QStringList{"加入自选合约", "disabled"}));
}

void TestInstrumentTabs::favouritesFollowTheManager()
{
    MRVUserInstrumentManager *manager = MRVUserInstrumentManager::instance();
    UserInstrumentDetail tab;
    QTableWidget *table = tab.form()->tableInstruments;
    QCOMPARE(table->rowCount(), 0);
    MRVHttpUserInstrument a;
    a.instrumentId = QStringLiteral("rb2410");
    a.groupId = 2;
    MRVHttpUserInstrument b;
    b.instrumentId = QStringLiteral("zz9999");
    b.groupId = 1;
    MRVHttpUserInstrument c;
    c.instrumentId = QStringLiteral("IF2409");
    c.groupId = 0;
    // The groups run 2, 1, 0 while the rows keep the list's order, so the group plays no part in
    // sorting. The tab already exists, so it must follow the change by itself.
    manager->setUserInstruments({a, b, c});
    QCOMPARE(column0(table), (QStringList{"rb2410", "zz9999", "IF2409"}));
    // An ID missing from the instrument list keeps its row, with "——" wherever the data is
    // unknown.
    QCOMPARE(row(table, 1), (QStringList{"zz9999", "——", "——", "期货", "——", "——"}));
    QVERIFY(manager->addUserInstrument(QStringLiteral("rb2405"), 3));
    QCOMPARE(column0(table), (QStringList{"rb2410", "zz9999", "IF2409", "rb2405"}));

    QSignalSpy selected(&tab, &UserInstrumentDetail::userInstrumentTableDataSelected);
    table->selectRow(1); // unknown: nothing announced
    QCOMPARE(selected.size(), 0);
    table->selectRow(2);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.last().first().value<MRVInstrumentModel>().m_instrumentName, QStringLiteral("沪深2409"));

    QVERIFY(manager->removeUserInstrument(QStringLiteral("rb2410")));
    QCOMPARE(column0(table), (QStringList{"zz9999", "IF2409", "rb2405"}));
    tab.clearUserInstrument();
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(tab.favourites().isEmpty());
}

void TestInstrumentTabs::removeMenu()
{
    UserLogRecorder log;
    MRVUserInstrumentManager *manager = MRVUserInstrumentManager::instance();
    UserInstrumentDetail tab;
    QTableWidget *table = tab.form()->tableInstruments;
    QVERIFY(manager->addUserInstrument(QStringLiteral("rb2410"), 0));
    QVERIFY(manager->addUserInstrument(QStringLiteral("IF2409"), 0));
    tab.instrumentTableMenuRequestedSlot(QPoint());
    QCOMPARE(m_menus.last(), (QStringList{"移除自选合约", "disabled"}));
    table->selectRow(1);
    m_pick = tab.removeAction();
    // The chooser picks the removal, and the table is compared without waiting: the row must be
    // gone when the slot returns.
    tab.instrumentTableMenuRequestedSlot(QPoint());
    QCOMPARE(m_menus.last(), (QStringList{"移除自选合约", "enabled"}));
    QCOMPARE(column0(table), QStringList{"rb2410"});
    // A row the manager no longer holds: the removal fails in the logs.
    tab.userInstrumentAdded(QStringLiteral("IF2409"), 0);
    table->selectRow(1);
    tab.removeUserInstrumentSlot(false);
    QTRY_VERIFY(log.contains(QStringLiteral("3:移除自选合约失败:IF2409")));
}

void TestInstrumentTabs::screenshots()
{
    MRVUserInstrumentManager *manager = MRVUserInstrumentManager::instance();
    InstrumentDetail instruments;
    // Created before the favourites are added, so its rows arrive through the manager's changes.
    UserInstrumentDetail favourites;
    QVERIFY(manager->addUserInstrument(QStringLiteral("rb2410"), 0));
    QVERIFY(manager->addUserInstrument(QStringLiteral("zz9999"), 1));
    QVERIFY(manager->addUserInstrument(QStringLiteral("IF2409"), 2));
    QTRY_VERIFY(!instruments.isFilling());
    instruments.form()->tableInstruments->selectRow(2);
    // The casts give both tabs one type, which the braced list needs.
    for (QWidget *w : {static_cast<QWidget *>(&instruments), static_cast<QWidget *>(&favourites)}) {
        w->resize(742, 300);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // The directory macro must be a string literal, as it is joined to the file name at compile
    // time. save() returns false if the file cannot be written, which fails the test.
    QVERIFY(instruments.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/instrumentdetail.png")));
    QVERIFY(favourites.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/userinstrumentdetail.png")));
}

QTEST_MAIN(TestInstrumentTabs)
#include "tst_instrumenttabs.moc"
