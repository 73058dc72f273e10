/*
 * Checks the pure matching of triggered rules against a cached list, and the add, update and
 * delete calls of the cache itself. The matching test is table-driven and calls a static function,
 * so it leaves the shared instance alone. The list test works on that instance step by step, each
 * check building on the state the one before it left. Both turn rule lists into short text, so
 * that order, repeats and instruments are compared at once.
 */
#include "service/timecondorder/mrvusertimecondordermanager.h"

#include <QtTest>

namespace {

MRVTimeCondOrderRule rule(qint64 id, int triggerState = 0, const QString &instrument = QString())
{
    MRVTimeCondOrderRule r;
    r.id = id;
    r.triggerState = triggerState;
    r.instrumentId = instrument;
    return r;
}

// "id:instrument" of each rule, in order.
QString show(const QList<MRVTimeCondOrderRule> &rules)
{
    QStringList out;
    for (const MRVTimeCondOrderRule &r : rules)
        out << QString::number(r.id) + (r.instrumentId.isEmpty() ? QString() : QLatin1Char(':') + r.instrumentId);
    return out.join(QLatin1Char(','));
}

using Rules = QList<MRVTimeCondOrderRule>;

} // namespace

// addColumn and QFETCH need the list type known to Qt's meta-type system; the macro specialises a
// Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Rules)

class TestUserTimeCondOrderManager : public QObject
{
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void listOperations();
};

void TestUserTimeCondOrderManager::matching_data()
{
    QTest::addColumn<Rules>("cached");
    QTest::addColumn<Rules>("reply");
    QTest::addColumn<QString>("matched");

    QTest::newRow("no reply") << Rules{rule(1)} << Rules{} << "";
    QTest::newRow("triggered but not cached") << Rules{rule(1)} << Rules{rule(2, 1)} << "";
    QTest::newRow("cached but not triggered") << Rules{rule(1)} << Rules{rule(1, 0)} << "";
    // Cache order decides, each entry as the reply carried it.
    QTest::newRow("cache order, reply copies") << Rules{rule(1, 0, "a"), rule(2, 0, "b")}
                                               << Rules{rule(2, 1, "B"), rule(1, 1, "A")} << "1:A,2:B";
    // One cached entry takes both reply records with its id, in reply order.
    QTest::newRow("reply repeats an id") << Rules{rule(1)} << Rules{rule(1, 1, "x"), rule(1, 1, "y")} << "1:x,1:y";
    // Each of the two cached entries takes the single reply record, so x comes out twice.
    QTest::newRow("cache repeats an id") << Rules{rule(1), rule(1)} << Rules{rule(1, 1, "x")} << "1:x,1:x";
    // Only the reply's triggerState counts: a cached 1 does not keep the rule out.
    QTest::newRow("cached state is not tested") << Rules{rule(1, 1)} << Rules{rule(1, 1, "x")} << "1:x";
}

void TestUserTimeCondOrderManager::matching()
{
    QFETCH(Rules, cached);
    QFETCH(Rules, reply);
    QFETCH(QString, matched);
    QCOMPARE(show(MRVUserTimeCondOrderManager::matchTriggered(cached, reply)), matched);
}

void TestUserTimeCondOrderManager::listOperations()
{
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    // The exact lists compared below need the shared instance to be empty here.
    for (const MRVTimeCondOrderRule &r : {rule(1, 0, "a"), rule(2, 0, "b"), rule(1, 0, "c")})
        QVERIFY(cache->addTimeCondOrderRule(r));
    // Update and delete act on the first rule with the id; an unknown id is appended or ignored.
    QVERIFY(cache->updateTimeCondOrderRule(rule(1, 0, "A")));
    QCOMPARE(show(cache->getTimeCondOrderRules()), QStringLiteral("1:A,2:b,1:c"));
    QVERIFY(cache->updateTimeCondOrderRule(rule(9, 0, "z")));
    QCOMPARE(show(cache->getTimeCondOrderRules()), QStringLiteral("1:A,2:b,1:c,9:z"));
    // The rule passed has no instrument, yet 1:A goes and 1:c stays: the id alone decides.
    QVERIFY(cache->deleteTimeCondOrderRule(rule(1)));
    // An unknown id still returns true, so the result does not tell whether a rule was removed.
    QVERIFY(cache->deleteTimeCondOrderRule(rule(5)));
    QCOMPARE(show(cache->getTimeCondOrderRules()), QStringLiteral("2:b,1:c,9:z"));
    // The range list is apart.
    QVERIFY(cache->getTimeRangeCondOrderRules().isEmpty());
    QVERIFY(cache->addTimeRangeCondOrderRule(rule(3, 0, "r")));
    QVERIFY(cache->updateTimeRangeCondOrderRule(rule(3, 0, "R")));
    QCOMPARE(show(cache->getTimeRangeCondOrderRules()), QStringLiteral("3:R"));
    QVERIFY(cache->deleteTimeRangeCondOrderRule(rule(3)));
    QVERIFY(cache->getTimeRangeCondOrderRules().isEmpty());
}

QTEST_GUILESS_MAIN(TestUserTimeCondOrderManager)
#include "tst_usertimecondordermanager.moc"
