/*
 * Paints the rows of a price ladder and turns mouse positions back into rows and columns. A new
 * list fills the rows, their texts and the price index; the layout then derives the rows area, the
 * columns and the range on screen. Painting, hover, press and wheel all reckon from the same first
 * row, row height and rows area, so these must be settled before them. Markers, positions and the
 * order volume are only stored by their setters and appear with the next repaint. Order requests
 * leave as signals, after a press on a row or a market button of the title.
 */
#include "custom/orderview/mrvclickpriceorderlistmainview.h"

#include "custom/mrvfittedtext.h"

#include "quote/mrvquotemanager.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimerEvent>
#include <easylogging++.h>

namespace {

const QColor markerText(0, 85, 0);
const QColor hoverOutline(255, 0, 0);
const QColor buyLabelFill(255, 170, 127);
const QColor sellLabelFill(85, 170, 0);
const QColor labelText(255, 255, 255);

QString trText(const char *text)
{
    return QCoreApplication::translate("MRVClickPriceOrderListMainView", text);
}

} // namespace

MRVClickPriceOrderListMainView::MRVClickPriceOrderListMainView(QWidget *parent)
    : MRVOrderViewBase(parent)
    , m_labelFont(QStringLiteral("宋体"), 10)
    , m_rowFont(QStringLiteral("宋体"), 9, QFont::Bold)
    // Only a live quote marks the rows: a lost or doubtful link's prices and volumes are no market.
    , m_quoteSource([](const QString &id) { return MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(id); })
{
    // The click signal's arguments, by the names its signature uses.
    static const bool registered = [] {
        // A queued connection can copy an argument only if its type is registered. The static
        // initialiser does this once per process, however many ladders are built.
        qRegisterMetaType<CilckPriceOrderModel>("CilckPriceOrderModel");
        qRegisterMetaType<MousePressBttonType>("MousePressBttonType");
        return true;
    }();
    Q_UNUSED(registered)
    m_repaintTimer.start(RepaintIntervalMs, Qt::CoarseTimer, this);
}

void MRVClickPriceOrderListMainView::setFonts(const QFont &labelFont, const QFont &rowFont)
{
    m_labelFont = labelFont;
    m_rowFont = rowFont;
}

void MRVClickPriceOrderListMainView::setRepaintActive(bool active)
{
    // A timer already running is left alone: starting it again would put off its next tick.
    if (active && !m_repaintTimer.isActive())
        m_repaintTimer.start(RepaintIntervalMs, Qt::CoarseTimer, this);
    else if (!active)
        m_repaintTimer.stop();
}

void MRVClickPriceOrderListMainView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_repaintTimer.timerId())
        updateRect(m_rowsArea);
    else
        MRVOrderViewBase::timerEvent(event);
}

void MRVClickPriceOrderListMainView::setPriceList(const QList<CilckPriceOrderModel> &rows)
{
    // Replaces the whole ladder. The caller must have set the row height and laid out the view,
    // since centreRow below measures with them before relayout runs.
    m_rows = rows;
    m_hoveredRow = m_rows.isEmpty() ? -1 : 0;
    m_priceIndex.clear();
    m_priceTexts.clear();
    m_priceTexts.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        // When two rows have the same price, the later one replaces the earlier in the index.
        m_priceIndex.insert(m_rows.at(i).m_price, i);
        // Six significant digits hide the noise of widening a float: 3512.2 is held as about
        // 3512.19995 and still shows as "3512.2".
        m_priceTexts << QString::number(m_rows.at(i).m_price, 'g', 6);
    }
    m_firstRow = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        // Only the first ask row is centred, hence the break. A ladder without one starts at its
        // top.
        if (m_rows.at(i).m_rowType == CilckPriceOrderModel::AskPrice) {
            centreRow(i);
            break;
        }
    }
    relayout();
}

void MRVClickPriceOrderListMainView::centreRow(int index)
{
    // The result may not fit the list yet; both callers go on to calculateRowDisplayData, which
    // clamps it.
    m_firstRow = MRVPriceLadder::centredFirstRow(index, MRVPriceLadder::rowsOnScreen(m_rowsArea.height(), m_rowHeight));
}

void MRVClickPriceOrderListMainView::relayout()
{
    m_rowsArea = viewRect();
    m_columns = MRVPriceLadder::columns(viewRect());
    calculateRowDisplayData();
}

void MRVClickPriceOrderListMainView::calculateRowDisplayData()
{
    // A frame shorter than its title row gives a negative height, such as 20 - 26 = -6. The last
    // row range is then kept.
    if (m_rowsArea.height() < 0)
        return;
    // The count comes first because the clamp of the first row depends on it.
    m_visibleRows = MRVPriceLadder::visibleRows(m_rowsArea.height(), m_rowHeight);
    m_firstRow = MRVPriceLadder::clampedFirstRow(m_firstRow, m_visibleRows, m_rows.size());
    for (int i = m_firstRow; i < m_firstRow + m_visibleRows && i < m_rows.size(); ++i) {
        if (i < 0)
            LOG(ERROR) << trText("m_instrumentListViewMap中没有当前行号%1").arg(i);
    }
}

void MRVClickPriceOrderListMainView::jumpToPrice(const QString &text)
{
    // Every title action needs a ladder with its instrument's quote.
    if (m_rows.isEmpty() || m_rows.first().m_instrumentID.isEmpty())
        return;
    const MRVInstrumentQuoteModel quote = m_quoteSource(m_rows.first().m_instrumentID);
    // An empty instrument code means there is no quote to act on, so the market buttons stay
    // silent too.
    if (quote.m_instrumentCode.isEmpty())
        return;
    float price = 0;
    if (text == QStringLiteral("最新"))
        price = quote.m_lastPrice;
    else if (text == QStringLiteral("买一"))
        price = quote.buy1Price;
    else if (text == QStringLiteral("卖一"))
        price = quote.sell1Price;
    else {
        // The market texts ask for an order and leave the scroll position alone. Other texts, such
        // as "手动", do nothing here.
        if (text == QStringLiteral("市买") || text == QStringLiteral("市卖"))
            emit buyOpenOrSellOpenButtonClicked(text);
        return;
    }
    // The lookup needs an equal float, with no tolerance. A price that is not on the ladder is
    // logged and the rows stay where they are.
    const auto it = m_priceIndex.constFind(price);
    if (it == m_priceIndex.constEnd()) {
        LOG(ERROR) << trText("未能找到与卖一、买一和最新对应的行");
        return;
    }
    // With a single row on screen 1 / 2 gives 0: there is no middle to centre on.
    if (MRVPriceLadder::rowsOnScreen(m_rowsArea.height(), m_rowHeight) / 2 == 0)
        return;
    centreRow(it.value());
    calculateRowDisplayData();
    updateRect(m_rowsArea);
}

void MRVClickPriceOrderListMainView::setMarkers(const QString &instrumentId, const Markers &markers)
{
    // Replaces the earlier markers altogether, so prices without working orders must simply be
    // absent from the new ones.
    m_markerInstrument = instrumentId;
    m_markers = markers;
}

void MRVClickPriceOrderListMainView::setPositions(const QList<QList<MRVInvestorPositionModel>> &positionsPerAccount)
{
    // The accounts are merged into one table. A multi-hash keeps several directions for one
    // instrument, as when it is held both long and short or by two accounts.
    m_held.clear();
    for (const QList<MRVInvestorPositionModel> &positions : positionsPerAccount) {
        for (const MRVInvestorPositionModel &p : positions)
            m_held.insert(p.m_instrumentID, p.m_directionType);
    }
}

QPair<QString, QString> MRVClickPriceOrderListMainView::splitCombinationLegs(const QString &id)
{
    const int blank = id.indexOf(QLatin1Char(' '));
    // Covers both no blank (-1) and a leading one (0). In "SP a&b" the blank is at 2, and the text
    // from 3 on, "a&b", splits into "a" and "b".
    if (blank <= 0)
        return {};
    const QStringList parts = id.mid(blank + 1).split(QLatin1Char('&'));
    if (parts.size() != 2)
        return {};
    return {parts.at(0), parts.at(1)};
}

int MRVClickPriceOrderListMainView::markedVolume(const QString &instrumentId, float price, int direction) const
{
    const auto it = m_markers.constFind(price);
    // A price has a single marker with one side, so at most one of its two columns gets a volume;
    // the other side reads 0.
    if (it == m_markers.constEnd() || it->direction != direction || instrumentId != m_markerInstrument)
        return 0;
    return it->volumeLeft;
}

bool MRVClickPriceOrderListMainView::hasPosition(const QString &instrumentId) const
{
    // An option is held as a future is: its rows close what is held, and they say so.
    if (!MRVStringUtil::isCombinationInstrumentID(instrumentId))
        return m_held.contains(instrumentId);
    // A combination counts as held when both legs are, each in direction 0 or 1. The two
    // directions are not compared with each other.
    const QPair<QString, QString> legs = splitCombinationLegs(instrumentId);
    const QList<int> first = m_held.values(legs.first);
    const QList<int> second = m_held.values(legs.second);
    return (first.contains(0) || first.contains(1)) && (second.contains(1) || second.contains(0));
}

void MRVClickPriceOrderListMainView::draw(QPainter *painter)
{
    painter->save();
    // The rows come first, so that their filled cells do not cover the grid lines.
    drawInstrumentList(painter);
    painter->setPen(QPen(m_gridColour, 1));
    // The inner lines are counted from x 0, not from m_left, which suits a view placed at the
    // frame's left edge. With s = 50 they stand at 50 and 250.
    const int s = MRVPriceLadder::columnUnit(viewRect());
    for (int x : {m_left, s, 5 * s, m_right})
        painter->drawLine(x, m_top, x, m_bottom);
    painter->drawLine(m_left, m_top, m_right, m_top);
    painter->drawLine(m_left, m_bottom, m_right, m_bottom);
    painter->restore();
}

void MRVClickPriceOrderListMainView::drawInstrumentList(QPainter *painter)
{
    // A ladder's rows share one instrument: its quote is read once per pass.
    QString quoteId;
    MRVInstrumentQuoteModel quote;
    bool read = false;
    for (int i = qMax(0, m_firstRow); i < m_firstRow + m_visibleRows && i < m_rows.size(); ++i) {
        // With the area's top at 26, rows 26 high and first row 10, row 12 spans 26 + 52 = 78 to
        // 104. Its bottom is the next row's top, so neighbours share that line.
        const int top = m_rowsArea.top() + m_rowHeight * (i - m_firstRow);
        const int bottom = top + m_rowHeight;
        const QString &id = m_rows.at(i).m_instrumentID;
        // The flag forces the first read: an empty id would otherwise equal the initial quoteId
        // and skip it.
        if (!read || id != quoteId) {
            quote = m_quoteSource(id);
            quoteId = id;
            read = true;
            ++m_quoteReads;
        }
        drawRow(painter, quote, i, top, bottom);
        // Hover is painted over its own row, and also when drawRow left that row blank for want of
        // a quote.
        if (i == m_hoveredRow && m_hoverZone != MRVPriceLadder::NoZone)
            drawHover(painter, top, bottom);
    }
}

void MRVClickPriceOrderListMainView::drawRow(QPainter *painter, const MRVInstrumentQuoteModel &quote, int index,
                                             int top, int bottom)
{
    // Without a quote the row stays empty, as its colours, volume and marks all come from the
    // quote.
    if (quote.m_instrumentCode.isEmpty())
        return;
    const CilckPriceOrderModel &row = m_rows.at(index);
    const float p = row.m_price;
    painter->setFont(m_rowFont);

    auto markerAt = [this, p, &row](int direction) { return markedVolume(row.m_instrumentID, p, direction); };
    const QRect buyCell(QPoint(m_columns.buy.left(), top), QPoint(m_columns.buy.right(), bottom));
    const QRect sellCell(QPoint(m_columns.sell.left(), top), QPoint(m_columns.sell.right(), bottom));
    const int buyLeft = markerAt(0);
    if (buyLeft > 0) {
        painter->setPen(markerText);
        MRVFittedText::draw(painter, buyCell, Qt::AlignCenter, QString::number(buyLeft));
    }
    const int sellLeft = markerAt(1);
    if (sellLeft > 0) {
        painter->setPen(markerText);
        MRVFittedText::draw(painter, sellCell, Qt::AlignCenter, QString::number(sellLeft));
    }
    // The held label goes on the last price's row alone, in the sell column whichever side is
    // held.
    if (qFuzzyCompare(p, quote.m_lastPrice) && hasPosition(row.m_instrumentID)) {
        painter->setPen(markerText);
        painter->drawText(sellCell, Qt::AlignLeft | Qt::AlignTop, trText("持仓"));
    }

    const MRVPriceLadder::RowLook look = MRVPriceLadder::rowLook(p, quote);
    const QRect priceCell(QPoint(m_columns.price.left(), top), QPoint(m_columns.price.right(), bottom));
    painter->setPen(m_priceOutline);
    // This brush stays set on the painter after the row; drawHover has to clear it before it draws
    // an outline.
    painter->setBrush(look.fill);
    painter->drawRect(priceCell);
    painter->setPen(look.text);
    MRVFittedText::draw(painter, priceCell, Qt::AlignCenter, m_priceTexts.at(index));
    // -1 stands for no volume; a volume of 0 is still written.
    if (look.volume != -1) {
        // Tripling the left edge finds the middle of the price column: if it runs from 50 to 250,
        // the box runs from 150 to 250, its right half.
        const QRect volumeBox(QPoint(3 * m_columns.price.left(), top), QPoint(m_columns.price.right(), bottom));
        MRVFittedText::draw(painter, volumeBox, Qt::AlignCenter, QString::number(look.volume));
    }
    if (look.mark == MRVPriceLadder::NoMark)
        return;
    const int s = MRVPriceLadder::columnUnit(viewRect());
    painter->setPen(QPen(look.markLine, 1));
    // The high is ruled along the row's top edge and the low along its bottom edge, with the label
    // in the leftmost unit of the width.
    if (look.mark == MRVPriceLadder::HighMark) {
        painter->drawLine(m_left, top, m_right, top);
        painter->setPen(look.markLabel);
        painter->drawText(QRect(m_left, top, s, m_rowHeight), Qt::AlignRight | Qt::AlignTop, trText("最高价"));
    } else {
        painter->drawLine(m_left, bottom, m_right, bottom);
        painter->setPen(look.markLabel);
        // A raised label moves up by one row: with top 78 and rows 26 high it starts at 52, while
        // the line stays where it is.
        const int labelTop = look.lowLabelRaised ? top - m_rowHeight : top;
        painter->drawText(QRect(m_left, labelTop, s, m_rowHeight), Qt::AlignBottom | Qt::AlignLeft, trText("最低价"));
    }
}

void MRVClickPriceOrderListMainView::drawHover(QPainter *painter, int top, int bottom)
{
    // The right edge is inclusive: a view 300 wide from x 0 has a = 299. Dividing first gives a /
    // 6 = 49 and a / 6 * 5 = 245 as the column bounds.
    const int a = m_rowsArea.right();
    // Without this the outline would be filled with the price cell's brush and hide the row.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(hoverOutline);
    if (m_hoverZone == MRVPriceLadder::PriceZone) {
        painter->drawRect(QRect(QPoint(a / 6, top), QPoint(a / 6 * 5, bottom)));
        return;
    }
    painter->setFont(m_labelFont);
    if (m_hoverZone == MRVPriceLadder::BuyZone) {
        // The outline takes in the buy and price columns. The filled label, 2 pixels inside the
        // buy column, covers a marker volume painted there.
        painter->drawRect(QRect(QPoint(m_rowsArea.left(), top), QPoint(a / 6 * 5, bottom)));
        const QRect box(QPoint(m_rowsArea.left() + 2, top + 2), QPoint(a / 6 - 2, bottom - 2));
        painter->fillRect(box, buyLabelFill);
        painter->setPen(labelText);
        MRVFittedText::draw(painter, box, Qt::AlignCenter, trText("买%1").arg(m_orderVolume));
    } else if (m_hoverZone == MRVPriceLadder::SellZone) {
        painter->drawRect(QRect(QPoint(a / 6, top), QPoint(a, bottom)));
        const QRect box(QPoint(a / 6 * 5 + 2, top + 2), QPoint(a - 2, bottom - 2));
        painter->fillRect(box, sellLabelFill);
        painter->setPen(labelText);
        MRVFittedText::draw(painter, box, Qt::AlignCenter, trText("卖%1").arg(m_orderVolume));
    }
}

bool MRVClickPriceOrderListMainView::viewMousePress(int x, int y, MousePressBttonType type)
{
    const MRVPriceLadder::Zone zone = MRVPriceLadder::pressZone(viewRect(), x);
    if (zone == MRVPriceLadder::NoZone)
        return false;
    // The row is found from y at the moment of the press, not from the hovered row, which may be
    // out of date after scrolling.
    const int index = MRVPriceLadder::rowAt(m_rowsArea, m_firstRow, m_rowHeight, m_rows.size(), y);
    if (index >= 0 && x >= m_rowsArea.left() && x <= m_rowsArea.right()) {
        // The side is set on a copy, so the ladder's own rows keep theirs. BuyZone is sent as 0
        // and the rest as 1.
        CilckPriceOrderModel clicked = m_rows.at(index);
        clicked.m_clickSide = zone == MRVPriceLadder::BuyZone ? 0 : 1;
        emit buyOpenOrSellOpenClicked(clicked, type);
    }
    // A press in a zone counts as handled even if no row lies under it.
    return true;
}

QString MRVClickPriceOrderListMainView::cellAt(int x, int y) const
{
    // These tests must stay in step with viewMousePress: the frame uses this result to decide
    // which presses repeat an earlier one.
    const MRVPriceLadder::Zone zone = MRVPriceLadder::pressZone(viewRect(), x);
    const int index = MRVPriceLadder::rowAt(m_rowsArea, m_firstRow, m_rowHeight, m_rows.size(), y);
    if (zone == MRVPriceLadder::NoZone || index < 0 || x < m_rowsArea.left() || x > m_rowsArea.right())
        return QString();
    // The cell is named by price rather than row number, so after a scroll the same spot counts as
    // a different cell.
    return QStringLiteral("%1/%2").arg(double(m_rows.at(index).m_price), 0, 'g', 10).arg(int(zone));
}

bool MRVClickPriceOrderListMainView::viewMouseMove(int x, int y)
{
    if (!m_rowsArea.contains(x, y))
        return true;
    const MRVPriceLadder::Zone zone = MRVPriceLadder::hoverZone(viewRect(), x);
    if (zone == MRVPriceLadder::NoZone)
        return true;
    m_hoverZone = zone;
    // With the area's top at 26 and rows 26 high, y = 80 gives 54 / 26 = 2, the third row on
    // screen.
    const int k = (y - m_rowsArea.top()) / m_rowHeight;
    const int row = m_firstRow + k;
    // Only a change of row asks for a repaint; a change of zone within the row shows at the next
    // one.
    if (row != m_hoveredRow) {
        // Below the last row the hover becomes -1, which the paint loop never reaches.
        m_hoveredRow = row < m_rows.size() ? row : -1;
        updateRect(m_rowsArea);
    }
    return true;
}

void MRVClickPriceOrderListMainView::viewWheel(int degrees)
{
    const int next = MRVPriceLadder::wheelFirstRow(m_firstRow, degrees, m_visibleRows, m_rows.size());
    // At either end of the list the wheel changes nothing, and the repaint is saved.
    if (next == m_firstRow)
        return;
    m_firstRow = next;
    calculateRowDisplayData();
    updateRect(m_rowsArea);
}

void MRVClickPriceOrderListMainView::viewLeave()
{
    // Clearing the zone is enough to stop the hover from being painted; the row number is kept.
    m_hoverZone = MRVPriceLadder::NoZone;
}
