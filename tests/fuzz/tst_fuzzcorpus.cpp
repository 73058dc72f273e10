/*
 * Replays stored input files through the fuzz entry points as ordinary test rows, so an input that
 * once caused trouble is tried on each run. The data function turns the files of each side's
 * folder into rows, and replay reads one file and hands its bytes to the function for that side,
 * which has to return 0.
 */
#include "fuzz/fuzzinputs.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class TestFuzzCorpus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replay_data();
    void replay();
};

void TestFuzzCorpus::initTestCase()
{
    quietFuzzLogging();
}

void TestFuzzCorpus::replay_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("path");
    for (const char *side : {"quote", "trade", "usercentre", "counter", "counterfront", "counteranswers", "updatezip"}) {
        const QDir folder(QStringLiteral(KORVEL_FUZZ_CORPUS "/") + QLatin1String(side));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        // An empty or missing folder fails here; otherwise a wrong corpus path would pass with
        // nothing replayed.
        QVERIFY2(!files.isEmpty(), qPrintable(folder.path()));
        for (const QString &file : files)
            QTest::newRow(qPrintable(QLatin1String(side) + QLatin1Char('/') + file)) << QString::fromLatin1(side) << folder.filePath(file);
    }
}

// Each input must decode (or be refused) without a crash or a sanitizer report; the sanitizers of
// the build do the checking.
void TestFuzzCorpus::replay()
{
    QFETCH(QString, side);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The pointer refers to the memory of bytes, which therefore has to live until the chosen
    // function returns.
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    // The last branch serves "counter". A side added to the list above without its own branch
    // would also end there.
    if (side == QLatin1String("quote"))
        QCOMPARE(fuzzQuoteFrames(data, size_t(bytes.size())), 0);
    else if (side == QLatin1String("usercentre"))
        QCOMPARE(fuzzUserCentreReplies(data, size_t(bytes.size())), 0);
    else if (side == QLatin1String("trade"))
        QCOMPARE(fuzzTradeFrames(data, size_t(bytes.size())), 0);
    else if (side == QLatin1String("counterfront"))
        QCOMPARE(fuzzCounterRequests(data, size_t(bytes.size())), 0);
    else if (side == QLatin1String("counteranswers"))
        QCOMPARE(fuzzCounterAnswers(data, size_t(bytes.size())), 0);
    else if (side == QLatin1String("updatezip"))
        QCOMPARE(fuzzUpdateZip(data, size_t(bytes.size())), 0);
    else
        QCOMPARE(fuzzCounterFrames(data, size_t(bytes.size())), 0);
}

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
