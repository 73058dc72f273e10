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
    // Lists of 30 000 entries keep both ends busy for seconds under a loaded sanitizer run; a
    // heartbeat answered late there must not drop the link, whose reload would count twice below.
    h.manager->setHeartbeatSilenceLimit(60);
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

    const QString old = f.instruments.at(0).id;
    const QString oldOption = f.options.at(0).id;
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {old}, {}));
    QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {oldOption}, {}));
    QTRY_COMPARE(h.manager->findPushRegistData(old)->m_traderSimpleCounter.load(), 1);
    QTRY_COMPARE(h.manager->findPushOptionRegistData(oldOption)->m_traderSimpleCounter.load(), 1);

    // A reconnection reloads the same lists into the full tables: the ids keep their records and
    // the counts registered again at the new session, so their pushes go on reaching them.
    {
        // As the tables do: register again once the new session is up. The lists come late, so
        // those registrations are in place before the reload.
        QObject holder;
        bool registeredAgain = false;
        QObject::connect(h.manager, &MRVQuoteManager::signalStatusChanged, &holder,
                         [&](MRVQuoteManager::QuoteManagerStatus status) {
                             if (status != MRVQuoteManager::QuoteManagerStatus_LongConnected)
                                 return;
                             QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {old}, {}));
                             QVERIFY(h.manager->registQuote(MRVQuoteRegistType_RegistSimple, false, {oldOption}, {}));
                             registeredAgain = true;
                         }, Qt::QueuedConnection);
        h.market->setCommandFault(QuoteCommand::InstrumentExList, Fault::AnswerLate, 2000);
        h.market->setCommandFault(QuoteCommand::OptionList, Fault::AnswerLate, 2000);
        const int loads = h.manager->initCounter();
        MRVQuoteRegistRecord *record = h.manager->findPushRegistData(old);
        h.market->dropLongConnections();
        QTRY_VERIFY(registeredAgain);
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->initCounter() >= loads + 6, 30000);
        h.market->clearFaults();
        QCOMPARE(h.manager->findPushRegistData(old), record);
        QCOMPARE(h.manager->findPushRegistData(old)->m_traderSimpleCounter.load(), 1);
        QCOMPARE(h.manager->findPushOptionRegistData(oldOption)->m_traderSimpleCounter.load(), 1);
        QTRY_VERIFY(!h.market->subscribers(old).isEmpty());
        QTRY_VERIFY(!h.market->subscribers(oldOption).isEmpty());
    }

    // A full table reloaded with none of the same ids gives every record afresh: no new id is
    // refused for want of a free record, and none inherits the old instrument's counts or quote.
    h.market->pushFull(old);
    const MRVInstrumentQuoteModel clean;
    QTRY_VERIFY(h.manager->getInstrumentQuoteSnapshot(old).m_lastPrice != clean.m_lastPrice);

    const MarketFixture other = MarketFixture::capacity(5003, 25002, 'z');
    QVERIFY(other.instruments.at(0).id != old);
    h.market->setFixture(other); // `f` now reads the new market
    log.clear();
    const int loads = h.manager->initCounter();
    h.market->dropLongConnections();
    QTRY_VERIFY_WITH_TIMEOUT(h.manager->initCounter() >= loads + 6, 30000);
    QVERIFY(!h.manager->findPushRegistData(old));
    for (int i : {0, 4999}) {
        MRVQuoteRegistRecord *record = h.manager->findPushRegistData(other.instruments.at(i).id);
        QVERIFY(record);
        QCOMPARE(record->m_traderSimpleCounter.load(), 0);
    }
    QVERIFY(h.manager->findPushOptionRegistData(other.options.at(24999).id));
    QVERIFY(!h.manager->findPushOptionRegistData(oldOption));
    QCOMPARE(h.manager->getInstrumentQuoteSnapshot(other.instruments.at(0).id).m_lastPrice, clean.m_lastPrice);
    QCOMPARE(log.count(QStringLiteral("未能分配注册数据")), 3 + 2);
    QCOMPARE(h.manager->findPushOptionRegistData(other.options.at(0).id)->m_traderSimpleCounter.load(), 0);
}

QTEST_GUILESS_MAIN(TestQuoteCapacity)
#include "tst_quotecapacity.moc"
