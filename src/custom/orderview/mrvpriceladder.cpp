/*
 * Turns pixels and quotes into ladder geometry and rows, as functions that hold no state, so a
 * caller passes the view rectangle, first row and quote on each call. Column and zone functions
 * share one unit taken from the right edge of the view. Scrolling works from a height to a count
 * of visible rows, then to a bounded first row, which rowAt uses to go from a pixel to a ladder
 * index. buildRows and rowLook match prices to the quote with the same relative comparison.
 */
#include "custom/orderview/mrvpriceladder.h"

#include "util/mrvstringutil.h"

#include <QtGlobal>

namespace {

const QColor askFill(156, 255, 179);
const QColor askLowFill(170, 255, 127);
const QColor askText(0, 85, 0);
const QColor middleFill(255, 255, 255);
const QColor middleText(0, 0, 0);
const QColor bidFill(255, 170, 173);
const QColor bidText(170, 0, 0);
const QColor labelBlue(0, 85, 255);
const QColor red(255, 0, 0);
const QColor green(85, 170, 0);

// Qt's relative comparison for floats, kept on 4-byte values as the quote holds them.
bool near(float a, float b)
{
    // The tolerance is about one part in 100000 of the smaller value: 0.05 at a price of 5000.
    // Against 0 it shrinks to nothing, so there just an exact 0 matches.
    return qFuzzyCompare(a, b);
}

float formatted(float value, int decimals)
{
    return MRVStringUtil::formatDouble(value, decimals).toFloat();
}

} // namespace

MRVPriceLadder::Columns MRVPriceLadder::columns(const QRect &view)
{
    const int s = columnUnit(view);
    Columns c;
    int x = view.left();
    // A QRect built from two points includes both corners, hence the + 1 at each step. A view from
    // 0 to 599 has s = 99 and gives 0-99, 100-496 and 497-596; the last three pixels belong to no
    // column.
    c.buy = QRect(QPoint(x, view.top()), QPoint(x + s, view.bottom()));
    x += s + 1;
    c.price = QRect(QPoint(x, view.top()), QPoint(x + 4 * s, view.bottom()));
    x += 4 * s + 1;
    c.sell = QRect(QPoint(x, view.top()), QPoint(x + s, view.bottom()));
    return c;
}

int MRVPriceLadder::visibleRows(int height, int rowHeight)
{
    return rowHeight > 0 && height > 0 ? height / rowHeight : 0;
}

int MRVPriceLadder::rowsOnScreen(int height, int rowHeight)
{
    // Adding 0.99 before truncating rounds a partial row up: 105 pixels at 20 per row give 6.24,
    // so 6, while 100 pixels give 5.99, so 5.
    return rowHeight > 0 ? int(height * 1.0 / rowHeight + 0.99) : 0;
}

int MRVPriceLadder::clampedFirstRow(int first, int visible, int count)
{
    // With 200 rows and 30 visible, a first row of 190 comes back as 170. A ladder shorter than
    // the page starts at 0.
    if (first + visible > count)
        return qMax(0, count - visible);
    return first;
}

int MRVPriceLadder::wheelFirstRow(int first, int degrees, int visible, int count)
{
    // The division comes first and drops the remainder: 20 degrees move 3 rows up, 10 degrees move
    // none. A negative first row left by centring is brought back to 0 or above below.
    const int step = (-degrees / 15) * 3;
    int next = first + step;
    if (next < 0)
        next = 0;
    const int last = qMax(0, count - visible);
    if (next > last)
        next = last;
    return next;
}

int MRVPriceLadder::rowAt(const QRect &rows, int first, int rowHeight, int count, int y)
{
    // The check against the top must precede the division, which truncates towards zero: 3 pixels
    // above the top would otherwise count as the first row.
    if (rowHeight <= 0 || y < rows.top() || y > rows.bottom())
        return -1;
    const int index = first + (y - rows.top()) / rowHeight;
    return index >= 0 && index < count ? index : -1;
}

MRVPriceLadder::Zone MRVPriceLadder::pressZone(const QRect &view, int x)
{
    const int s = columnUnit(view);
    // The sell zone runs to the view's edge: for a view from 0 to 599, presses at 495-599 reach
    // it, including the pixels left over beside the sell column.
    if (x >= view.left() && x <= s)
        return BuyZone;
    if (x >= 5 * s && x <= view.right())
        return SellZone;
    return NoZone;
}

MRVPriceLadder::Zone MRVPriceLadder::hoverZone(const QRect &view, int x)
{
    const int s = columnUnit(view);
    if (x >= s && x <= 5 * s - 1)
        return PriceZone;
    if (x >= view.left() && x <= view.left() + s - 1)
        return BuyZone;
    if (x >= 5 * s && x <= 6 * s - 1)
        return SellZone;
    return NoZone;
}

QList<QRect> MRVPriceLadder::titleCells(const QRect &view, int count)
{
    QList<QRect> cells;
    const int w = view.right() / 6;
    int x = view.left();
    for (int i = 0; i < count; ++i) {
        const QRect cell(QPoint(x, view.top()), QPoint(x + w, view.bottom()));
        cells << cell;
        x += w + 1;
        // Tested after the cell is added, so the last cell may pass the edge: with a right edge of
        // 600 the sixth cell spans 505-605.
        if (cell.right() >= view.right())
            break;
    }
    return cells;
}

MRVPriceLadder::RowLook MRVPriceLadder::rowLook(float p, const MRVInstrumentQuoteModel &q)
{
    RowLook look;
    // Bands are chosen by exact comparison, asks first; the tolerant one then picks the details.
    // Best volume is tested before the marks, so a high equal to the best ask shows its volume and
    // no mark.
    if (p >= q.sell1Price) {
        look.band = AskBand;
        look.fill = askFill;
        look.text = askText;
        if (near(p, q.sell1Price)) {
            look.volume = q.sell1Volume;
        } else if (near(p, q.m_highPrice)) {
            look.mark = HighMark;
            look.markLine = askText;
            look.markLabel = labelBlue;
        } else if (near(p, q.m_lowPrice)) {
            look.fill = askLowFill;
            look.mark = LowMark;
            look.markLine = askText;
            look.markLabel = labelBlue;
            look.lowLabelRaised = true;
        }
        return look;
    }
    if (p > q.buy1Price) {
        look.band = MiddleBand;
        look.fill = middleFill;
        look.text = middleText;
        return look;
    }
    look.band = BidBand;
    look.fill = bidFill;
    look.text = bidText;
    // Here p is below the best ask and not above the best bid, so this matches when rounding left
    // p just under an ask that the bid meets or crosses.
    if (near(p, q.sell1Price)) {
        look.volume = q.sell1Volume;
    } else if (near(p, q.buy1Price)) {
        look.volume = q.buy1Volume;
    } else if (near(p, q.m_highPrice)) {
        look.mark = HighMark;
        look.markLine = red;
        look.markLabel = red;
    } else if (near(p, q.m_lowPrice)) {
        look.mark = LowMark;
        look.markLine = green;
        look.markLabel = green;
    }
    return look;
}

bool MRVPriceLadder::hasLadderPrice(const MRVInstrumentQuoteModel &quote, bool combination)
{
    if (quote.m_instrumentCode.isEmpty())
        return false;
    return combination ? MRVStringUtil::isDisplayablePrice(quote.m_lastPrice)
                       : MRVStringUtil::isValidPrice(quote.m_lastPrice);
}

QList<CilckPriceOrderModel> MRVPriceLadder::buildRows(const MRVInstrumentQuoteModel &quote,
                                                     const MRVProductModel &product, bool combination)
{
    QList<CilckPriceOrderModel> rows;
    const float tick = product.m_priceTick;
    // Written as a negation so that a NaN tick is refused too.
    if (!hasLadderPrice(quote, combination) || !(tick > 0.0f))
        return rows;
    const int decimals = product.m_priceDecimals;
    rows.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) {
        // Each price from the last price itself, so that no rounding piles up down the ladder.
        const float p = quote.m_lastPrice + float(RowCount / 2 - i) * tick;
        CilckPriceOrderModel row;
        row.m_instrumentID = quote.m_instrumentCode;
        row.m_price = formatted(p, decimals);
        // Later matches overwrite earlier ones, so the type's precedence is ask, bid, low, high,
        // last. A row at both best prices ends as AskPrice but carries the bid fields as well.
        if (near(p, quote.m_lastPrice))
            row.m_rowType = CilckPriceOrderModel::LastPrice;
        if (near(p, quote.m_highPrice))
            row.m_rowType = CilckPriceOrderModel::HighPrice;
        if (near(p, quote.m_lowPrice))
            row.m_rowType = CilckPriceOrderModel::LowPrice;
        if (near(p, quote.buy1Price)) {
            row.m_rowType = CilckPriceOrderModel::BidPrice;
            row.m_buy1Price = formatted(quote.buy1Price, decimals);
            row.m_buy1Volume = quote.buy1Volume;
        }
        if (near(p, quote.sell1Price)) {
            row.m_rowType = CilckPriceOrderModel::AskPrice;
            row.m_sell1Price = formatted(quote.sell1Price, decimals);
            row.m_sell1Volume = quote.sell1Volume;
        }
        rows << row;
    }
    return rows;
}
