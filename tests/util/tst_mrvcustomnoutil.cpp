/*
 * Checks how the parts of a custom number are packed into one int and taken out again. From the
 * top the bits are weekday (3), hour (5), minute (6), second (6), sequence (7), type (3) and flag
 * (1), 31 in all, so the sign bit stays clear. Fixed numbers pin this layout, round trips show
 * that the parser undoes the packing, and the last test compares a number made from the clock with
 * the time read beside it.
 */
#include "support/logcapture.h"
#include "util/mrvcustomnoutil.h"

#include <QDateTime>
#include <QtTest>

class TestCustomNoUtil : public QObject
{
    Q_OBJECT
private slots:
    void packs_data();
    void packs();
    void roundTrip_data();
    void roundTrip();
    void nullOutPointersAreSkipped();
    void nowUsesTheCurrentTime();
};

void TestCustomNoUtil::packs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("dayOfWeek");
    QTest::addColumn<int>("seq");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("expected");
    // (1 << 28) + (9 << 23) + (30 << 17) + (5 << 11) + (3 << 4) = 347875376; type and flag add
    // nothing.
    QTest::newRow("monday 09:30:05 seq 3") << 0 << 9 << 30 << 5 << 1 << 3 << false << 347875376;
    // The largest number from valid parts, still below the int limit of 2147483647.
    QTest::newRow("largest: sunday 23:59:59 seq 127 type 7 flag") << 7 << 23 << 59 << 59 << 7 << 127 << true
                                                                 << 2079842303;
    // Only the low seven bits of the sequence are kept: 130 is 128 + 2, so 2 remains. The expected
    // value takes the 3 out of the first row's number and puts the 2 in.
    QTest::newRow("seq 130 wraps to 2") << 0 << 9 << 30 << 5 << 1 << 130 << false << (347875376 - (3 << 4) + (2 << 4));
    // All bits of -1 are set, so its low seven give 127. Without the cut they would spill over
    // into the time fields.
    QTest::newRow("seq -1 cut to 127") << 0 << 9 << 30 << 5 << 1 << -1 << false << (347875376 - (3 << 4) + (127 << 4));
    // With all time fields at 0 only the lowest bits remain: (1 << 1) + 1 = 3.
    QTest::newRow("close leg with flag") << 1 << 0 << 0 << 0 << 0 << 0 << true << 3;
}

void TestCustomNoUtil::packs()
{
    QFETCH(int, type);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, dayOfWeek);
    QFETCH(int, seq);
    QFETCH(bool, flag);
    QFETCH(int, expected);
    LogCapture log;
    const int number = MRVCustomNoUtil::getCustomNo(static_cast<CustomNoOrderType>(type), hour, minute, second,
                                                    static_cast<signed char>(dayOfWeek),
                                                    static_cast<signed char>(seq), flag);
    QCOMPARE(number, expected);
    QVERIFY(number >= 0);
    QVERIFY(log.contains(QStringLiteral("当前使用的customNO为%1").arg(expected)));
    // getCustomNoOfTime() takes no type, so its number can only match the rows of type 0. Here the
    // sequence goes in without the cast to signed char, and 130 and -1 must still give the same
    // result.
    if (type == 0)
        QCOMPARE(MRVCustomNoUtil::getCustomNoOfTime(hour, minute, second, dayOfWeek, seq, flag ? 5 : 0), expected);
}

void TestCustomNoUtil::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("dayOfWeek");
    QTest::addColumn<int>("seq");
    QTest::addColumn<bool>("flag");
    QTest::newRow("zeros") << 0 << 0 << 0 << 0 << 1 << 0 << false;
    QTest::newRow("all high") << 7 << 23 << 59 << 59 << 7 << 127 << true;
    // 64 is the top bit of the sequence alone, right below the seconds.
    QTest::newRow("reverse leg") << 2 << 14 << 5 << 9 << 3 << 64 << false;
    // 85 is 1010101 in binary, so a shift by one bit in a neighbouring field would show.
    QTest::newRow("odd bits") << 5 << 17 << 42 << 31 << 5 << 85 << true;
}

void TestCustomNoUtil::roundTrip()
{
    QFETCH(int, type);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, dayOfWeek);
    QFETCH(int, seq);
    QFETCH(bool, flag);
    const int number = MRVCustomNoUtil::getCustomNo(static_cast<CustomNoOrderType>(type), hour, minute, second,
                                                    static_cast<signed char>(dayOfWeek),
                                                    static_cast<signed char>(seq), flag);
    // The start values are all wrong on purpose: -1 is no valid part and the flag is inverted, so
    // an output that is never written fails its check.
    int gotType = -1, gotHour = -1, gotMinute = -1, gotSecond = -1;
    signed char gotDay = -1, gotSeq = -1;
    bool gotFlag = !flag;
    MRVCustomNoUtil::parseCustomNoWithType(number, &gotType, &gotHour, &gotMinute, &gotSecond, &gotDay, &gotSeq,
                                           &gotFlag);
    QCOMPARE(gotType, type);
    QCOMPARE(gotHour, hour);
    QCOMPARE(gotMinute, minute);
    QCOMPARE(gotSecond, second);
    QCOMPARE(int(gotDay), dayOfWeek);
    QCOMPARE(int(gotSeq), seq);
    QCOMPARE(gotFlag, flag);
}

void TestCustomNoUtil::nullOutPointersAreSkipped()
{
    int minute = -1;
    bool flag = false;
    // The number is the largest one from packs_data(), so the minute is 59 and the flag set.
    MRVCustomNoUtil::parseCustomNo(2079842303, nullptr, &minute, nullptr, nullptr, nullptr, &flag);
    QCOMPARE(minute, 59);
    QVERIFY(flag);
    // Nothing to compare here; the call only has to return with all outputs null.
    MRVCustomNoUtil::parseCustomNoWithType(2079842303, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TestCustomNoUtil::nowUsesTheCurrentTime()
{
    // Retried when the second turns between the two readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The exchanges' time (China's), whatever the machine's zone.
        const QDateTime before = QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600);
        const int number = MRVCustomNoUtil::getCustomNoNow(4, 1);
        // Equal seconds on both sides of the call mean that the number was made in that second
        // too.
        if (QDateTime::currentDateTimeUtc().toSecsSinceEpoch() != before.toSecsSinceEpoch())
            continue;
        int type = -1, hour = -1, minute = -1, second = -1;
        signed char day = 0, seq = 0;
        bool flag = false;
        MRVCustomNoUtil::parseCustomNoWithType(number, &type, &hour, &minute, &second, &day, &seq, &flag);
        // getCustomNoNow() is given only a sequence and a flag, so the type must come out as 0.
        QCOMPARE(type, 0);
        QCOMPARE(hour, before.time().hour());
        QCOMPARE(minute, before.time().minute());
        QCOMPARE(second, before.time().second());
        QCOMPARE(int(day), before.date().dayOfWeek());
        QCOMPARE(int(seq), 4);
        QVERIFY(flag);
        return;
    }
    QFAIL("the clock kept turning over");
}

QTEST_GUILESS_MAIN(TestCustomNoUtil)
#include "tst_mrvcustomnoutil.moc"
