/*
 * Checks how text and codes cross between Qt strings and the counter's fixed-width char fields,
 * and how settings and user ids turn into broker ids and folder names. The table-driven tests feed
 * each row's input to one locctp function and compare the result with the row's expectation. The
 * remaining tests compare a whole set of folder names, decode raw GB18030 bytes, and look at
 * freshly constructed records. The tests share no state, so they can run in any order or singly.
 */
#include "localctp/locctpfields.h"
#include "model/locinstrumentmarginratemodel.h"
#include "model/locloginaccountinfo.h"

#include <QtTest>
#include <cstring>

// QTest runs the private slots as tests. A slot with the suffix _data is not a test itself: it
// runs first and fills the table, and the slot of the same name without the suffix then runs once
// per row.
class TestLocCtpFields : public QObject
{
    Q_OBJECT
private slots:
    void copyToCharField_data();
    void copyToCharField();
    void brokerIdFromSetting_data();
    void brokerIdFromSetting();
    void flowFolderNameStaysInItsFolder_data();
    void flowFolderNameStaysInItsFolder();
    void flowFolderNamesNeverShared();
    void counterTextsAreGb18030();
    void counterCodeSelectsVariant_data();
    void counterCodeSelectsVariant();
    void newRecordsStartEmpty();
};

void TestLocCtpFields::copyToCharField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("field"); // the whole field afterwards; 'x' marks untouched bytes

    // The byte count is passed explicitly because QByteArray would otherwise end the literal at
    // its first zero byte and lose the tail under test.
    QTest::newRow("short text, zero-filled tail") << QStringLiteral("rb") << 5 << 2 << QByteArray("rb\0\0\0", 5);
    // One byte of the width is kept for the terminator, so five letters in a width of 5 give four
    // bytes and a zero, and the result counts the bytes without that zero.
    QTest::newRow("exactly width bytes is cut by one") << QStringLiteral("abcde") << 5 << 4
                                                       << QByteArray("abcd\0", 5);
    QTest::newRow("longer text is cut") << QStringLiteral("abcdefgh") << 4 << 3 << QByteArray("abc\0", 4);
    // A result of 0 still means the field was written, with the terminator alone; -1 in the next
    // rows means it was left as it was.
    QTest::newRow("width one zeroes the byte") << QStringLiteral("a") << 1 << 0 << QByteArray("\0", 1);
    QTest::newRow("empty text leaves the field") << QString() << 4 << -1 << QByteArray("xxxx");
    QTest::newRow("width zero leaves the field") << QStringLiteral("a") << 0 << -1 << QByteArray("xxxx");
    // "豆粕" is four bytes in the counter's encoding; the cut falls inside the second character.
    QTest::newRow("cut inside a character") << QStringLiteral("豆粕") << 4 << 3
                                            << QByteArray("\xB6\xB9\xC6\0", 4);
}

void TestLocCtpFields::copyToCharField()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, result);
    QFETCH(QByteArray, field);
    char buffer[16];
    // The known filler makes both untouched bytes and writes past the field visible in the
    // comparisons below.
    std::memset(buffer, 'x', sizeof buffer);
    QCOMPARE(locctp::copyToCharField(buffer, text, width), result);
    QCOMPARE(QByteArray(buffer, field.size()), field);
    // The larger of the two sizes is the first byte neither the width nor the expected bytes
    // cover: 5 for width 5, 4 for width 0 with four expected bytes. A new row must keep both below
    // 16, or this reads outside the buffer.
    QCOMPARE(buffer[qMax(width, field.size())], 'x'); // nothing written past the field
    QCOMPARE(locctp::copyToCharField(nullptr, text, width), -1);
}

void TestLocCtpFields::brokerIdFromSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("brokerId");
    QTest::newRow("no comma") << QStringLiteral("9999") << QStringLiteral("9999");
    QTest::newRow("two parts") << QStringLiteral("relay,9999") << QStringLiteral("9999");
    QTest::newRow("three parts: the middle") << QStringLiteral("a,9999,b") << QStringLiteral("9999");
    // The second part counts only when it has text; here it is empty, so the setting comes back
    // whole, comma included.
    QTest::newRow("only comma at the end: whole") << QStringLiteral("9999,") << QStringLiteral("9999,");
    QTest::newRow("empty second part of three: whole") << QStringLiteral("a,,b") << QStringLiteral("a,,b");
}

void TestLocCtpFields::brokerIdFromSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, brokerId);
    QCOMPARE(locctp::brokerIdFromSetting(setting), brokerId);
}

void TestLocCtpFields::flowFolderNameStaysInItsFolder_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << QStringLiteral("880001") << QStringLiteral("880001");
    QTest::newRow("dots and dashes kept") << QStringLiteral("a.b-c") << QStringLiteral("a.b-c");
    // An underscore must be escaped too, or a user id that already looks like an escape would
    // share a folder with the id it spells.
    QTest::newRow("the escape escaped") << QStringLiteral("c_d") << QStringLiteral("c_5Fd");
    // Dots are escaped only where they make up the whole name; in the path row below they stay,
    // since the escaped slashes already leave one plain folder name.
    QTest::newRow("parent") << QStringLiteral("..") << QStringLiteral("_2E_2E");
    QTest::newRow("current") << QStringLiteral(".") << QStringLiteral("_2E");
    // A lone underscore cannot clash with another id, because an underscore in the input comes out
    // as _5F.
    QTest::newRow("empty") << QString() << QStringLiteral("_");
    QTest::newRow("path") << QStringLiteral("../../etc") << QStringLiteral(".._2F.._2Fetc");
    QTest::newRow("backslash and colon") << QStringLiteral("c:\\x") << QStringLiteral("c_3A_5Cx");
    // Escapes are the UTF-8 bytes in upper-case hex, three for each of these characters.
    QTest::newRow("chinese") << QStringLiteral("张三") << QStringLiteral("_E5_BC_A0_E4_B8_89");
}

void TestLocCtpFields::flowFolderNameStaysInItsFolder()
{
    QFETCH(QString, userId);
    QFETCH(QString, folder);
    QCOMPARE(locctp::flowFolderName(userId), folder);
}

// Names that the old mapping folded onto one folder each get their own.
void TestLocCtpFields::flowFolderNamesNeverShared()
{
    // The entries must differ from one another, as a repeated name would shrink the set and fail
    // the test. Some are the escaped form of others: "." gives _2E, while "_2E" gives _5F2E.
    const QStringList names{QString(),          QStringLiteral("."),  QStringLiteral(".."), QStringLiteral("_"),
                            QStringLiteral("__"), QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("a_b"),
                            QStringLiteral("a b"), QStringLiteral("a/b"), QStringLiteral("_2E"), QStringLiteral("_5F")};
    QSet<QString> folders;
    for (const QString &name : names)
        folders.insert(locctp::flowFolderName(name));
    QCOMPARE(folders.size(), names.size());
}

void TestLocCtpFields::counterCodeSelectsVariant_data()
{
    QTest::addColumn<QString>("code");
    // The variant is held as an int, which QTest can store and print without the enum being
    // registered as a metatype.
    QTest::addColumn<int>("variant");
    using locctp::CounterVariant;
    QTest::newRow("DEZ") << QStringLiteral("DEZ") << int(CounterVariant::Halvard);
    QTest::newRow("VAVUDU") << QStringLiteral("VAVUDU") << int(CounterVariant::Halvard);
    QTest::newRow("JYS") << QStringLiteral("JYS") << int(CounterVariant::JieYiSi);
    QTest::newRow("QS") << QStringLiteral("QS") << int(CounterVariant::QuanShang);
    QTest::newRow("RH") << QStringLiteral("RH") << int(CounterVariant::RongHang);
    QTest::newRow("other") << QStringLiteral("CTP") << int(CounterVariant::Unknown);
    QTest::newRow("empty") << QString() << int(CounterVariant::Unknown);
}

void TestLocCtpFields::counterCodeSelectsVariant()
{
    QFETCH(QString, code);
    QFETCH(int, variant);
    QCOMPARE(int(locctp::counterVariantFromCode(code)), variant);
}

void TestLocCtpFields::counterTextsAreGb18030()
{
    // A character beyond GBK (four bytes in GB18030) and a field without its terminator.
    const QByteArray bytes("\x95\x32\x82\x36\xB6\xB9", 6);
    QCOMPARE(locctp::counterText(bytes.constData(), 6), QString::fromUcs4(U"\U00020000豆"));
    // The length alone ends the text here: four bytes take in the first character and leave out
    // the two bytes of the second.
    QCOMPARE(locctp::counterText(bytes.constData(), 4), QString::fromUcs4(U"\U00020000"));
    // A zero byte ends the text before the width does; in the next line the width ends it first.
    QCOMPARE(locctp::fieldText("rb2105\0junk", 11), QStringLiteral("rb2105"));
    QCOMPARE(locctp::fieldText("rb2105", 2), QStringLiteral("rb"));
    char field[8];
    // The result counts encoded bytes: this one character is two UTF-16 units in the QString but
    // four bytes in the field.
    QCOMPARE(locctp::copyToCharField(field, QString::fromUcs4(U"\U00020000"), 8), 4);
    QCOMPARE(QByteArray(field, 4), QByteArray("\x95\x32\x82\x36", 4));
}

void TestLocCtpFields::newRecordsStartEmpty()
{
    // Default construction leaves a plain number without an initializer indeterminate, so these
    // zeros hold only while the records initialize their own members.
    const LOCLoginAccountInfo info;
    QCOMPARE(info.m_loginResult, 0);
    QVERIFY(info.m_account.m_accountID.isEmpty() && info.m_positionList.isEmpty() && info.m_orderList.isEmpty()
            && info.m_tradeList.isEmpty());
    const LOCInstrumentMarginRateModel rate;
    QCOMPARE(int(rate.m_hedgeType), 0);
    QCOMPARE(rate.m_investorRange, 0);
    QVERIFY(!rate.m_isRelative);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestLocCtpFields)
#include "tst_locctpfields.moc"
