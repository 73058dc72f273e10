#pragma once

#include "custom/quoteview/mrvquotecellformat.h"
#include "custom/quoteview/mrvquoteviewbase.h"
#include "custom/quoteview/mrvvisiblerowsubscription.h"
#include "data/mrvquotedataunit.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <functional>

// What the futures and the option quote tables share: the header and its column paging, the rows
// of a uniform height with their wheel, keys, jumps, stripes and scroll indicator, the selected row,
// the repaint timer and the subscription of exactly the visible rows. A table gives its column
// titles and width rule, its rows by display row and the painting of one row.
class MRVQuoteTableView : public MRVQuoteViewBase
{
    Q_OBJECT
public:
    struct HeaderCell
    {
        int column = 0;
        QRect rect; // unscrolled
        QString title;
    };
    struct VisibleHeaderCell
    {
        int position = 0;
        int column = 0;
        QRect rect; // shifted by the horizontal scroll
        QString title;
    };
    // A column's width from its title's width and that of "期" in the header font.
    using WidthRule = std::function<int(int column, int titleWidth, int unit)>;

    static constexpr int defaultRepaintIntervalMs = 500;
    // Until the container styles the table: its own row height, so no layout divides by zero.
    static constexpr int initialRowHeight = 28;

    ~MRVQuoteTableView() override;

    void calculateRowDisplayData();
    void calculateLayout() override;
    void draw(QPainter *painter) override;
    void mouseWheel(int degrees) override;
    void keyPress(QKeyEvent *event) override;

    // Scrolls the row of the instrument to half a page below the top and selects it.
    void jumpToProductName(const QString &productId, const QString &instrumentId);
    void setRepaintIntervalMs(int ms);

    // Style, written by the container.
    QFont m_headerFont;
    QFont m_textFont;
    QFont m_numberFont;
    QColor m_headerBackgroundColor;
    QColor m_gridLineColor;
    QColor m_oddRowColor;
    QColor m_evenRowColor;
    QColor m_textColor;
    QColor m_riseColor;
    QColor m_fallColor;
    QColor m_flatColor;
    int m_rowHeight = initialRowHeight;
    int m_arrowWidth = initialRowHeight;

    // State for the container, the main window and tests.
    int firstRow() const { return m_firstRow; }
    int firstColumn() const { return m_firstColumn; }
    int selectedRow() const { return m_selectedRow; }
    int pageRowCount() const { return m_pageRowCount; }
    int rowCount() const { return displayRowCount(); }
    QRect headerRect() const { return m_headerRect; }
    QRect dataRect() const { return m_dataRect; }
    QRect leftArrowRect() const { return m_leftArrowVisible ? m_leftArrowRect : QRect(); }
    QRect rightArrowRect() const { return m_rightArrowVisible ? m_rightArrowRect : QRect(); }
    QRect scrollIndicatorRect() const { return m_scrollIndicatorVisible ? m_scrollIndicatorRect : QRect(); }
    const QList<HeaderCell> &headerCells() const { return m_headerCellList; }
    const QList<VisibleHeaderCell> &visibleHeaderCells() const { return m_visibleHeaderCellList; }
    // The rectangle of a visible header cell of the column; empty when it is scrolled out.
    QRect visibleHeaderRect(int column) const;
    QStringList registeredInstruments() const { return m_subscription->registered(); }
    // Instrument ids in display order.
    QStringList displayedInstrumentIds() const;
    // Counts draw calls that painted rows (tests and benchmarks).
    int paintedPages() const { return m_paintedPages; }

protected:
    MRVQuoteTableView(QWidget *parent, const QStringList &titles, WidthRule widthRule,
                      MRVVisibleRowSubscription::PageSend send, const MRVVisibleRowSubscription::LogTexts &texts);

    virtual int displayRowCount() const = 0;
    // The instrument id of a display row; empty when the row has none.
    virtual QString displayRowId(int row) const = 0;
    // Paints one display row in its band (the whole width of the view, one row height).
    virtual void drawRow(QPainter *painter, int row, int top, int bottom) = 0;

    // Entries 1 to 17 of a store slot into cells 3 to 19 of a row.
    static void copyStoreFields(const MRVQuoteDataFields &fields, std::array<MRVQuoteCellValue, MRVQuoteRowData::ColumnCount> &cells);
    // Draws the texts of the visible columns of one row band.
    void drawCellTexts(QPainter *painter, int top, int bottom, const std::function<MRVQuoteCellText(int column)> &text);
    // A new list: back to the first row and column, the first row selected when there is one.
    void resetRows();
    // The press of a column arrow: scrolls and returns true.
    bool pressArrow(const QPoint &point);
    int rowAt(int y) const;
    int rowsPerPage() const;
    // Makes the row the first one (pulled back to keep the last page full) and repaints the rows.
    void scrollToRow(int row);
    void timerEvent(QTimerEvent *event) override;

    int m_firstRow = 0;
    int m_selectedRow = -1;
    int m_firstColumn = 0;

private:
    void calculateHeaderLayout();
    void calculateVisibleColumns();
    void scrollColumnsLeft();
    void scrollColumnsRight();

    QStringList m_titles;
    WidthRule m_widthRule;
    MRVVisibleRowSubscription *m_subscription;
    int m_timerId = 0;
    int m_paintedPages = 0;
    QList<HeaderCell> m_headerCellList;
    QList<VisibleHeaderCell> m_visibleHeaderCellList;
    QRect m_headerRect;
    QRect m_dataRect;
    int m_pageRowCount = 0;
    QRect m_scrollIndicatorRect;
    bool m_scrollIndicatorVisible = false;
    bool m_leftArrowVisible = false;
    QRect m_leftArrowRect;
    bool m_rightArrowVisible = false;
    QRect m_rightArrowRect;
};
