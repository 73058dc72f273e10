// Numbers of the quote server's reference lists that cannot mean what their field says, sent
// through the simulated quote server: the record is refused with a line in the log view, its
// instrument cannot be ordered while the rest of the list is taken, and a sound record of the same
// id, at the next load, makes it orderable again.
#include "manager/userlogrecorder.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/mrvquoterecordcheck.h"
#include "quotemanagerharness.h"
#include "util/mrvstringutil.h"

#include <QtTest>

#include <functional>
#include <limits>

namespace {
// Spoils one record of the lists and returns the instrument whose order it should stop.
using Spoil = std::function<QString(QuoteReferenceData &)>;

// The result refers into the lists passed in, so assigning through it changes what the server will
// send. An unknown id gives the first product, so the list must not be empty.
SimProduct &productOf(QuoteReferenceData &d, const QString &id)
{
    for (SimProduct &p : d.products) {
        if (p.productId == id)
            return p;
    }
    return d.products.first();
}

SimInstrumentEx &instrumentOf(QuoteReferenceData &d, const QString &id)
{
    for (SimInstrumentEx &i : d.instrumentsEx) {
        if (i.instrument.instrumentId == id)
            return i;
    }
    return d.instrumentsEx.first();
}

// The tick belongs to the product while an order is resolved by contract, so the record spoilt is
// cu and the id returned is cu2403.
Spoil tick(float value)
{
    return [value](QuoteReferenceData &d) {
        productOf(d, QStringLiteral("cu")).priceTick = value;
        return QStringLiteral("cu2403");
    };
}

Spoil multiple(qint32 value)
{
    return [value](QuoteReferenceData &d) {
        instrumentOf(d, QStringLiteral("cu2403")).instrument.volumeMultiple = value;
        return QStringLiteral("cu2403");
    };
}

// Option records carry their tick as a whole number of ten-thousandths, so 10000 here means a tick
// of 1. The first option is spoilt, whatever its id, which is why the test later looks at the last
// one for an option that must still be orderable.
Spoil optionTick(qint32 value)
{
    return [value](QuoteReferenceData &d) {
        d.options.first().priceTick = value;
        return d.options.first().optionId;
    };
}

Spoil optionMultiple(qint32 value)
{
    return [value](QuoteReferenceData &d) {
        d.options.first().volumeMultiple = value;
        return d.options.first().optionId;
    };
}

// The lists have to be set on the simulated server before this call, as starting the harness is
// what loads them. False means the load was not finished within ten seconds.
bool loaded(Harness &h)
{
    h.start();
    return QTest::qWaitFor([&h] { return h.manager->isInitFinished(); }, 10000);
}
} // namespace

// Needed for a std::function to travel through the data table as a column.
Q_DECLARE_METATYPE(Spoil)

class TestQuoteRecordCheck : public QObject
{
    Q_OBJECT
private slots:
    void refusedRecordsStopTheirInstrument_data();
    void refusedRecordsStopTheirInstrument();
    void aFloodOfRefusalsIsSaidOnce();
};

void TestQuoteRecordCheck::refusedRecordsStopTheirInstrument_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("record"); // empty: the first option's product or id
    QTest::addColumn<QString>("fault");
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("tick 0") << tick(0.0f) << "品种" << "cu" << "最小变动价位为0";
    QTest::newRow("tick negative") << tick(-10.0f) << "品种" << "cu" << "最小变动价位为-10";
    QTest::newRow("tick NaN") << tick(std::numeric_limits<float>::quiet_NaN()) << "品种" << "cu" << "最小变动价位为nan";
    QTest::newRow("tick infinite") << tick(inf) << "品种" << "cu" << "最小变动价位为inf";
    // The largest float is finite and above zero, so a test for those two alone would let it pass;
    // it needs an upper bound.
    QTest::newRow("tick past any price") << tick(std::numeric_limits<float>::max()) << "品种" << "cu"
                                         << QStringLiteral("最小变动价位为%1").arg(double(std::numeric_limits<float>::max()));
    QTest::newRow("multiple 0") << multiple(0) << "合约" << "cu2403" << "合约乘数为0";
    QTest::newRow("multiple negative") << multiple(-5) << "合约" << "cu2403" << "合约乘数为-5";
    QTest::newRow("option tick 0") << optionTick(0) << "品种" << "" << "最小变动价位为0";
    // The division is done in float, as the tick is one; the smallest qint32 comes to about
    // -214748.
    QTest::newRow("option tick negative") << optionTick(std::numeric_limits<qint32>::min()) << "品种" << ""
                                          << QStringLiteral("最小变动价位为%1").arg(double(float(std::numeric_limits<qint32>::min()) / 10000.0f));
    QTest::newRow("option multiple 0") << optionMultiple(0) << "合约" << "" << "合约乘数为0";
}

void TestQuoteRecordCheck::refusedRecordsStopTheirInstrument()
{
    QFETCH(Spoil, spoil);
    QFETCH(QString, what);
    QFETCH(QString, record);
    QFETCH(QString, fault);
    // The manager outlives each row, and the row before ended with a sound load. Without this, its
    // good cu2403 could still be there and answer for the refused one.
    MRVQuoteInstrumentManager::getInstance()->clear();
    UserLogRecorder log;
    QString id;
    {
        Harness h;
        const QuoteReferenceData sound = h.peers.quote().referenceData();
        QuoteReferenceData spoilt = sound;
        id = spoil(spoilt);
        // Option rows leave the record empty because its name depends on the server's lists: a bad
        // tick is reported under the option's product, a bad multiple under the option's own id.
        if (record.isEmpty())
            record = what == QStringLiteral("品种") ? spoilt.options.first().productId : id;
        h.peers.quote().setReferenceData(spoilt);
        QVERIFY(loaded(h));
        const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(id);
        QVERIFY(!r.ok);
        QTRY_VERIFY2(log.contains(QStringLiteral("3:") + MRVQuoteRecordCheck::refusalText(what, record, fault)),
                     qPrintable(MRVQuoteRecordCheck::refusalText(what, record, fault) + "\n" + log.lines().join('\n')));
        // The rest of the lists is taken.
        QVERIFY(MRVInstrumentResolver::resolve(QStringLiteral("rb2405")).ok);
        QVERIFY(MRVInstrumentResolver::resolve(sound.options.last().optionId).ok);
    }
    // The next load of sound records makes the instrument orderable again.
    Harness h;
    // This harness brings its own unspoilt lists. Nothing is cleared between the two loads, so the
    // load itself has to lift the refusal.
    QVERIFY(loaded(h));
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(id);
    QVERIFY2(r.ok, qPrintable(r.refusalText));
    // This comparison is false for NaN as well as for zero and negative ticks.
    QVERIFY(r.product.m_priceTick > 0.0f);
    QVERIFY(r.instrument.m_volumeMultiple > 0);
}

// Checks that refusals beyond a fixed number share one closing line. With a limit of 10 and 25
// refused contracts, it would expect ten single lines and one naming the other 15.
void TestQuoteRecordCheck::aFloodOfRefusalsIsSaidOnce()
{
    UserLogRecorder log;
    Harness h;
    QuoteReferenceData spoilt = h.peers.quote().referenceData();
    int refused = 0; // a combination's own multiple is not its order's
    for (SimInstrumentEx &i : spoilt.instrumentsEx) {
        i.instrument.volumeMultiple = 0;
        // The bool adds 1 for an ordinary contract and 0 for a combination, whose zero multiple is
        // not refused.
        refused += !MRVStringUtil::isCombinationInstrumentID(i.instrument.instrumentId);
    }
    // Has to be strictly greater: at or below the limit nothing is left over for the closing line
    // to count.
    QVERIFY(refused > MRVQuoteRecordCheck::Refusals::said);
    h.peers.quote().setReferenceData(spoilt);
    h.start();
    const QString rest = QStringLiteral("3:另有%1条合约数据不能使用，已拒收").arg(refused - MRVQuoteRecordCheck::Refusals::said);
    // The closing line is waited for first, so that the single lines are counted when the refusals
    // have been reported.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(rest), 10000);
    // The closing line does not contain this text, so the filter counts the single refusals alone.
    QCOMPARE(log.lines().filter(QStringLiteral("行情服务器发来的合约")).size(), int(MRVQuoteRecordCheck::Refusals::said));
}

QTEST_GUILESS_MAIN(TestQuoteRecordCheck)
#include "tst_quoterecordcheck.moc"
