// The quote manager's tables filled to capacity by the simulated server's generated market. A
// process of its own: the slot stores are process-wide and must start empty here.
#include "quotemanagerharness.h"
#include "support/logcapture.h"

class TestQuoteCapacity : public QObject
{
    Q_OBJECT
private slots:
    void capacityFixtureFillsTheTablesExactly();
};

void TestQuoteCapacity::capacityFixtureFillsTheTablesExactly()
{
    Harness h(MarketFixture::capacity(5003, 25002));
    LogCapture log;
    h.start();
    // Every list loads; the ids beyond the tables are logged and skipped.
    h.manager->setCommandTimeoutMs(0); // the lists are large; the connectors' own time-out applies
    QTRY_VERIFY_WITH_TIMEOUT(h.manager->isInitFinished(), 30000);
    const MarketFixture &f = h.market->fixture();
    QVERIFY(h.manager->findPushRegistData(f.instruments.at(4999).id));
    QVERIFY(!h.manager->findPushRegistData(f.instruments.at(5000).id));
    QVERIFY(h.manager->findPushOptionRegistData(f.options.at(24999).id));
    QVERIFY(!h.manager->findPushOptionRegistData(f.options.at(25001).id));
    QTRY_VERIFY(log.count(QStringLiteral("未能分配注册数据")) == 3 + 2);
    QTRY_VERIFY(log.contains(QStringLiteral("找到空闲的Option Data下标")));
    QCOMPARE(log.count(QStringLiteral("找到空闲的Instrument Data下标")), 3);
}

QTEST_GUILESS_MAIN(TestQuoteCapacity)
#include "tst_quotecapacity.moc"
