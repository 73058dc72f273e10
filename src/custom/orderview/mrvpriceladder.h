#pragma once

#include "model/cilckpriceordermodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"

#include <QColor>
#include <QList>
#include <QRect>

// The arithmetic of the click-price ladder as plain functions: its columns and rows on screen,
// scrolling and centring, where a point falls, how a price row looks against a quote, and the rows
// built around a last price. The views only apply these.
class MRVPriceLadder
{
public:
    // The parts of a row a point can be over.
    enum Zone { BuyZone = 0, PriceZone = 1, SellZone = 3, NoZone = 4 };
    // Where a price stands against the best prices.
    enum PriceBand { AskBand, MiddleBand, BidBand };
    // The mark a price row carries beside its colours.
    enum Mark { NoMark, HighMark, LowMark };

    static constexpr int RowCount = 200;

    struct Columns
    {
        QRect buy;
        QRect price;
        QRect sell;
    };

    // S: a sixth of the view's right edge; the buy and sell columns are S + 1 pixels wide, the
    // price column 4S + 1.
    static int columnUnit(const QRect &view) { return view.right() / 6; }
    static Columns columns(const QRect &view);
    // Whole rows that fit (those drawn) and rows that show at all (a partly visible last one
    // counted); the latter only serves centring.
    static int visibleRows(int height, int rowHeight);
    static int rowsOnScreen(int height, int rowHeight);
    // The first row that puts the target row in the middle; negative near the top of the list.
    static int centredFirstRow(int target, int rowsOnScreen) { return target - rowsOnScreen / 2; }
    // A first row that leaves no empty screen rows below the ladder's end; a negative first row
    // (after centring) is kept.
    static int clampedFirstRow(int first, int visible, int count);
    // The first row after a wheel turn: 3 rows per 15 degrees, towards higher prices when turned
    // away from the user, within the list.
    static int wheelFirstRow(int first, int degrees, int visible, int count);
    // The ladder row under y, -1 above or below the ladder's rows.
    static int rowAt(const QRect &rows, int first, int rowHeight, int count, int y);
    // The zone a press at x reaches (BuyZone, SellZone or NoZone in the price column).
    static Zone pressZone(const QRect &view, int x);
    // The zone the pointer hovers at x; NoZone right of the sell column's sixth.
    static Zone hoverZone(const QRect &view, int x);
    // The title row's cells: `count` cells of w + 1 pixels, w a sixth of the right edge, kept up to
    // the first that reaches the right edge.
    static QList<QRect> titleCells(const QRect &view, int count);

    // How a price row looks against a quote.
    struct RowLook
    {
        PriceBand band = MiddleBand;
        QColor fill;
        QColor text;
        // The best volume written beside the price, -1 for none.
        int volume = -1;
        Mark mark = NoMark;
        QColor markLine;
        QColor markLabel;
        // The low label of the ask band sits one row higher.
        bool lowLabelRaised = false;
    };
    static RowLook rowLook(float price, const MRVInstrumentQuoteModel &quote);

    // Whether a quote's last price can carry a ladder: a valid price, or for a combination any
    // displayable spread.
    static bool hasLadderPrice(const MRVInstrumentQuoteModel &quote, bool combination);
    // The 200 rows from 100 ticks above the last price down to 99 below it, highest first, the
    // last price at row 100; none when the last price carries no ladder or the tick is not positive.
    static QList<CilckPriceOrderModel> buildRows(const MRVInstrumentQuoteModel &quote, const MRVProductModel &product,
                                                 bool combination);
};
