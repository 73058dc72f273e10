#pragma once

#include "model/mrvinstrumentmodel.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QString>
#include <array>

// One quote value of a table row, copied from the quote slot store: an integer, a float or a double.
struct MRVQuoteCellValue
{
    int updateTime = -1;
    int valueType = 0; // 0 32-bit integer, 1 float, 2 double
    quint64 bits = 0;

    void setInt(int v);
    void setFloat(float v);
    void setDouble(double v);
    int integer() const;
    // The integer or the float widened, the double itself, -1.0 for any other type.
    double number() const;
};

// One row of the futures quote table.
struct MRVQuoteRowData
{
    static constexpr int ColumnCount = 23;

    MRVInstrumentModel model;
    signed char dot = 0;
    double tick = 0; // the product's price step; 0 when unknown
    int status = 0;
    bool combination = false;
    int multiple = 0; // shown in "乘数": the first leg's for a combination
    std::array<MRVQuoteCellValue, ColumnCount> cells;
};

// One row of the option quote table: the option, the status its double click reports, and cells 3
// to 19 copied from the option quote store (the others show fields of the option).
struct MRVOptionQuoteRowData
{
    static constexpr int ColumnCount = 23;

    MRVOptionInstrumentModel option;
    signed char dot = 4; // price decimals from the option's tick
    int status = 0;
    std::array<MRVQuoteCellValue, ColumnCount> cells;
};

// What a cell shows: its text, the colour role of the text and its font.
struct MRVQuoteCellText
{
    enum Tone { Text, Rise, Fall, Flat };
    enum FontKind { NumberFont, TextFont };

    QString text;
    Tone tone = Text;
    FontKind font = NumberFont;
};

// The text, colour and "——" rules of the futures and the option quote table, one function per column.
namespace MRVQuoteCellFormat {

extern const QString emptyText; // "——"

struct Input
{
    const MRVQuoteRowData *row = nullptr;
    int displayRow = 0;
    bool favourite = false;
};

using Formatter = MRVQuoteCellText (*)(const Input &);

// The formatter of column 0 to 22; columns with the same rule share one.
Formatter formatter(int column);
MRVQuoteCellText format(int column, const Input &input);

struct OptionInput
{
    const MRVOptionQuoteRowData *row = nullptr;
    int displayRow = 0;
    bool favourite = false;
};

using OptionFormatter = MRVQuoteCellText (*)(const OptionInput &);

OptionFormatter optionFormatter(int column);
MRVQuoteCellText formatOption(int column, const OptionInput &input);
// The mark behind a favourite option's name, "(自)".
QString optionFavouriteMark();

// Price decimals of an option from its integer tick (ten-thousandths): 5 - k for the smallest k at
// which the tick is not a multiple of 10^k, never below 0; a tick of 0 gives 4.
signed char optionPriceDecimals(int tick);

// reference and price scaled by 10^dot and truncated: -1 when the price is higher, 1 lower, 0 equal.
int comparePrice(double reference, double price, signed char dot);
QString formatPriceText(double value, signed char dot);
QString formatAmount(double value);

} // namespace MRVQuoteCellFormat
