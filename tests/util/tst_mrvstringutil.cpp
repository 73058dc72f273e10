/*
 * Pins down the text helpers: cleaned and shortened names, result code texts, instrument id
 * classification, price ranges and rounding, and the pinyin lookup with its table. Cases mostly
 * live in data tables whose rows are fetched one at a time by the matching test and compared for
 * an exact result. Where a helper also reports a problem, a log capture made before the call
 * checks that the message appears or stays away. The option manager is a process-wide singleton,
 * so the test that fills it hands it an empty value again before it ends. The last test measures
 * real time and needs a running event dispatcher.
 */
#include "platform/textcodec.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "support/logcapture.h"
#include "util/mrvpinyintable.h"
#include "util/mrvstringutil.h"
#include "util/mrvwait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <functional>

using TextFunction = QString (*)(int);

// Splits a two-byte GBK code into bytes, lead byte first, as the codec reads them: 0xB0A1 becomes
// B0 A1. The code must already be in its unsigned form, from 0 to 65535.
static QByteArray gbCode(int code)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(code >> 8));
    bytes.append(static_cast<char>(code & 0xFF));
    return bytes;
}
// Qt Test stores row values as metatypes, so the function pointer type is registered here, ahead
// of the addColumn and QFETCH calls that use it.
Q_DECLARE_METATYPE(TextFunction)

class TestStringUtil : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data": the data slot runs first,
    // then the test runs once per row. Renaming one without the other breaks the pair. Values in a
    // row must follow the order and types of the addColumn calls.
    void visibleNames_data();
    void visibleNames();
    void boundedTexts_data();
    void boundedTexts();
    void codeTexts_data();
    void codeTexts();
    void combinationIds_data();
    void combinationIds();
    void optionIds_data();
    void optionIds();
    void priceAndVolumeTests();
    void formats_data();
    void formats();
    void pricesOnTheTickGrid_data();
    void pricesOnTheTickGrid();
    void productIds_data();
    void productIds();
    void optionProductComesFromTheOptionManager();
    void pinyin_data();
    void pinyin();
    void pinyinTableAnchors();
    void pinyinTableSpellsEachBoundary();
    void waitsKeepEventsFlowing();
};

// Unwanted characters are dropped, not replaced by a space, so a line break inside the name leaves
// both halves joined. Dropping the escape character does not take the rest of its sequence along:
// the printable "[31m" stays.
void TestStringUtil::visibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString rebar = QStringLiteral("螺纹钢2408");
    QTest::newRow("clean") << rebar << rebar;
    QTest::newRow("line breaks") << QStringLiteral("螺纹钢\r\n2408\t") << rebar;
    QTest::newRow("escape and bell") << QStringLiteral("\x1b[31m螺纹钢\a2408") << QStringLiteral("[31m螺纹钢2408");
    // The literal is split before 2408 because a hex escape takes in as many hex digits as follow;
    // unsplit, \x9b would swallow the digits of the name.
    QTest::newRow("DEL and C1") << QStringLiteral("螺纹钢\x7f\x85\x9b" "2408") << rebar;
    QTest::newRow("right-to-left override") << QStringLiteral("螺纹钢\u202e2408\u202c") << rebar;
    QTest::newRow("isolates and marks") << QStringLiteral("\u2067螺纹钢\u200f2408\u2069\u200e\u061c") << rebar;
    QTest::newRow("line and paragraph separators") << QStringLiteral("螺纹钢\u20282408\u2029") << rebar;
    QTest::newRow("only controls") << QStringLiteral("\u202e\n") << QString();
    QTest::newRow("markup stays text") << QStringLiteral("<b>rb</b>") << QStringLiteral("<b>rb</b>");
}

void TestStringUtil::visibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(MRVStringUtil::visibleName(name), shown);
}

// The bound counts UTF-16 units of the original text, and the ellipsis comes on top of it: with a
// bound of 3, a shortened text can be 4 units long. A text of exactly the bound is left as it is.
void TestStringUtil::boundedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("shown");
    const QString ellipsis(QChar(0x2026));
    const QString clef = QStringLiteral("\U0001D11E"); // one character, two UTF-16 units
    QTest::newRow("empty") << QString() << 3 << QString();
    QTest::newRow("at the bound") << QStringLiteral("螺纹钢") << 3 << QStringLiteral("螺纹钢");
    QTest::newRow("past the bound") << QStringLiteral("螺纹钢2408") << 3 << QStringLiteral("螺纹钢") + ellipsis;
    // The text is 6 units long: a, b, the two halves of the clef, c, d. A cut after 3 units would
    // keep half of the clef, so the result steps back to "ab" before the ellipsis.
    QTest::newRow("a pair at the cut stays whole") << QStringLiteral("ab") + clef + QStringLiteral("cd") << 3
                                                   << QStringLiteral("ab") + ellipsis;
    QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('x')) << int(MRVStringUtil::shownChars)
                                << QString(MRVStringUtil::shownChars, QLatin1Char('x')) + ellipsis;
}

void TestStringUtil::boundedTexts()
{
    QFETCH(QString, text);
    QFETCH(int, most);
    QFETCH(QString, shown);
    QCOMPARE(MRVStringUtil::bounded(text, most), shown);
}

void TestStringUtil::codeTexts_data()
{
    QTest::addColumn<TextFunction>("function");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // One row type serves the whole family of int-to-text functions. Unknown codes fall into two
    // styles: some functions give a message that ends in the code, others a fixed text such as
    // "?". Plain and close orders have separate code sets: -2, -3 and -22 are known for closing
    // alone, -100 for plain orders alone, so the two functions can't be merged without failing
    // rows here.
    struct Row
    {
        const char *name;
        TextFunction function;
        int code;
        const char *text;
    };
    const Row rows[] = {
        {"command 0", &MRVStringUtil::getCommandResultText, 0, "成功"},
        {"command -999", &MRVStringUtil::getCommandResultText, -999, "账户连接状态错误"},
        {"command -1000", &MRVStringUtil::getCommandResultText, -1000, "未能找到该账户"},
        {"command -9999", &MRVStringUtil::getCommandResultText, -9999, "发生了未知错误"},
        {"command other", &MRVStringUtil::getCommandResultText, 7, "无法识别的错误代码:7"},
        {"status 0", &MRVStringUtil::getTraderStatusText, 0, "未连接"},
        {"status 1", &MRVStringUtil::getTraderStatusText, 1, "正在连接"},
        {"status 2", &MRVStringUtil::getTraderStatusText, 2, "正在登录"},
        {"status 3", &MRVStringUtil::getTraderStatusText, 3, "正在确认"},
        {"status 4", &MRVStringUtil::getTraderStatusText, 4, "登录失败"},
        {"status 5", &MRVStringUtil::getTraderStatusText, 5, "已确认"},
        {"status 6", &MRVStringUtil::getTraderStatusText, 6, "确认失败"},
        {"status 7", &MRVStringUtil::getTraderStatusText, 7, "正在断开"},
        {"status 8", &MRVStringUtil::getTraderStatusText, 8, "已断开"},
        {"status 9", &MRVStringUtil::getTraderStatusText, 9, "连接错误"},
        {"status -1", &MRVStringUtil::getTraderStatusText, -1, "无效状态"},
        {"status 10", &MRVStringUtil::getTraderStatusText, 10, "无效状态"},
        {"insert 0", &MRVStringUtil::getOrderInsertResultText, 0, "下单发送成功"},
        {"insert -1", &MRVStringUtil::getOrderInsertResultText, -1, "发生了CTP通用错误"},
        {"insert -10", &MRVStringUtil::getOrderInsertResultText, -10, "服务器端登录状态发生了错误"},
        {"insert -20", &MRVStringUtil::getOrderInsertResultText, -20, "当前风控状态禁止开仓"},
        {"insert -21", &MRVStringUtil::getOrderInsertResultText, -21, "当前风控状态禁止平仓"},
        {"insert -100", &MRVStringUtil::getOrderInsertResultText, -100, "发生了重复下单错误"},
        {"insert -2 (close only)", &MRVStringUtil::getOrderInsertResultText, -2, "无法识别的下单错误代码:-2"},
        {"insert -3 (close only)", &MRVStringUtil::getOrderInsertResultText, -3, "无法识别的下单错误代码:-3"},
        {"insert -22 (close only)", &MRVStringUtil::getOrderInsertResultText, -22, "无法识别的下单错误代码:-22"},
        {"close 0", &MRVStringUtil::getCloseOrderInsertResultText, 0, "下单发送成功"},
        {"close -1", &MRVStringUtil::getCloseOrderInsertResultText, -1, "发生了CTP通用错误"},
        {"close -2", &MRVStringUtil::getCloseOrderInsertResultText, -2, "没有该合约的持仓"},
        {"close -3", &MRVStringUtil::getCloseOrderInsertResultText, -3, "该持仓已经正在被平仓"},
        {"close -10", &MRVStringUtil::getCloseOrderInsertResultText, -10, "服务器端登录状态发生了错误"},
        {"close -20", &MRVStringUtil::getCloseOrderInsertResultText, -20, "当前风控状态禁止开仓"},
        {"close -21", &MRVStringUtil::getCloseOrderInsertResultText, -21, "当前风控状态禁止平仓"},
        {"close -22", &MRVStringUtil::getCloseOrderInsertResultText, -22, "当前风控状态禁止开仓与平仓"},
        {"close -100 (plain only)", &MRVStringUtil::getCloseOrderInsertResultText, -100,
         "无法识别的下单错误代码:-100"},
        {"action 0", &MRVStringUtil::getOrderActionResultText, 0, "撤单发送成功"},
        {"action -1", &MRVStringUtil::getOrderActionResultText, -1, "发生了CTP通用错误"},
        {"action -10", &MRVStringUtil::getOrderActionResultText, -10, "服务器端登录状态发生了错误"},
        {"action other", &MRVStringUtil::getOrderActionResultText, -20, "无法识别的撤单错误代码:-20"},
        {"order status 0", &MRVStringUtil::getOrderStatusText, 0, "未成交"},
        {"order status 1", &MRVStringUtil::getOrderStatusText, 1, "部分成交"},
        {"order status 2", &MRVStringUtil::getOrderStatusText, 2, "已成交"},
        {"order status 3", &MRVStringUtil::getOrderStatusText, 3, "已取消"},
        {"order status 4", &MRVStringUtil::getOrderStatusText, 4, "错误"},
        {"order status 5", &MRVStringUtil::getOrderStatusText, 5, "已触发"},
        {"order status other", &MRVStringUtil::getOrderStatusText, 6, "无法识别的下单状态代码:6"},
        {"offset 0", &MRVStringUtil::getOffsetText, 0, "开仓"},
        {"offset 1", &MRVStringUtil::getOffsetText, 1, "平仓"},
        {"offset 2", &MRVStringUtil::getOffsetText, 2, "平今"},
        {"offset other", &MRVStringUtil::getOffsetText, 3, "无法识别的开平代码:3"},
        {"hedge 0", &MRVStringUtil::getHedgeText, 0, "投机"},
        {"hedge 1", &MRVStringUtil::getHedgeText, 1, "套利"},
        {"hedge 2", &MRVStringUtil::getHedgeText, 2, "保值"},
        {"hedge 5", &MRVStringUtil::getHedgeText, 5, "做市商"},
        {"hedge 3", &MRVStringUtil::getHedgeText, 3, "无法识别的投保代码:3"},
        {"open permission 0", &MRVStringUtil::getOpenPermissionText, 0, "禁"},
        {"open permission 1", &MRVStringUtil::getOpenPermissionText, 1, "部"},
        {"open permission 2", &MRVStringUtil::getOpenPermissionText, 2, "可"},
        {"open permission other", &MRVStringUtil::getOpenPermissionText, 3, "?"},
        {"close permission 0", &MRVStringUtil::getClosePermissionText, 0, "禁"},
        {"close permission 2", &MRVStringUtil::getClosePermissionText, 2, "可"},
        {"close permission other", &MRVStringUtil::getClosePermissionText, -1, "?"},
        {"warn 0", &MRVStringUtil::getWarnText, 0, "无"},
        {"warn 1", &MRVStringUtil::getWarnText, 1, "有"},
        {"warn other", &MRVStringUtil::getWarnText, 2, "?"},
        {"trigger 0", &MRVStringUtil::getTriggerModeText, 0, "小于"},
        {"trigger 1", &MRVStringUtil::getTriggerModeText, 1, "大于"},
        {"trigger 2", &MRVStringUtil::getTriggerModeText, 2, "小于等于"},
        {"trigger 3", &MRVStringUtil::getTriggerModeText, 3, "大于等于"},
        {"trigger other", &MRVStringUtil::getTriggerModeText, 4, "?"},
        {"price input 0", &MRVStringUtil::getPriceInputModeText, 0, "对手价"},
        {"price input 1", &MRVStringUtil::getPriceInputModeText, 1, "市价"},
        {"price input 2", &MRVStringUtil::getPriceInputModeText, 2, "超价"},
        {"price input 3", &MRVStringUtil::getPriceInputModeText, 3, "自定义"},
        {"price input other", &MRVStringUtil::getPriceInputModeText, 4, "?"},
        {"valid time 0", &MRVStringUtil::getValidTimeRangeText, 0, "当日有效"},
        {"valid time 1", &MRVStringUtil::getValidTimeRangeText, 1, "长期有效"},
        {"valid time other", &MRVStringUtil::getValidTimeRangeText, 2, "?"},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.function << row.code << QString::fromUtf8(row.text);
}

void TestStringUtil::codeTexts()
{
    QFETCH(TextFunction, function);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(function(code), text);
}

// A combination needs both a known prefix, in either case, and an ampersand. Without the ampersand
// the answer is false and nothing is logged; with it, an unknown prefix is false and logged. The
// logged id is upper-cased, so "XY a&b" is reported as "XY A&B".
void TestStringUtil::combinationIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("combination");
    QTest::addColumn<QString>("logged");
    QTest::newRow("SP spread") << "SP a2301&a2305" << true << QString();
    QTest::newRow("lower-case sp") << "sp a2301&a2305" << true << QString();
    QTest::newRow("SPD") << "SPD m2305&m2309" << true << QString();
    QTest::newRow("SPC") << "SPC a2305&m2305" << true << QString();
    QTest::newRow("IPS") << "IPS SF305&SM305" << true << QString();
    QTest::newRow("unknown prefix logs") << "XY a&b" << false << QStringLiteral("合约的首字母无法判断:XY A&B");
    QTest::newRow("no ampersand") << "SP a2301" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
}

void TestStringUtil::combinationIds()
{
    QFETCH(QString, id);
    QFETCH(bool, combination);
    QFETCH(QString, logged);
    LogCapture log;
    QCOMPARE(MRVStringUtil::isCombinationInstrumentID(id), combination);
    // An empty expected text means the prefix warning must be absent altogether; otherwise the
    // full message must appear exactly once, so a repeated warning fails too.
    if (logged.isEmpty())
        QVERIFY(!log.contains(QStringLiteral("合约的首字母无法判断")));
    else
        QCOMPARE(log.count(logged), 1);
}

// The C or P that marks an option must be upper case, and its presence alone is not enough. IC2103
// holds a C but is a six-character future, and the spread row holds both letters and is still no
// option.
void TestStringUtil::optionIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("option");
    QTest::newRow("dce call") << "m2105-C-3000" << true;
    QTest::newRow("cffex put") << "IO2103-P-4900" << true;
    QTest::newRow("czce call") << "SR105C5400" << true;
    QTest::newRow("six characters") << "IC2103" << false;
    QTest::newRow("future") << "cu2105" << false;
    QTest::newRow("lower-case letters only") << "m2105-c-3000" << false;
    QTest::newRow("spread with P and C") << "SP PC2301&PC2305" << false;
    QTest::newRow("blank") << "   " << false;
}

void TestStringUtil::optionIds()
{
    QFETCH(QString, id);
    QFETCH(bool, option);
    QCOMPARE(MRVStringUtil::isOptionInstrumentID(id), option);
}

// Valid and displayable are separate ranges, and neither contains the other. Price 0 can be
// displayed but is not valid, while 99999999 is valid but not displayable. Valid prices begin
// between 0.00009 and 0.0001 and end before 1e8; negative prices can be displayed, as -5 shows.
// For volumes 0 is already valid, and -1 is neither.
void TestStringUtil::priceAndVolumeTests()
{
    struct PriceRow
    {
        double price;
        bool valid;
        bool displayable;
    };
    const PriceRow prices[] = {
        {0.0, false, true},        {0.0001, true, true},       {0.00009, false, true},
        {-5.0, false, true},       {4123.3, true, true},       {99999998.9, true, true},
        {99999999.0, true, false}, {1e8, false, false},        {1e8 + 1, false, false},
    };
    for (const PriceRow &row : prices) {
        // Twelve significant digits keep the failing row recognisable; with the default six,
        // 99999998.9 and 1e8 would both be printed as 1e+08.
        QVERIFY2(MRVStringUtil::isValidPrice(row.price) == row.valid, qPrintable(QString::number(row.price, 'g', 12)));
        QVERIFY2(MRVStringUtil::isDisplayablePrice(row.price) == row.displayable,
                 qPrintable(QString::number(row.price, 'g', 12)));
    }
    struct VolumeRow
    {
        int volume;
        bool valid;
        bool displayable;
    };
    const VolumeRow volumes[] = {
        {-1, false, false}, {0, true, true}, {99999998, true, true}, {99999999, true, false},
    };
    for (const VolumeRow &row : volumes) {
        QCOMPARE(MRVStringUtil::isValidVolume(row.volume), row.valid);
        QCOMPARE(MRVStringUtil::isDisplayableVolume(row.volume), row.displayable);
    }
}

// Halves round away from zero, where rounding to even would turn 2.5 into 2. A negative value that
// rounds to nothing must lose its sign, giving "0" and not "-0". The 3e10 row exceeds the 32-bit
// range, so rounding through an int would fail it.
void TestStringUtil::formats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.5 rounds up") << 2.5 << 0 << "3";
    QTest::newRow("-2.5 rounds away from zero") << -2.5 << 0 << "-3";
    QTest::newRow("-0.4 is 0") << -0.4 << 0 << "0";
    QTest::newRow("negative decimals as 0") << 7.5 << -1 << "8";
    QTest::newRow("beyond int") << 3e10 << 0 << "30000000000";
    QTest::newRow("two decimals") << 1234.5678 << 2 << "1234.57";
    QTest::newRow("one decimal") << 3850.5 << 1 << "3850.5";
    QTest::newRow("padded") << 12.0 << 3 << "12.000";
}

void TestStringUtil::formats()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(MRVStringUtil::formatDouble(value, decimals), text);
    QCOMPARE(MRVStringUtil::formatPrice2(1234.5678), QStringLiteral("1234.57"));
}

void TestStringUtil::pricesOnTheTickGrid_data()
{
    // Quote prices come as 4-byte floats and ticks as 4-byte floats too; the result is the double
    // nearest the grid price's decimal text, so that x 10000 rounded is the grid price exactly. Only
    // a float's noise counts as on the grid: a price between two steps is not.
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("tick");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("grid");
    QTest::addColumn<bool>("onGrid");
    // The nearest float to 6000.2 is 6000.2001953125. That noise has to vanish from the result and
    // still count as on the grid, while a true distance from a step, as in the 3500.33 row, must
    // not.
    QTest::newRow("6000.2 as a float") << double(6000.2f) << double(0.2f) << 1 << 6000.2 << true;
    QTest::newRow("5123.4 as a float") << double(5123.4f) << double(0.2f) << 1 << 5123.4 << true;
    QTest::newRow("2048.4 as a float") << double(2048.4f) << double(0.2f) << 1 << 2048.4 << true;
    QTest::newRow("3500.2 as a float") << double(3500.2f) << double(0.2f) << 1 << 3500.2 << true;
    QTest::newRow("8191.8 as a float") << double(8191.8f) << double(0.2f) << 1 << 8191.8 << true;
    QTest::newRow("1999.98 as a float, tick 0.02") << double(1999.98f) << double(0.02f) << 2 << 1999.98 << true;
    QTest::newRow("between ticks goes to the nearer") << 3500.33 << double(0.2f) << 1 << 3500.4 << false;
    // Both typed prices lie halfway between two steps: 3500.3 is 17501.5 ticks and is expected to
    // go up to 3500.4, 3500.7 is 17503.5 ticks and goes down to 3500.6. Plain division by the
    // float tick, 0.200000003, gives about 17501.4997 for the first and would round to 3500.2, so
    // the tick's own noise matters as well.
    QTest::newRow("typed 3500.3 on a tick of 0.2") << 3500.3 << double(0.2f) << 1 << 3500.4 << false;
    QTest::newRow("typed 3500.7 on a tick of 0.2") << 3500.7 << double(0.2f) << 1 << 3500.6 << false;
    QTest::newRow("tick 0.005") << double(102.335f) << double(0.005f) << 3 << 102.335 << true;
    QTest::newRow("tick 5") << 19003.0 << 5.0 << 0 << 19005.0 << false;
    // 98001 / 50 is 1960.02, just 0.02 of a step away from the grid. A tolerance that wide,
    // measured in steps, would wrongly accept it.
    QTest::newRow("tick 50, a unit off") << 98001.0 << 50.0 << 0 << 98000.0 << false;
    QTest::newRow("a negative spread") << double(-20.4f) << double(0.2f) << 1 << -20.4 << true;
    // A tick of 0 must not be divided by; the number of decimals then sets the grid, so 3500.6
    // with none becomes 3501 and is off it.
    QTest::newRow("no tick: the decimals") << double(478.42f) << 0.0 << 2 << 478.42 << true;
    QTest::newRow("no tick, no decimals") << 3500.6 << 0.0 << 0 << 3501.0 << false;
    QTest::newRow("market price 0 stays") << 0.0 << double(0.2f) << 1 << 0.0 << true;
}

void TestStringUtil::pricesOnTheTickGrid()
{
    QFETCH(double, price);
    QFETCH(double, tick);
    QFETCH(int, decimals);
    QFETCH(double, grid);
    const double onGrid = MRVStringUtil::roundToTick(price, tick, decimals);
    // QCOMPARE on two doubles accepts a tiny relative difference. Seventeen significant digits
    // tell any two different doubles apart, so comparing the texts demands the exact same value.
    QCOMPARE(QString::number(onGrid, 'g', 17), QString::number(grid, 'g', 17));
    QCOMPARE(qRound64(onGrid * 10000), qRound64(grid * 10000));
    // The quoted name is the bool column of the current row, not the local double onGrid, which
    // holds the rounded price.
    QTEST(MRVStringUtil::isOnTickGrid(price, tick, decimals), "onGrid");
}

// Only the digits at the end are cut off and the rest is upper-cased, so the spread keeps its
// first number and becomes "SP A2301&A". An id with nothing left gives an empty product and
// exactly one log message; a found product gives none.
void TestStringUtil::productIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("product");
    QTest::newRow("shfe") << "rb2105" << "RB";
    QTest::newRow("czce") << "SR105" << "SR";
    QTest::newRow("no digits") << "cu" << "CU";
    QTest::newRow("spread") << "SP a2301&a2305" << "SP A2301&A";
    QTest::newRow("digits only") << "12345" << "";
    QTest::newRow("empty") << "" << "";
}

void TestStringUtil::productIds()
{
    QFETCH(QString, id);
    QFETCH(QString, product);
    LogCapture log;
    QCOMPARE(MRVStringUtil::getProductIDFromInstrumentID(id), product);
    QCOMPARE(log.count(QStringLiteral("未能获取到%1的productID").arg(id)), product.isEmpty() ? 1 : 0);
}

// An option id is not cut up like a future's: its product comes from the manager's models, in the
// stored spelling "m_o" without upper-casing. An option the manager doesn't hold gives an empty
// product, and unlike the failing ids in productIds() it logs nothing.
void TestStringUtil::optionProductComesFromTheOptionManager()
{
    LogCapture log;
    QCOMPARE(MRVStringUtil::getProductIDFromInstrumentID(QStringLiteral("m2105-C-3000")), QString());
    MRVOptionInstrumentModel option;
    option.m_instrumentID = QStringLiteral("m2105-C-3000");
    option.m_exchangeID = QStringLiteral("DCE");
    option.m_productID = QStringLiteral("m_o");
    MRVQuoteOptionInstrumentManager::getInstance()->setOptionInstrumentModel({option});
    QCOMPARE(MRVStringUtil::getProductIDFromInstrumentID(QStringLiteral("m2105-C-3000")), QStringLiteral("m_o"));
    QCOMPARE(MRVStringUtil::getProductIDFromInstrumentID(QStringLiteral("m2109-P-2800")), QString());
    // The singleton outlives this test, and the first check above relies on the option being
    // unknown at the start.
    MRVQuoteOptionInstrumentManager::getInstance()->setOptionInstrumentModel({});
    QVERIFY(!log.contains(QStringLiteral("productID")));
}

// A character takes the syllable of the last table boundary at or below its code. The full-width
// comma lies below the first boundary and disappears; level-2 characters lie above the last one,
// so they all spell "zuo", whatever their real reading. ASCII passes through, and the vowel ü is
// written as v.
void TestStringUtil::pinyin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pinyin");
    QTest::newRow("soybean meal") << "豆粕" << "doupo";
    QTest::newRow("rebar") << "螺纹钢" << "luowengang";
    QTest::newRow("ascii kept") << "ab1" << "ab1";
    QTest::newRow("full-width comma") << "，" << "";
    QTest::newRow("mixed") << "沪铜cu" << "hutongcu";
    QTest::newRow("first character") << "啊" << "a";
    QTest::newRow("last level-1 character") << "座" << "zuo";
    QTest::newRow("level 2 spells zuo") << "亍" << "zuo";
    QTest::newRow("lv and nv") << "绿女" << "lvnv";
    QTest::newRow("outside GBK") << "😀" << "?";
    QTest::newRow("empty") << "" << "";
}

void TestStringUtil::pinyin()
{
    QFETCH(QString, text);
    QFETCH(QString, pinyin);
    QCOMPARE(MRVStringUtil::getPinYin(text), pinyin);
}

void TestStringUtil::pinyinTableAnchors()
{
    const struct
    {
        const char *syllable;
        int code;
    } anchors[] = {{"a", -20319},   {"ai", -20317}, {"an", -20304},  {"ang", -20295}, {"guan", -17961},
                   {"na", -15165},  {"sui", -13340}, {"zun", -10256}, {"zuo", -10254}};
    QCOMPARE(MRVPinyinTable::count, 396);
    // Looks up each anchor by syllable and compares its code wherever the syllable occurs, so a
    // second entry with another code fails as well; the flag catches a syllable that is absent.
    for (const auto &anchor : anchors) {
        bool found = false;
        for (const MRVPinyinBoundary &entry : MRVPinyinTable::entries) {
            if (qstrcmp(entry.syllable, anchor.syllable) == 0) {
                QCOMPARE(entry.code, anchor.code);
                found = true;
            }
        }
        QVERIFY2(found, anchor.syllable);
    }
    // Codes must rise strictly, since each syllable's run ends where the next boundary begins; an
    // equal or swapped pair would leave a syllable with no run.
    for (int i = 1; i < MRVPinyinTable::count; ++i)
        QVERIFY(MRVPinyinTable::entries[i - 1].code < MRVPinyinTable::entries[i].code);
}

void TestStringUtil::pinyinTableSpellsEachBoundary()
{
    // The first character of each syllable's run, and the one just before it, round-trip through
    // the GBK codec into the syllable and its predecessor.
    for (int i = 0; i < MRVPinyinTable::count; ++i) {
        const MRVPinyinBoundary &entry = MRVPinyinTable::entries[i];
        // The table keeps codes as negative 16-bit values. Adding 65536 gives the unsigned form:
        // "ai" at -20317 becomes 45219, or 0xB0A3, and the code before it, 0xB0A2, must still
        // spell "a".
        const int code = entry.code + 65536;
        QCOMPARE(MRVStringUtil::getPinYin(TextCodec::fromGbk(gbCode(code))), QString::fromLatin1(entry.syllable));
        // The first syllable has no predecessor to compare with, and entries[i - 1] would read
        // before the table.
        if (i == 0)
            continue;
        int before = code - 1;
        // Cells in a row run from 0xA1 to 0xFE, so stepping back from a first cell leaves the
        // grid: 0xB1A1 would give 0xB1A0, and is turned into 0xB0FE instead.
        if ((before & 0xFF) < 0xA1)
            before = (((code >> 8) - 1) << 8) | 0xFE; // previous row's last cell
        QCOMPARE(MRVStringUtil::getPinYin(TextCodec::fromGbk(gbCode(before))),
                 QString::fromLatin1(MRVPinyinTable::entries[i - 1].syllable));
    }
}

void TestStringUtil::waitsKeepEventsFlowing()
{
    bool fired = false;
    // Falls due well inside the 40 ms wait, so it can fire in time only if the wait processes
    // events instead of just sleeping. The elapsed time has a lower bound alone, which lets a slow
    // machine pass.
    QTimer::singleShot(5, this, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    waitMs(40);
    QVERIFY(clock.elapsed() >= 40);
    QVERIFY(fired);

    fired = false;
    // This timer is due at once but must stay pending through the zero wait. The 30 ms wait
    // afterwards delivers it, which also shows that the MRVStringUtil variant handles events.
    QTimer::singleShot(0, this, [&fired] { fired = true; });
    waitMs(0);
    QVERIFY(!fired); // no events for a zero wait
    MRVStringUtil::waitMs(30);
    QVERIFY(fired);
}

// Creates a QCoreApplication without a GUI, which the timers need. The moc output is included
// below because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestStringUtil)
#include "tst_mrvstringutil.moc"
