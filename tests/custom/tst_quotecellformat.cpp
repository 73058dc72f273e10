/*
 * Checks the text, tone and font that MRVQuoteCellFormat gives for one column of a quote row. Two
 * builders fill a plain or combination row and an option row with known cell values. The data
 * tables then name a column and its expected result, and the matching test slot builds the row,
 * formats that column and compares. Much of the table deals with absent values: a large marker
 * number, zero or negative prices, and cells that were never updated, each of which must come out
 * as a dash mark or a blank instead of a number.
 */
#include "custom/quoteview/mrvquotecellformat.h"

#include <QtTest>

using Tone = MRVQuoteCellText::Tone;
// QTest carries table values through the meta-type system, so the Tone column and its QFETCH need
// this declaration. It has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(MRVQuoteCellText::Tone)

namespace {

// 100000000 is 2^8 * 390625, which a float holds exactly, so comparing with == and != against this
// value is reliable, also after widening to double.
constexpr float sentinel = 100000000.0f;

// A row with last price, pre-settlement, change and ratio as given; volumes and money fixed.
MRVQuoteRowData row(bool combination, float last, float preSettlement, int lastVolume = 3, double money = 5.0e5)
{
    // Columns 1, 2 and 22 are expected to show these model strings, and column 20 shows multiple.
    // The builder fills no cell for them, so an expected text such as "cu2403" can only come from
    // here.
    MRVQuoteRowData r;
    r.model.m_instrumentID = combination ? QStringLiteral("SP a2401&a2405") : QStringLiteral("cu2403");
    r.model.m_instrumentName = QStringLiteral("沪铜2403");
    r.model.m_exchangeID = QStringLiteral("SHFE");
    r.combination = combination;
    r.dot = 1;
    // The step matters to the spread cases: with 0.5, a previous settlement of 0.2 is too small to
    // measure a change from, while 0.5 is just enough.
    r.tick = 0.5;
    r.multiple = 5;
    // These seven price cells share one value, so a case can pick whichever price column it wants
    // and still pass a single last price.
    for (int c : {3, 5, 6, 15, 16, 17, 18})
        r.cells[size_t(c)].setFloat(last);
    r.cells[4].setInt(lastVolume);
    // For a combination the bid volume holds the same number as the no-value mark, while the ask
    // volume below stays a real 7. The pair shows that the formatter decides by the value in the
    // cell, not by the column.
    r.cells[7].setInt(combination ? 100000000 : 12);
    r.cells[8].setInt(7);
    r.cells[9].setInt(900);
    r.cells[10].setDouble(money);
    // The mark must be caught before subtracting. Otherwise the difference would be a huge number
    // that no longer equals the mark and would pass for a real change.
    const bool priced = last != sentinel && preSettlement != sentinel;
    r.cells[11].setFloat(priced ? last - preSettlement : sentinel);
    // Dividing by the absolute value keeps the sign of the move when prices are below zero: from
    // -20 to -10 the change is 10 and the ratio 10 / 20 = 0.5, a rise. Dividing by -20 itself
    // would give -0.5. A settlement of 0 stores the mark, which also avoids a division by zero.
    r.cells[12].setDouble(priced && preSettlement != 0 ? double((last - preSettlement) / std::abs(preSettlement))
                                                       : double(sentinel));
    r.cells[13].setInt(4000);
    r.cells[14].setInt(-20);
    r.cells[19].setFloat(preSettlement);
    // Every cell gets a non-negative update time so that it counts as quoted.
    // spreadWithoutQuoteShowsNoPrice sets it to -1 and expects the same values to vanish.
    for (MRVQuoteCellValue &cell : r.cells)
        cell.updateTime = 93000;
    return r;
}

// An option row: every price cell at `last`, the change cells as given, previous settlement apart.
MRVOptionQuoteRowData optionRow(float last, float preSettlement, float change, double ratio, int tick = 5)
{
    // Change and ratio are passed in, not computed from the prices, so a case can store values
    // that disagree with the last price and prove that the formatter hides them.
    MRVOptionQuoteRowData r;
    r.option.m_instrumentID = QStringLiteral("m2405-C-3000");
    r.option.m_instrumentName = QStringLiteral("豆粕购3000");
    r.option.m_exchangeID = QStringLiteral("DCE");
    r.option.m_volumeMultiple = 10;
    // The decimals come from the function under test: the default tick of 5 gives 4, hence
    // expected texts such as "12.5000". If optionPriceDecimals breaks, optionCells fails along
    // with optionDecimals.
    r.dot = MRVQuoteCellFormat::optionPriceDecimals(tick);
    for (int c : {3, 5, 6, 15, 16, 17, 18})
        r.cells[size_t(c)].setFloat(last);
    r.cells[4].setInt(2);
    r.cells[7].setInt(12);
    r.cells[10].setDouble(123456789.0);
    r.cells[11].setFloat(change);
    r.cells[12].setDouble(ratio);
    r.cells[14].setInt(-20);
    r.cells[19].setFloat(preSettlement);
    return r;
}

} // namespace

// QTest finds the private slots by name through the meta-object and runs them in declaration
// order. A slot ending in _data supplies the rows for the slot with the same name before the
// suffix, so both must be renamed together. The class is defined in a .cpp file, which is why the
// generated .moc is included at the end.
class TestQuoteCellFormat : public QObject
{
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void spreadWithoutQuoteShowsNoPrice();
    void amounts_data();
    void amounts();
    void priceComparisonTruncatesAtTheDecimals();
    void optionDecimals_data();
    void optionDecimals();
    void optionCells_data();
    void optionCells();
    void optionWithoutStoreUnit();
};

void TestQuoteCellFormat::cells_data()
{
    // Values in each row below must be streamed in this column order and with exactly these types.
    // A float column needs the f suffix, because QTest rejects a double there.
    QTest::addColumn<bool>("combination");
    QTest::addColumn<float>("last");
    QTest::addColumn<float>("preSettlement");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tone>("tone");

    const QString none = QStringLiteral("——");
    // Plain rows: prices against the pre-settlement price.
    QTest::newRow("last above pre-settlement: rise") << false << 101.0f << 100.0f << 3 << "101.0" << Tone::Rise;
    QTest::newRow("bid below: fall") << false << 99.5f << 100.0f << 5 << "99.5" << Tone::Fall;
    QTest::newRow("high equal: flat") << false << 100.0f << 100.0f << 16 << "100.0" << Tone::Flat;
    // A plain row without a previous settlement keeps its price and only loses the comparison, so
    // the tone is Flat. The change and ratio columns have nothing to show in that situation and
    // give the mark.
    QTest::newRow("no pre-settlement: flat") << false << 101.0f << 0.0f << 3 << "101.0" << Tone::Flat;
    QTest::newRow("last 0: no price") << false << 0.0f << 100.0f << 3 << none << Tone::Text;
    // The builder stores 0 - 100 = -100 as the change and -1 as the ratio here. Both look valid,
    // so the formatter has to look at the last price as well as at the cell it formats.
    QTest::newRow("last 0: no change") << false << 0.0f << 100.0f << 11 << none << Tone::Text;
    QTest::newRow("last 0: no ratio") << false << 0.0f << 100.0f << 12 << none << Tone::Text;
    QTest::newRow("change rises") << false << 101.0f << 100.0f << 11 << "1.0" << Tone::Rise;
    QTest::newRow("change falls") << false << 98.0f << 100.0f << 11 << "-2.0" << Tone::Fall;
    QTest::newRow("no change: flat") << false << 100.0f << 100.0f << 11 << "0.0" << Tone::Flat;
    QTest::newRow("ratio in percent") << false << 101.0f << 100.0f << 12 << "1.00%" << Tone::Rise;
    QTest::newRow("pre-settlement in flat") << false << 101.0f << 100.0f << 19 << "100.0" << Tone::Flat;
    QTest::newRow("pre-settlement 0") << false << 101.0f << 0.0f << 19 << none << Tone::Text;
    QTest::newRow("last volume") << false << 101.0f << 100.0f << 4 << "3" << Tone::Text;
    QTest::newRow("volume") << false << 101.0f << 100.0f << 9 << "900" << Tone::Text;
    // The builder's default turnover of 500000 divided by 10000 gives 50.
    QTest::newRow("turnover") << false << 101.0f << 100.0f << 10 << "50万" << Tone::Text;
    QTest::newRow("open-interest change") << false << 101.0f << 100.0f << 14 << "-20" << Tone::Text;
    // The test passes displayRow 7, and the serial counts from 1, so it reads 8.
    QTest::newRow("serial") << false << 101.0f << 100.0f << 0 << "8" << Tone::Text;
    QTest::newRow("code") << false << 101.0f << 100.0f << 2 << "cu2403" << Tone::Text;
    QTest::newRow("multiple") << false << 101.0f << 100.0f << 20 << "5" << Tone::Text;
    QTest::newRow("last trading day blank") << false << 101.0f << 100.0f << 21 << QString() << Tone::Text;
    QTest::newRow("exchange") << false << 101.0f << 100.0f << 22 << "SHFE" << Tone::Text;

    // The record's mark for "no value" is never a price, whichever price cell holds it.
    for (int c : {3, 5, 6, 15, 16, 17, 18})
        QTest::newRow(qPrintable(QStringLiteral("no-value mark in cell %1").arg(c)))
            << false << sentinel << 100.0f << c << none << Tone::Text;
    QTest::newRow("no-value mark: no change") << false << sentinel << 100.0f << 11 << none << Tone::Text;
    QTest::newRow("no-value pre-settlement") << false << 101.0f << sentinel << 19 << none << Tone::Text;
    // Compare this with the combination case further down: a plain row still shows its price when
    // the previous settlement is missing, while a combination shows the mark.
    QTest::newRow("no-value pre-settlement: flat price") << false << 101.0f << sentinel << 3 << "101.0" << Tone::Flat;
    QTest::newRow("no-value pre-settlement: no change") << false << 101.0f << sentinel << 11 << none << Tone::Text;
    QTest::newRow("no-value pre-settlement: no ratio") << false << 101.0f << sentinel << 12 << none << Tone::Text;
    // These values are not equal to the mark, so a plain equality test in the formatter would let
    // them through. An infinity, the lowest float and the negated mark must all be recognised as
    // no price.
    QTest::newRow("combination from a leg without price: -inf")
        << true << -std::numeric_limits<float>::infinity() << 10.0f << 3 << none << Tone::Text;
    QTest::newRow("combination from a leg without price: lowest float")
        << true << std::numeric_limits<float>::lowest() << 10.0f << 5 << none << Tone::Text;
    QTest::newRow("combination minus the mark") << true << -sentinel << 10.0f << 6 << none << Tone::Text;

    // Combinations: the sentinel hides prices; volumes, turnover and interest are never shown.
    QTest::newRow("combination price") << true << 12.0f << 10.0f << 3 << "12.0" << Tone::Rise;
    QTest::newRow("combination price without pre-settlement") << true << 12.0f << sentinel << 3 << none << Tone::Text;
    QTest::newRow("combination sentinel price") << true << sentinel << 10.0f << 6 << none << Tone::Text;
    // A spread is a difference between prices and may be zero or negative, so the plain-row rule
    // that 0 means no price must not be applied to combinations.
    QTest::newRow("combination negative price is a price") << true << -3.0f << 10.0f << 3 << "-3.0" << Tone::Fall;
    QTest::newRow("combination last volume") << true << 12.0f << 10.0f << 4 << none << Tone::Text;
    QTest::newRow("combination sentinel bid volume") << true << 12.0f << 10.0f << 7 << none << Tone::Text;
    QTest::newRow("combination ask volume") << true << 12.0f << 10.0f << 8 << "7" << Tone::Text;
    QTest::newRow("combination volume") << true << 12.0f << 10.0f << 9 << none << Tone::Text;
    QTest::newRow("combination turnover") << true << 12.0f << 10.0f << 10 << none << Tone::Text;
    QTest::newRow("combination open interest") << true << 12.0f << 10.0f << 13 << none << Tone::Text;
    QTest::newRow("combination interest change") << true << 12.0f << 10.0f << 14 << none << Tone::Text;
    QTest::newRow("combination sentinel ratio") << true << sentinel << 10.0f << 12 << none << Tone::Text;
    QTest::newRow("combination sentinel pre-settlement") << true << 12.0f << sentinel << 19 << none << Tone::Text;
    // A change is measured from a previous settlement of at least a step, on the side of its size.
    QTest::newRow("spread up from below zero: change") << true << -10.0f << -20.0f << 11 << "10.0" << Tone::Rise;
    QTest::newRow("spread up from below zero: ratio") << true << -10.0f << -20.0f << 12 << "50.00%" << Tone::Rise;
    QTest::newRow("spread down below zero: ratio") << true << -30.0f << -20.0f << 12 << "-50.00%" << Tone::Fall;
    // The stored change is 5 - 0 = 5, a usable number, yet it must be hidden because the
    // settlement is below one step.
    QTest::newRow("spread settled at 0: no change") << true << 5.0f << 0.0f << 11 << none << Tone::Text;
    QTest::newRow("spread settled at 0: no ratio") << true << 5.0f << 0.0f << 12 << none << Tone::Text;
    QTest::newRow("spread settled under a step: no ratio") << true << 5.0f << 0.2f << 12 << none << Tone::Text;
    // The settlement equals the step of 0.5, so the limit is inclusive: (1.0 - 0.5) / 0.5 = 1,
    // shown as 100.00%.
    QTest::newRow("spread settled at a step: ratio") << true << 1.0f << 0.5f << 12 << "100.00%" << Tone::Rise;
    QTest::newRow("spread not traded: no change") << true << sentinel << -20.0f << 11 << none << Tone::Text;
    QTest::newRow("no pre-settlement: no change") << false << 101.0f << 0.0f << 11 << none << Tone::Text;
    QTest::newRow("no pre-settlement: no ratio") << false << 101.0f << 0.0f << 12 << none << Tone::Text;
    QTest::newRow("no-value last: no change") << false << sentinel << 100.0f << 11 << none << Tone::Text;
}

void TestQuoteCellFormat::cells()
{
    QFETCH(bool, combination);
    QFETCH(float, last);
    QFETCH(float, preSettlement);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(Tone, tone);
    const MRVQuoteRowData r = row(combination, last, preSettlement);
    MRVQuoteCellFormat::Input in;
    // The input holds a pointer to the row, so the row must stay alive until format has returned.
    in.row = &r;
    in.displayRow = 7;
    const MRVQuoteCellText cell = MRVQuoteCellFormat::format(column, in);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.tone, tone);
    // Name, code and exchange use the text font. Every other column in the table expects the
    // number font, including column 21, whose text is blank.
    const bool textColumn = column == 1 || column == 2 || column == 22;
    QCOMPARE(cell.font, textColumn ? MRVQuoteCellText::TextFont : MRVQuoteCellText::NumberFont);
}

// A spread's 0 is a price; a spread never quoted, or cleared when the quote link went, shows none.
void TestQuoteCellFormat::spreadWithoutQuoteShowsNoPrice()
{
    MRVQuoteRowData r = row(true, 0.0f, 0.0f);
    MRVQuoteCellFormat::Input in;
    in.row = &r;
    QCOMPARE(MRVQuoteCellFormat::format(3, in).text, QStringLiteral("0.0"));
    QCOMPARE(MRVQuoteCellFormat::format(19, in).text, QStringLiteral("0.0"));
    // Only the update time changes between the two halves of the test; the prices stay 0. This
    // pins the rule that -1, not the value 0, marks a spread as unquoted.
    for (MRVQuoteCellValue &cell : r.cells)
        cell.updateTime = -1;
    for (int column : {3, 5, 6, 15, 16, 17, 18, 19})
        QVERIFY2(MRVQuoteCellFormat::format(column, in).text == QStringLiteral("——"), qPrintable(QString::number(column)));
}

void TestQuoteCellFormat::amounts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("hundred millions") << 123456789.0 << "1.23亿";
    // 98765432 / 10000 is 9876.5432, and the fraction is cut: rounding would give 9877.
    QTest::newRow("ten thousands") << 98765432.0 << "9876万";
    QTest::newRow("below 100000") << 99999.0 << "99999";
    QTest::newRow("exactly 100000") << 100000.0 << "10万";
    // The unit is chosen from the raw value, before rounding. 99999.6 is under 100000, so it is
    // written as a plain whole number and rounds to 100000, not to the form used for exactly
    // 100000.
    QTest::newRow("rounds up below 100000") << 99999.6 << "100000";
    QTest::newRow("exactly 100000000") << 100000000.0 << "1.00亿";
}

void TestQuoteCellFormat::amounts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(MRVQuoteCellFormat::formatAmount(value), text);
    // Negative turnover is the mark for none.
    const MRVQuoteRowData r = row(false, 1, 1, 0, -1.0);
    MRVQuoteCellFormat::Input in;
    in.row = &r;
    QCOMPARE(MRVQuoteCellFormat::format(10, in).text, QStringLiteral("——"));
}

void TestQuoteCellFormat::priceComparisonTruncatesAtTheDecimals()
{
    // The result is 0, -1 or 1 for equal, first lower and first higher. At one decimal 100.04 is
    // 100.0, so differences too small to be displayed do not colour a price.
    QCOMPARE(MRVQuoteCellFormat::comparePrice(100.0, 100.04, 1), 0);
    QCOMPARE(MRVQuoteCellFormat::comparePrice(100.0, 100.1, 1), -1);
    QCOMPARE(MRVQuoteCellFormat::comparePrice(100.0, 99.9, 1), 1);
    // A negative last volume of a plain row is hidden; the favourite mark follows the name.
    const MRVQuoteRowData r = row(false, 101, 100, -1);
    MRVQuoteCellFormat::Input in;
    in.row = &r;
    QCOMPARE(MRVQuoteCellFormat::format(4, in).text, QStringLiteral("——"));
    QCOMPARE(MRVQuoteCellFormat::format(1, in).text, QStringLiteral("沪铜2403"));
    in.favourite = true;
    QCOMPARE(MRVQuoteCellFormat::format(1, in).text, QStringLiteral("沪铜2403(自)"));
}

void TestQuoteCellFormat::optionDecimals_data()
{
    QTest::addColumn<int>("tick");
    QTest::addColumn<int>("decimals");
    // The tick behaves as a count of ten-thousandths: decimals start at 4 and drop by one for each
    // trailing zero, never below 0. So 5 gives 4, 10 gives 3, and 2000 with three zeros gives 1.
    QTest::newRow("1") << 1 << 4;
    QTest::newRow("5") << 5 << 4;
    QTest::newRow("10") << 10 << 3;
    QTest::newRow("2000") << 2000 << 1;
    QTest::newRow("10000") << 10000 << 0;
    QTest::newRow("100000") << 100000 << 0;
    // Zero divides evenly by ten without end, so it needs its own stop and keeps the full 4
    // decimals.
    QTest::newRow("0") << 0 << 4;
    // A tick of 10^9 would overflow a power of ten taken to its end.
    QTest::newRow("1000000000") << 1000000000 << 0;
}

void TestQuoteCellFormat::optionDecimals()
{
    QFETCH(int, tick);
    QFETCH(int, decimals);
    QCOMPARE(int(MRVQuoteCellFormat::optionPriceDecimals(tick)), decimals);
}

void TestQuoteCellFormat::optionCells_data()
{
    QTest::addColumn<float>("last");
    QTest::addColumn<float>("preSettlement");
    QTest::addColumn<float>("change");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tone>("tone");
    const QString none = QStringLiteral("——");
    const Tone text = MRVQuoteCellText::Text, rise = MRVQuoteCellText::Rise, fall = MRVQuoteCellText::Fall,
               flat = MRVQuoteCellText::Flat;
    QTest::newRow("rising last") << 12.5f << 12.0f << 0.5f << 0.0416 << 3 << "12.5000" << rise;
    QTest::newRow("falling bid") << 11.5f << 12.0f << -0.5f << -0.04 << 5 << "11.5000" << fall;
    QTest::newRow("flat settlement") << 12.0f << 12.0f << 0.0f << 0.0 << 18 << "12.0000" << flat;
    // Options treat a missing previous settlement differently from plain rows: a valid price
    // becomes blank text, neither the number nor the dash mark.
    QTest::newRow("no previous settlement: blank") << 12.5f << 0.0f << 0.0f << 0.0 << 3 << "" << text;
    QTest::newRow("negative previous settlement: blank") << 12.5f << -1.0f << 0.0f << 0.0 << 16 << "" << text;
    QTest::newRow("no price: mark") << 0.0f << 12.0f << 0.0f << 0.0 << 6 << none << text;
    // Both the price and the settlement are unusable here, and the mark wins over the blank. The
    // price check therefore has to come before the settlement check.
    QTest::newRow("no price and no settlement: mark") << -1.0f << 0.0f << 0.0f << 0.0 << 15 << none << text;
    // The stored change of 3.0 and ratio of 0.25 are deliberately plausible, as left over from an
    // earlier price. With a last price of 0 they must still be hidden.
    QTest::newRow("last 0: change marked") << 0.0f << 12.0f << 3.0f << 0.25 << 11 << none << text;
    QTest::newRow("last 0: ratio marked") << 0.0f << 12.0f << 3.0f << 0.25 << 12 << none << text;
    QTest::newRow("no previous settlement: change marked") << 12.5f << 0.0f << 12.5f << 0.0 << 11 << none << text;
    QTest::newRow("no previous settlement: ratio marked") << 12.5f << 0.0f << 12.5f << 1e8 << 12 << none << text;
    QTest::newRow("no-value mark: settlement") << sentinel << 12.0f << 0.0f << 0.0 << 18 << none << text;
    QTest::newRow("no-value mark: ask") << sentinel << 12.0f << 0.0f << 0.0 << 6 << none << text;
    QTest::newRow("no-value mark: change") << sentinel << 12.0f << 3.0f << 0.25 << 11 << none << text;
    QTest::newRow("no-value previous settlement") << 12.5f << sentinel << 0.5f << 0.0 << 19 << none << text;
    QTest::newRow("change") << 12.5f << 12.0f << 0.5f << 0.0416 << 11 << "0.5000" << rise;
    QTest::newRow("ratio") << 11.5f << 12.0f << -0.5f << -0.0416 << 12 << "-4.16%" << fall;
    QTest::newRow("exact 0 change flat") << 12.0f << 12.0f << 0.0f << 0.0 << 11 << "0.0000" << flat;
    // The tone follows the sign of the raw ratio, not the rounded text: 1e-12 prints as 0.00% but
    // still counts as a rise. Only an exact 0 is flat, as in the case above.
    QTest::newRow("tiny ratio rises") << 12.0f << 12.0f << 0.0f << 1e-12 << 12 << "0.00%" << rise;
    QTest::newRow("previous settlement") << 12.5f << 12.0f << 0.5f << 0.0 << 19 << "12.0000" << flat;
    QTest::newRow("previous settlement 0") << 12.5f << 0.0f << 0.5f << 0.0 << 19 << none << text;
    QTest::newRow("turnover") << 12.5f << 12.0f << 0.5f << 0.0 << 10 << "1.23亿" << text;
    QTest::newRow("open interest change") << 12.5f << 12.0f << 0.5f << 0.0 << 14 << "-20" << text;
    QTest::newRow("serial") << 12.5f << 12.0f << 0.5f << 0.0 << 0 << "8" << text;
    QTest::newRow("code") << 12.5f << 12.0f << 0.5f << 0.0 << 2 << "m2405-C-3000" << text;
    QTest::newRow("multiplier") << 12.5f << 12.0f << 0.5f << 0.0 << 20 << "10" << text;
    QTest::newRow("last trading day blank") << 12.5f << 12.0f << 0.5f << 0.0 << 21 << "" << text;
    QTest::newRow("exchange") << 12.5f << 12.0f << 0.5f << 0.0 << 22 << "DCE" << text;
}

void TestQuoteCellFormat::optionCells()
{
    QFETCH(float, last);
    QFETCH(float, preSettlement);
    QFETCH(float, change);
    QFETCH(double, ratio);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(Tone, tone);
    const MRVOptionQuoteRowData r = optionRow(last, preSettlement, change, ratio);
    MRVQuoteCellFormat::OptionInput in;
    in.row = &r;
    in.displayRow = 7;
    const MRVQuoteCellText cell = MRVQuoteCellFormat::formatOption(column, in);
    QCOMPARE(cell.text, text);
    QCOMPARE(cell.tone, tone);
    const bool textColumn = column == 1 || column == 2 || column == 22;
    QCOMPARE(cell.font, textColumn ? MRVQuoteCellText::TextFont : MRVQuoteCellText::NumberFont);
}

void TestQuoteCellFormat::optionWithoutStoreUnit()
{
    // Never refreshed: prices, changes and the previous settlement marked, volumes and money 0.
    MRVOptionQuoteRowData r;
    r.option.m_instrumentName = QStringLiteral("豆粕沽2800");
    MRVQuoteCellFormat::OptionInput in;
    in.row = &r;
    for (int c : {3, 5, 6, 11, 12, 15, 16, 17, 18, 19})
        QCOMPARE(MRVQuoteCellFormat::formatOption(c, in).text, QStringLiteral("——"));
    for (int c : {4, 7, 8, 9, 10, 13, 14})
        QCOMPARE(MRVQuoteCellFormat::formatOption(c, in).text, QStringLiteral("0"));
    // The favourite mark follows the name with no blank.
    in.favourite = true;
    QCOMPARE(MRVQuoteCellFormat::formatOption(1, in).text, QStringLiteral("豆粕沽2800(自)"));
}

// Runs the slots without creating an application object, so the formatter must keep working
// without an event loop or GUI set-up.
QTEST_APPLESS_MAIN(TestQuoteCellFormat)
#include "tst_quotecellformat.moc"
