#pragma once

#include "custom/orderview/mrvorderviewbase.h"
#include "custom/orderview/mrvpriceladder.h"
#include "model/cilckpriceordermodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvordermodel.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QVector>

#include <functional>

// The body of the price ladder: one row per price in three columns (buy, price, sell). Each repaint
// reads the instrument's quote once and colours the rows by it; a 500 ms timer repaints the rows
// so the quote stays live. Presses in the buy and sell columns and the title row's market buttons
// are reported as signals; the view itself places no order.
class MRVClickPriceOrderListMainView : public MRVOrderViewBase
{
    Q_OBJECT
public:
    using QuoteSource = std::function<MRVInstrumentQuoteModel(const QString &instrumentId)>;

    static constexpr int RepaintIntervalMs = 500;

    explicit MRVClickPriceOrderListMainView(QWidget *parent);

    void setPriceList(const QList<CilckPriceOrderModel> &rows);
    void calculateRowDisplayData();
    void jumpToPrice(const QString &text);
    void setOrderVolume(int volume) { m_orderVolume = volume; }
    // What a price's row shows of the working orders there: the side of the first one met (it owns
    // the price) and the contracts left of that side's orders.
    struct Marker
    {
        int direction = 0;
        int volumeLeft = 0;
    };
    using Markers = QHash<float, Marker>;
    // The instrument's working orders of every tracked account, summed per price.
    void setMarkers(const QString &instrumentId, const Markers &markers);
    // Positions, one list per tracked account.
    void setPositions(const QList<QList<MRVInvestorPositionModel>> &positionsPerAccount);
    bool hasPosition(const QString &instrumentId) const;
    // The contracts a row of the instrument at the price shows in its buy (0) or sell (1) column.
    int markedVolume(const QString &instrumentId, float price, int direction) const;
    // The two legs of a combination id ("SP a&b"), both empty when it does not split so.
    static QPair<QString, QString> splitCombinationLegs(const QString &id);

    void setRowHeight(int height) { m_rowHeight = height; }
    void setFonts(const QFont &labelFont, const QFont &rowFont);
    void setGridColour(const QColor &colour) { m_gridColour = colour; }
    // Where a repaint reads the quote of the ladder's instrument; the quote manager by default.
    void setQuoteSource(QuoteSource source) { m_quoteSource = std::move(source); }
    // The periodic repaint runs while the ladder is in use; a closed window stops it.
    void setRepaintActive(bool active);
    bool isRepaintActive() const { return m_repaintTimer.isActive(); }

    const QList<CilckPriceOrderModel> &rows() const { return m_rows; }
    int firstRow() const { return m_firstRow; }
    int visibleRowCount() const { return m_visibleRows; }
    int rowHeight() const { return m_rowHeight; }
    int hoveredRow() const { return m_hoveredRow; }
    int hoverZone() const { return m_hoverZone; }
    int orderVolume() const { return m_orderVolume; }
    QRect rowsArea() const { return m_rowsArea; }
    // The number of quote reads made by repaints, for tests of the repaint's cost.
    int quoteReads() const { return m_quoteReads; }

    void relayout() override;
    void draw(QPainter *painter) override;
    bool viewMousePress(int x, int y, MousePressBttonType type) override;
    // The cell a press at (x, y) acts on, as its row's price and side; empty where a press acts on
    // no row.
    QString cellAt(int x, int y) const;
    bool viewMouseMove(int x, int y) override;
    void viewWheel(int degrees) override;
    void viewLeave() override;

signals:
    void buyOpenOrSellOpenClicked(CilckPriceOrderModel model, MousePressBttonType type);
    void buyOpenOrSellOpenButtonClicked(QString text);

public slots:
    void refreshClickPriceOrderQuoteSnapshotSlot(MRVInstrumentQuoteModel) {}

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void centreRow(int index);
    void drawInstrumentList(QPainter *painter);
    void drawRow(QPainter *painter, const MRVInstrumentQuoteModel &quote, int index, int top, int bottom);
    void drawHover(QPainter *painter, int top, int bottom);

    QFont m_labelFont;
    QFont m_rowFont;
    QColor m_gridColour{128, 128, 128};
    QColor m_priceOutline{212, 213, 255};
    int m_rowHeight = 26;
    QBasicTimer m_repaintTimer;

    QList<CilckPriceOrderModel> m_rows;
    // Each row's price as shown, made once per ladder.
    QVector<QString> m_priceTexts;
    QHash<float, int> m_priceIndex;
    int m_firstRow = 0;
    QRect m_rowsArea;
    int m_visibleRows = 0;
    MRVPriceLadder::Columns m_columns;
    int m_hoveredRow = -1;
    int m_hoverZone = MRVPriceLadder::NoZone;
    int m_orderVolume = 1;
    QString m_markerInstrument;
    Markers m_markers;
    QMultiHash<QString, int> m_held;
    QuoteSource m_quoteSource;
    int m_quoteReads = 0;
};
