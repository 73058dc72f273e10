/*
 * Turns one cell of a quote table row into its text, colour role and font. A column index picks a
 * function from one of two tables, one for futures rows and one for option rows, and that function
 * reads the row's cells or its instrument model. Cells keep raw bits with a type tag, so integers,
 * floats and doubles share one array and number() reads them all. Prices are coloured by
 * comparison with the pre-settlement cell, changes by their own sign. No state is kept between
 * calls; the row passed in must be non-null and stay alive during the call.
 */
#include "custom/quoteview/mrvquotecellformat.h"

#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QtMath>
#include <cmath>
#include <cstring>

// Like the other two setters, this leaves updateTime alone; whoever fills the cell has to set it
// as well.
void MRVQuoteCellValue::setInt(int v)
{
    valueType = 0;
    // Going through quint32 keeps the upper half zero for negative numbers: -1 is stored as
    // 0x00000000FFFFFFFF, and integer() turns it back into -1.
    bits = quint64(quint32(v));
}

void MRVQuoteCellValue::setFloat(float v)
{
    valueType = 1;
    quint32 b;
    // Copies the bit pattern without converting the value. The 32-bit temporary puts it in the low
    // half of bits on any byte order, where number() looks for it.
    std::memcpy(&b, &v, sizeof b);
    bits = b;
}

void MRVQuoteCellValue::setDouble(double v)
{
    valueType = 2;
    std::memcpy(&bits, &v, sizeof v);
}

// Does not look at valueType, so it is meant for cells written by setInt. On a cell holding the
// double 1.0 it returns the low half of the bit pattern, which is 0.
int MRVQuoteCellValue::integer() const
{
    return int(qint32(quint32(bits)));
}

// A cell that was never written has type 0 and bits 0 and therefore reads as 0.0; only its
// updateTime of -1 tells it from a real zero.
double MRVQuoteCellValue::number() const
{
    switch (valueType) {
    case 0: return integer();
    case 1: {
        const quint32 b = quint32(bits);
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }
    case 2: {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    default: return -1.0;
    }
}

namespace MRVQuoteCellFormat {

const QString emptyText = QStringLiteral("——");

namespace {

// Cell indexes of the values the rules refer to.
enum { LastPriceCell = 3, PreSettlementCell = 19, ChangeRatioCell = 12 };

// A change of the day needs both of its prices: one without value makes it nobody's number.
bool plainChangeShown(double last, double preSettlement)
{
    return MRVStringUtil::isValidPrice(last) && MRVStringUtil::isValidPrice(preSettlement);
}

// Uses the neutral tone, so a missing value never takes a rise or fall colour.
MRVQuoteCellText empty()
{
    return {emptyText, MRVQuoteCellText::Text, MRVQuoteCellText::NumberFont};
}

MRVQuoteCellText plainText(const QString &text, MRVQuoteCellText::FontKind font = MRVQuoteCellText::NumberFont)
{
    return {text, MRVQuoteCellText::Text, font};
}

// The array access is unchecked: column must lie in 0 to 22.
double cellNumber(const Input &in, int column)
{
    return in.row->cells[size_t(column)].number();
}

// For columns stored as integers; a price column read this way would give bits and not a number.
int cellInteger(const Input &in, int column)
{
    return in.row->cells[size_t(column)].integer();
}

// qFuzzyIsNull treats magnitudes up to 1e-12 as zero, so a rounding residue such as 1e-13 is flat
// and not a rise.
MRVQuoteCellText::Tone toneOfSign(double value)
{
    if (qFuzzyIsNull(value))
        return MRVQuoteCellText::Flat;
    return value < 0 ? MRVQuoteCellText::Fall : MRVQuoteCellText::Rise;
}

MRVQuoteCellText::Tone toneOfPrice(double reference, double price, signed char dot)
{
    // comparePrice names the reference first, so -1 means the price lies above it. Reference 100.0
    // and price 100.5 with dot 1 compare as 1000 and 1005, giving -1 and thus Rise.
    switch (comparePrice(reference, price, dot)) {
    case -1: return MRVQuoteCellText::Rise;
    case 1: return MRVQuoteCellText::Fall;
    default: return MRVQuoteCellText::Flat;
    }
}

// Serial number, name, code and exchange.
MRVQuoteCellText serialCell(const Input &in)
{
    return plainText(QString::number(in.displayRow + 1));
}

MRVQuoteCellText nameCell(const Input &in)
{
    // Works on a copy, so the favourite mark does not get into the row's model.
    QString name = in.row->model.m_instrumentName;
    if (in.favourite)
        name += QStringLiteral("(自)");
    return plainText(name, MRVQuoteCellText::TextFont);
}

MRVQuoteCellText codeCell(const Input &in)
{
    return plainText(in.row->model.m_instrumentID, MRVQuoteCellText::TextFont);
}

MRVQuoteCellText exchangeCell(const Input &in)
{
    return plainText(in.row->model.m_exchangeID, MRVQuoteCellText::TextFont);
}

// Last, bid, ask, open, high, low and settlement prices, against the pre-settlement price.
template<int Column>
MRVQuoteCellText priceCell(const Input &in)
{
    // Column is a template argument and not a parameter, so that each instantiation has the plain
    // Formatter signature and fits into the table below.
    const double price = cellNumber(in, Column);
    const double reference = cellNumber(in, PreSettlementCell);
    const signed char dot = in.row->dot;
    if (in.row->combination) {
        // A spread's 0 is a price, so a field never written or cleared at a lost quote session
        // (value 0, no time) is told by its time.
        if (in.row->cells[size_t(Column)].updateTime < 0)
            return empty();
        // A combination needs both values: without a displayable reference its price is withheld
        // too.
        if (!MRVStringUtil::isDisplayablePrice(price) || !MRVStringUtil::isDisplayablePrice(reference))
            return empty();
        return {formatPriceText(price, dot), toneOfPrice(reference, price, dot)};
    }
    if (!MRVStringUtil::isValidPrice(price))
        return empty();
    // A plain contract still shows its price without a reference, but flat, as there is nothing to
    // compare it with.
    if (!MRVStringUtil::isValidPrice(reference))
        return {formatPriceText(price, dot), MRVQuoteCellText::Flat};
    return {formatPriceText(price, dot), toneOfPrice(reference, price, dot)};
}

MRVQuoteCellText lastVolumeCell(const Input &in)
{
    const int v = cellInteger(in, 4);
    // A negative count shows the dash, while 0 is shown as a number.
    if (in.row->combination || v < 0)
        return empty();
    return plainText(QString::number(v));
}

template<int Column>
MRVQuoteCellText bookVolumeCell(const Input &in)
{
    const int v = cellInteger(in, Column);
    // The volume check applies to combinations alone; a plain contract shows its stored number as
    // it is.
    if (in.row->combination && !MRVStringUtil::isDisplayableVolume(v))
        return empty();
    return plainText(QString::number(v));
}

// Volume, open interest and its change of the day: not shown for combinations.
template<int Column>
MRVQuoteCellText plainIntegerCell(const Input &in)
{
    if (in.row->combination)
        return empty();
    return plainText(QString::number(cellInteger(in, Column)));
}

MRVQuoteCellText turnoverCell(const Input &in)
{
    const double v = cellNumber(in, 10);
    // Negative amounts end here, so formatAmount receives none from this cell.
    if (in.row->combination || v < 0)
        return empty();
    return plainText(formatAmount(v));
}

// A change is measured from the previous settlement: without it, without a last price, or with a
// previous settlement of less than a step (a spread settled at 0) there is no change to show.
bool referenceAtLeastOneTick(double reference, double tick)
{
    // The step is reduced by a millionth to absorb rounding: with tick 0.2 the limit is 0.1999998,
    // so 0.2 passes and 0.1 does not. The lower bound of 0.0001 takes over when the tick is
    // unknown (0) and keeps a zero reference out. The absolute value admits negative spread
    // settlements.
    return std::abs(reference) >= qMax(tick * (1 - 1e-6), 0.0001);
}

// Shared by the change and the ratio cell, so the two show a value or a dash together. A
// combination must also have displayable values in cells 11 and 12 themselves; for a plain
// contract the two prices decide.
bool changeKnown(const Input &in)
{
    const double last = cellNumber(in, LastPriceCell);
    const double reference = cellNumber(in, PreSettlementCell);
    const bool priced = in.row->combination
                            ? MRVStringUtil::isDisplayablePrice(last) && MRVStringUtil::isDisplayablePrice(reference)
                                  && MRVStringUtil::isDisplayablePrice(cellNumber(in, 11))
                                  && MRVStringUtil::isDisplayablePrice(cellNumber(in, ChangeRatioCell))
                            : plainChangeShown(last, reference);
    return priced && referenceAtLeastOneTick(reference, in.row->tick);
}

MRVQuoteCellText changeCell(const Input &in)
{
    if (!changeKnown(in))
        return empty();
    const double change = cellNumber(in, 11);
    return {QString::number(change, 'f', in.row->dot), toneOfSign(change)};
}

MRVQuoteCellText changeRatioCell(const Input &in)
{
    if (!changeKnown(in))
        return empty();
    const double ratio = cellNumber(in, ChangeRatioCell);
    // The ratio is stored as a fraction: 0.0123 reads 1.23%. The tone comes from the unrounded
    // value, so 0.00001 reads 0.00% and is still coloured as a rise.
    return {QString::number(ratio * 100, 'f', 2) + QStringLiteral("%"), toneOfSign(ratio)};
}

MRVQuoteCellText preSettlementCell(const Input &in)
{
    const double v = cellNumber(in, PreSettlementCell);
    // A spread's 0 is told from a field never written by its time, as the other prices are.
    if (in.row->combination && in.row->cells[size_t(PreSettlementCell)].updateTime < 0)
        return empty();
    if (in.row->combination ? !MRVStringUtil::isDisplayablePrice(v) : !MRVStringUtil::isValidPrice(v))
        return empty();
    // Flat in every case, since this value is the reference the other prices are coloured against.
    return {formatPriceText(v, in.row->dot), MRVQuoteCellText::Flat};
}

MRVQuoteCellText multipleCell(const Input &in)
{
    return plainText(QString::number(in.row->multiple));
}

// Gives empty text and not the dash. It also stands in for column numbers outside the table.
MRVQuoteCellText blankCell(const Input &)
{
    return plainText(QString());
}

// The position is the column number, and a template argument must equal its position:
// priceCell<15> is entry 15. Leaving out an entry still compiles, but shifts the later columns and
// leaves a null pointer at the end.
const Formatter formatters[MRVQuoteRowData::ColumnCount] = {
    serialCell,          nameCell,           codeCell,           priceCell<3>,        lastVolumeCell,
    priceCell<5>,        priceCell<6>,       bookVolumeCell<7>,  bookVolumeCell<8>,   plainIntegerCell<9>,
    turnoverCell,        changeCell,         changeRatioCell,    plainIntegerCell<13>, plainIntegerCell<14>,
    priceCell<15>,       priceCell<16>,      priceCell<17>,      priceCell<18>,       preSettlementCell,
    multipleCell,        blankCell,          exchangeCell,
};

// Option cells: the row holds the option and its price decimals; no combinations.
double optionNumber(const OptionInput &in, int column)
{
    return in.row->cells[size_t(column)].number();
}

// Compares with exactly 0, without the tolerance of toneOfSign: 1e-13 counts as a rise here.
MRVQuoteCellText::Tone toneOfExactSign(double value)
{
    if (value == 0)
        return MRVQuoteCellText::Flat;
    return value < 0 ? MRVQuoteCellText::Fall : MRVQuoteCellText::Rise;
}

MRVQuoteCellText optionSerialCell(const OptionInput &in)
{
    return plainText(QString::number(in.displayRow + 1));
}

MRVQuoteCellText optionNameCell(const OptionInput &in)
{
    QString name = in.row->option.m_instrumentName;
    if (in.favourite)
        name += optionFavouriteMark();
    return plainText(name, MRVQuoteCellText::TextFont);
}

MRVQuoteCellText optionCodeCell(const OptionInput &in)
{
    return plainText(in.row->option.m_instrumentID, MRVQuoteCellText::TextFont);
}

MRVQuoteCellText optionExchangeCell(const OptionInput &in)
{
    return plainText(in.row->option.m_exchangeID, MRVQuoteCellText::TextFont);
}

// "——" for a price without value (0 or below, or the record's mark for none); blank while the
// previous settlement has none.
template<int Column>
MRVQuoteCellText optionPriceCell(const OptionInput &in)
{
    const double price = optionNumber(in, Column);
    if (!MRVStringUtil::isValidPrice(price))
        return empty();
    // Tested after the price, so a row lacking both values shows the dash; blank appears only for
    // a valid price without a reference.
    const double reference = optionNumber(in, PreSettlementCell);
    if (!MRVStringUtil::isValidPrice(reference))
        return plainText(QString());
    return {formatPriceText(price, in.row->dot), toneOfPrice(reference, price, in.row->dot)};
}

MRVQuoteCellText optionLastVolumeCell(const OptionInput &in)
{
    const int v = in.row->cells[4].integer();
    return v < 0 ? empty() : plainText(QString::number(v));
}

template<int Column>
MRVQuoteCellText optionIntegerCell(const OptionInput &in)
{
    // Shows the stored integer without any check, so a cell not yet filled reads 0.
    return plainText(QString::number(in.row->cells[size_t(Column)].integer()));
}

MRVQuoteCellText optionTurnoverCell(const OptionInput &in)
{
    const double v = optionNumber(in, 10);
    return v < 0 ? empty() : plainText(formatAmount(v));
}

bool optionChangeKnown(const OptionInput &in)
{
    const double reference = optionNumber(in, PreSettlementCell);
    // The option's tick counts ten-thousandths, so 5000 becomes a step of 0.5. Dividing by 10000.0
    // keeps the fraction, which an integer division would drop.
    return plainChangeShown(optionNumber(in, LastPriceCell), reference)
           && referenceAtLeastOneTick(reference, in.row->option.m_priceTick / 10000.0);
}

MRVQuoteCellText optionChangeCell(const OptionInput &in)
{
    if (!optionChangeKnown(in))
        return empty();
    const double change = optionNumber(in, 11);
    return {formatPriceText(change, in.row->dot), toneOfExactSign(change)};
}

MRVQuoteCellText optionChangeRatioCell(const OptionInput &in)
{
    if (!optionChangeKnown(in))
        return empty();
    const double ratio = optionNumber(in, ChangeRatioCell);
    // Scaled to percent as in the futures table, with the tone taken from the unrounded ratio.
    return {QString::number(ratio * 100, 'f', 2) + QStringLiteral("%"), toneOfExactSign(ratio)};
}

MRVQuoteCellText optionPreSettlementCell(const OptionInput &in)
{
    const double v = optionNumber(in, PreSettlementCell);
    if (!MRVStringUtil::isValidPrice(v))
        return empty();
    return {formatPriceText(v, in.row->dot), MRVQuoteCellText::Flat};
}

MRVQuoteCellText optionMultipleCell(const OptionInput &in)
{
    return plainText(QString::number(in.row->option.m_volumeMultiple));
}

MRVQuoteCellText optionBlankCell(const OptionInput &)
{
    return plainText(QString());
}

// Same column order as the futures table and the same rule for template arguments. The two tables
// are separate, so a column moved in one has to be moved in the other to keep them alike.
const OptionFormatter optionFormatters[MRVOptionQuoteRowData::ColumnCount] = {
    optionSerialCell,      optionNameCell,          optionCodeCell,         optionPriceCell<3>,
    optionLastVolumeCell,  optionPriceCell<5>,      optionPriceCell<6>,     optionIntegerCell<7>,
    optionIntegerCell<8>,  optionIntegerCell<9>,    optionTurnoverCell,     optionChangeCell,
    optionChangeRatioCell, optionIntegerCell<13>,   optionIntegerCell<14>,  optionPriceCell<15>,
    optionPriceCell<16>,   optionPriceCell<17>,     optionPriceCell<18>,    optionPreSettlementCell,
    optionMultipleCell,    optionBlankCell,         optionExchangeCell,
};

} // namespace

OptionFormatter optionFormatter(int column)
{
    // Out-of-range columns get a real function, so callers can invoke the result without testing
    // for null.
    if (column < 0 || column >= MRVOptionQuoteRowData::ColumnCount)
        return optionBlankCell;
    return optionFormatters[column];
}

MRVQuoteCellText formatOption(int column, const OptionInput &input)
{
    return optionFormatter(column)(input);
}

QString optionFavouriteMark()
{
    // The context and the source text together form the lookup key of the translation; if none is
    // installed, the source text itself is returned.
    return QCoreApplication::translate("MRVOptionInstrumentListMainView", "(自)");
}

signed char optionPriceDecimals(int tick)
{
    // Zero is a multiple of every power and would run through the loop to 0 decimals, so it is
    // handled first.
    if (tick == 0)
        return 4;
    // k runs up to 5 at most: from there on the decimals are 0, and no larger power is formed.
    int power = 10;
    // Tick 1 fails at 10 and gives 4 decimals; 200 is divisible by 10 and 100 but not by 1000, so
    // k is 3 and the result 2; 5000 fails at 10000 and gives 1. A tick of 10000 passes all four
    // tests and gives 0.
    for (int k = 1; k < 5; ++k, power *= 10) {
        if (tick % power != 0)
            return static_cast<signed char>(5 - k);
    }
    return 0;
}

Formatter formatter(int column)
{
    if (column < 0 || column >= MRVQuoteRowData::ColumnCount)
        return blankCell;
    return formatters[column];
}

MRVQuoteCellText format(int column, const Input &input)
{
    return formatter(column)(input);
}

// Digits beyond the shown decimals do not count: with dot 2, 12.345 and 12.349 both become 1234
// and are equal. Truncation goes towards zero, so with dot 0 both -0.5 and 0.5 become 0.
int comparePrice(double reference, double price, signed char dot)
{
    const double scale = std::pow(10.0, dot);
    const double a = std::trunc(reference * scale);
    const double b = std::trunc(price * scale);
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    return 0;
}

QString formatPriceText(double value, signed char dot)
{
    // Rounds where comparePrice cuts: with dot 2 the value 12.346 reads 12.35 but is compared as
    // 1234.
    return QString::number(value, 'f', dot);
}

QString formatAmount(double value)
{
    // Below 100000 the full number is shown without decimals; negative values would take this
    // branch too, whatever their size.
    if (value < 100000)
        return QString::number(value, 'f', 0);
    // The cast drops the remainder and does not round: 123456 gives 12万 and 99999999 gives 9999万.
    if (value < 100000000)
        return QString::number(qint64(value / 10000)) + QStringLiteral("万");
    // From 100000000 upwards two decimals are kept, rounded: 250000000 gives 2.50亿.
    return QString::number(value / 100000000, 'f', 2) + QStringLiteral("亿");
}

} // namespace MRVQuoteCellFormat
