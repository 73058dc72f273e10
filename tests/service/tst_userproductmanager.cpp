/*
 * Checks how trading-session texts such as "21:00-23:00,1" become a product's start times, and how
 * a user's product list is loaded from a test user centre. The session tests build products by
 * hand, pass them to fillSectionStarts and read the resulting map, keyed by symbol, from
 * sectionStarts. The load test runs against a UserPeer and looks at the list rather than at the
 * returned flag. The manager is a singleton, so its map and list carry over from one test to the
 * next.
 */
#include "service/mrvuserproductmanager.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"

#include <QtTest>

namespace {

MRVHttpProduct product(const QString &symbol, const QStringList &sections)
{
    MRVHttpProduct p;
    p.productSymbol = symbol;
    p.productName = symbol + "名";
    p.exchange = "SHFE";
    // Sections fill tradeTime1 to tradeTime5 in order. Fields without a section stay as
    // constructed, and a sixth section would be dropped.
    QString *fields[] = {&p.tradeTime1, &p.tradeTime2, &p.tradeTime3, &p.tradeTime4, &p.tradeTime5};
    for (int i = 0; i < sections.size() && i < 5; ++i)
        *fields[i] = sections.at(i);
    return p;
}

} // namespace

class TestUserProductManager : public QObject
{
    Q_OBJECT
private slots:
    void sectionStarts_data();
    void sectionStarts();
    void laterListsAddAndReplace();
    void loadReadsTheUsersListAndEmptiesItOnFailure();
};

void TestUserProductManager::sectionStarts_data()
{
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<bool>("flagged");
    QTest::addColumn<QStringList>("starts");

    // Marker 1 after the first section sets the flag and takes the starts of sections one, two and
    // four; 10:30, the restart after the morning break, is left out.
    QTest::newRow("night first") << QStringList{"21:00-23:00,1", "09:00-10:15", "10:30-11:30", "13:30-15:00"} << true
                                 << QStringList{"21:00", "09:00", "13:30"};
    // With marker 0 the hour at which the first section ends decides: 10 takes the third section,
    // 11 the second, and another hour leaves start2 empty. The chosen section is copied whole, not
    // cut at the dash.
    QTest::newRow("day ending at 10") << QStringList{"09:00-10:15,0", "10:30-11:30", "13:30-15:00"} << false
                                      << QStringList{"09:00", "13:30-15:00", ""};
    QTest::newRow("day ending at 11") << QStringList{"09:30-11:30,0", "13:00-15:00"} << false
                                      << QStringList{"09:30", "13:00-15:00", ""};
    QTest::newRow("other end hour") << QStringList{"09:00-12:00,0", "13:00-15:00"} << false
                                    << QStringList{"09:00", "", ""};
    // The end hour 10 picks the third section, so the malformed second one has no effect.
    QTest::newRow("comma without a number is marker 0") << QStringList{"21:00-10:00,", "x", "13:30-15:00"} << false
                                                        << QStringList{"21:00", "13:30-15:00", ""};
    QTest::newRow("no marker") << QStringList{"21:00-23:00", "09:00-10:15"} << false << QStringList{"", "", ""};
    QTest::newRow("other marker") << QStringList{"21:00-23:00,2", "09:00-10:15"} << false << QStringList{"", "", ""};
    // A start is the text before the dash: "-23:00" has nothing there and "0900" has no dash, so
    // both come out empty.
    QTest::newRow("start missing") << QStringList{"-23:00,1", "0900", "", "13:30-15:00"} << true
                                   << QStringList{"", "", "13:30"};
}

void TestUserProductManager::sectionStarts()
{
    QFETCH(QStringList, sections);
    QFETCH(bool, flagged);
    QFETCH(QStringList, starts);
    MRVUserProductManager *m = MRVUserProductManager::instance();
    m->fillSectionStarts({product("x", sections)});
    // A missing key would give a default-constructed value, so the symbol is compared first.
    const MRVProductSectionStarts s = m->sectionStarts().value("x");
    QCOMPARE(s.productSymbol, QStringLiteral("x"));
    QCOMPARE(s.productName, QStringLiteral("x名"));
    QCOMPARE(s.exchange, QStringLiteral("SHFE"));
    QCOMPARE(s.flagged, flagged);
    QCOMPARE(QStringList({s.start1, s.start2, s.start3}), starts);
}

void TestUserProductManager::laterListsAddAndReplace()
{
    MRVUserProductManager *m = MRVUserProductManager::instance();
    m->fillSectionStarts({product("a", {"21:00-23:00,1", "09:00-10:15"}), product("b", {"09:00-10:15,0"})});
    // Product a is absent here and must survive, b must change from its marker 0 reading to the
    // new one, and c gets an entry even without sections.
    m->fillSectionStarts({product("b", {"21:00-23:00,1", "09:10-10:15"}), product("c", {})});
    const auto map = m->sectionStarts();
    QVERIFY(map.contains("a") && map.contains("b") && map.contains("c"));
    QCOMPARE(map.value("a").start1, QStringLiteral("21:00"));
    QCOMPARE(map.value("b").start2, QStringLiteral("09:10"));
}

void TestUserProductManager::loadReadsTheUsersListAndEmptiesItOnFailure()
{
    TestWorkspace workspace;
    UserPeer peer;
    QVERIFY(peer.start());
    MRVUserProductManager *m = MRVUserProductManager::instance();
    // The flag tells nothing; the list is the reply's, in the user centre's order.
    QVERIFY(!m->loadProducts(peer.userId(), peer.token));
    const QList<MRVHttpProduct> loaded = m->products();
    QCOMPARE(loaded.size(), 4);
    QCOMPARE(loaded.first().productSymbol, QStringLiteral("cu"));
    QCOMPARE(loaded.first().productName, QStringLiteral("沪铜"));
    QCOMPARE(loaded.first().tradeTime1, QStringLiteral("21:00-01:00,1"));

    // Another user's list is refused, a failed call leaves the list empty.
    QVERIFY(!m->loadProducts(QStringLiteral("2"), peer.token));
    QVERIFY(m->products().isEmpty());
    // Fills the list again, so that the emptying after the fault can be seen.
    QVERIFY(!m->loadProducts(peer.userId(), peer.token));
    QCOMPARE(m->products().size(), 4);
    peer.server.setFault(QStringLiteral("product/getProduct"), sim::UserCentreFault(sim::UserCentreFault::Status));
    QVERIFY(!m->loadProducts(peer.userId(), peer.token));
    QVERIFY(m->products().isEmpty());
}

QTEST_GUILESS_MAIN(TestUserProductManager)
#include "tst_userproductmanager.moc"
