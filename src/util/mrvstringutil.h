#pragma once

#include <QString>

#include <functional>

// Code-to-text tables, instrument-id tests, price and volume tests, number formats, product ids,
// pinyin and the short event-pumping wait. All static; callable from any thread.
class MRVStringUtil
{
public:
    // Code-to-text tables; an unknown code gives the table's fall-back text.
    static QString getCommandResultText(int code);
    static QString getTraderStatusText(int code);
    static QString getOrderInsertResultText(int code);
    static QString getCloseOrderInsertResultText(int code);
    static QString getOrderActionResultText(int code);
    static QString getOrderStatusText(int code);
    static QString getOffsetText(int code);
    static QString getHedgeText(int code);
    static QString getOpenPermissionText(int code);
    static QString getClosePermissionText(int code);
    static QString getWarnText(int code);
    static QString getTriggerModeText(int code);
    static QString getPriceInputModeText(int code);
    static QString getValidTimeRangeText(int code);

    // Instrument ids.
    static bool isCombinationInstrumentID(const QString &id);
    static bool isOptionInstrumentID(const QString &id);

    // Quote records mark a missing price with 1e8 and a missing volume with -1: "valid" values may
    // enter computations, "displayable" ones may be merged and shown (spreads may be zero or negative,
    // but are finite and inside +-1e8: a spread built from a leg without price, -inf or -FLT_MAX,
    // is none). Inline: the slot stores test every field of every pushed quote.
    static bool isValidPrice(double price) { return price >= 0.0001 && price < 100000000.0; }
    static bool isValidVolume(int volume) { return volume >= 0; }
    static bool isDisplayablePrice(double price) { return price > -99999999.0 && price < 99999999.0; }
    static bool isDisplayableVolume(int volume) { return volume >= 0 && volume <= 99999998; }

    // The price on the grid of a tick (a product's 4-byte price tick, read as the decimal it stands
    // for), or of the decimals where the tick is not above 0; the nearest double to the grid price's
    // decimal text, so that a wire scaling it (x 10000, rounded) or a counter gets the grid price.
    static double roundToTick(double price, double tick, int decimals);
    // Whether the price lies on that grid up to the noise of a 4-byte float (a quote's or a ladder
    // row's price read as a double): within a hundredth of a step of it. A typed price between two
    // steps is not.
    static bool isOnTickGrid(double price, double tick, int decimals);
    // Whether a price read from a typed decimal lies exactly on that grid: typed text carries no
    // float noise, so a price a hundredth of a step off is off the grid.
    static bool isExactlyOnTickGrid(double price, double tick, int decimals);
    // Text typed in an input method's full-width mode ("ｒｂ２４１０") in ASCII: the full-width forms
    // of the printable ASCII characters and the ideographic space, one character for one.
    static QString halfWidthText(const QString &text);
    // A typed number as Qt's conversion reads it: full-width digits, signs and points (a Chinese
    // input method's) in ASCII, and a comma (either width) read as the decimal point.
    static QString asciiNumberText(const QString &text);

    // Number formats; independent of the process locale.
    static QString formatPrice2(double value);
    static QString formatDouble(double value, int decimals);
    // 资金使用率: margin over equity in percent with two decimals; "——" over an equity of 0 or
    // below, where a ratio means nothing (a negative one would read as a safe account).
    static QString formatRisk(double fund, double risk);
    // The digits formatDouble prints without decimals, written into buf: their count, or 0 for a
    // value beyond the integer range, which only formatDouble's long form prints.
    static int wholeDigits(double value, char (&buf)[24]);
    // A quote's single-precision price as its decimals read (4121.2f gives 4121.2, not the widened
    // 4121.2001953), so an order priced from it reaches the counter on the tick.
    static double orderPrice(float price);

    // The product of an instrument id; options are looked up with the option instrument manager,
    // which installs its look-up when it is created (an option nobody listed has no product).
    static QString getProductIDFromInstrumentID(const QString &id);
    // The option's product id, empty when the option is not known.
    using OptionProductLookup = QString (*)(const QString &optionId);
    static void setOptionProductLookup(OptionProductLookup lookup);
    // The text in full pinyin, one syllable per Chinese character (GB2312 level 1 exact, the rest
    // as the table's last syllable), other ASCII kept, symbols dropped.
    static QString getPinYin(const QString &text);

    // A user-chosen name made safe as one settings group or file name: UTF-8, every byte outside
    // A-Z a-z 0-9 - _ ~ as %XX (so '/', '\\', '.', '%' and ':' never reach the store unescaped).
    static QString encodeNameForKey(const QString &name);

    // A name from a peer (instrument, product, exchange, broker) as one line that draws as sent:
    // control characters (C0, DEL, C1, line and paragraph separators) and the bidirectional
    // marks and overrides are dropped, so a name cannot draw over the rows below it or turn
    // "2408" into "8042". A clean name is returned as it is, shared.
    static QString visibleName(const QString &name);

    // The most of a peer's text the terminal lays out in one line: wider than any screen in any
    // font, short enough that drawing it costs what a screen shows, not what the peer sent.
    static constexpr int shownChars = 400;
    // The most of a name a menu entry or a title shows.
    static constexpr int entryChars = 64;
    // The text whole when it holds at most `most` characters, else its first ones and "…" (a
    // surrogate pair is never split).
    static QString bounded(const QString &text, int most = shownChars);

    // Keeps the calling thread's events flowing while it waits (monotonic clock, no busy loop).
    static void waitMs(int ms);
};
