/*
 * Checks how the product manager turns up to five trading-section strings into three start fields
 * and a flag. The data rows go through a product builder into fillSectionStarts, and the result is
 * read back by symbol. The manager is a shared singleton, so entries from earlier rows and tests
 * are still there.
 */
#include "manager/mrvuserproductmanager.h"

#include <QtTest>

namespace {

MRVHttpProduct product(const QString &symbol, const QStringList &sections)
{
    MRVHttpProduct p;
    p.productSymbol = symbol;
    p.productName = symbol + "名";
    p.exchange = "SHFE";
    // Maps list position to the numbered fields; absent sections keep their default and a sixth or
    // later one is ignored.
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
};

void TestUserProductManager::sectionStarts_data()
{
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<bool>("flagged");
    QTest::addColumn<QStringList>("starts");

    // Marker 1 sets the flag and takes the times before the dash from sections 1, 2 and 4, so
    // 10:30 is skipped.
    QTest::newRow("night first") << QStringList{"21:00-23:00,1", "09:00-10:15", "10:30-11:30", "13:30-15:00"} << true
                                 << QStringList{"21:00", "09:00", "13:30"};
    // With marker 0 the first section's end hour picks the second start: 10 takes section 3, 11
    // takes section 2, both copied whole rather than cut at the dash.
    QTest::newRow("day ending at 10") << QStringList{"09:00-10:15,0", "10:30-11:30", "13:30-15:00"} << false
                                      << QStringList{"09:00", "13:30-15:00", ""};
    QTest::newRow("day ending at 11") << QStringList{"09:30-11:30,0", "13:00-15:00"} << false
                                      << QStringList{"09:30", "13:00-15:00", ""};
    QTest::newRow("other end hour") << QStringList{"09:00-12:00,0", "13:00-15:00"} << false
                                    << QStringList{"09:00", "", ""};
    QTest::newRow("comma without a number is marker 0") << QStringList{"21:00-10:00,", "x", "13:30-15:00"} << false
                                                        << QStringList{"21:00", "13:30-15:00", ""};
    QTest::newRow("no marker") << QStringList{"21:00-23:00", "09:00-10:15"} << false << QStringList{"", "", ""};
    QTest::newRow("other marker") << QStringList{"21:00-23:00,2", "09:00-10:15"} << false << QStringList{"", "", ""};
    // A section with no text before a dash, or no dash at all, gives an empty start without
    // disturbing the others.
    QTest::newRow("start missing") << QStringList{"-23:00,1", "0900", "", "13:30-15:00"} << true
                                   << QStringList{"", "", "13:30"};
}

void TestUserProductManager::sectionStarts()
{
    QFETCH(QStringList, sections);
    QFETCH(bool, flagged);
    QFETCH(QStringList, starts);
    MRVUserProductManager *m = MRVUserProductManager::instance();
    // Every row reuses the symbol x, so this relies on a new fill replacing the previous row's
    // entry.
    m->fillSectionStarts({product("x", sections)});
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
    // The second list omits a, which must survive, replaces b, whose start2 becomes 09:10, and
    // adds c, which gets an entry despite having no sections.
    m->fillSectionStarts({product("b", {"21:00-23:00,1", "09:10-10:15"}), product("c", {})});
    const auto map = m->sectionStarts();
    QVERIFY(map.contains("a") && map.contains("b") && map.contains("c"));
    QCOMPARE(map.value("a").start1, QStringLiteral("21:00"));
    QCOMPARE(map.value("b").start2, QStringLiteral("09:10"));
}

QTEST_GUILESS_MAIN(TestUserProductManager)
#include "tst_userproductmanager.moc"
