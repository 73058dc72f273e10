#pragma once

#include "custom/quoteview/mrvquotecellformat.h"
#include "custom/quoteview/mrvquoteviewbase.h"
#include "model/mrvinstrumentquotemodel.h"
#include "quote/mrvquotemanager.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <array>

class MRVQuoteMessageBase;

// The self-painted table of live futures quotes: 23 fixed columns, one row per instrument of the
// list its container hands it. It paints the visible rows from the futures quote slot store on a
// repaint timer, subscribes exactly the visible rows with the quote manager, and orders its rows by
// a header press's quote snapshot.
class MRVInstrumentListMainView : public MRVQuoteViewBase
{
    Q_OBJECT
public:
    using CellValue = MRVQuoteCellValue;
    using InstrumentModelData = MRVQuoteRowData;
    using SnapshotQuotes = QList<QPair<QString, MRVInstrumentQuoteModel>>;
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

    static constexpr int ColumnCount = MRVQuoteRowData::ColumnCount;
    static constexpr int defaultRepaintIntervalMs = 500;
    // Until the container styles the table: its own row height, so no layout divides by zero.
    static constexpr int initialRowHeight = 28;

    explicit MRVInstrumentListMainView(QWidget *parent);
    ~MRVInstrumentListMainView() override;

    void setInstrumentList(const QList<MRVInstrumentModel> &list, bool showMainTab);
    void calculateRowDisplayData();

    void calculateLayout() override;
    void draw(QPainter *painter) override;
    bool mousePress(int x, int y) override;
    bool mouseDoubleClick(int x, int y) override;
    void mouseWheel(int degrees) override;
    void keyPress(QKeyEvent *event) override;

    void jumpToProduct(const QString &productId);
    void jumpToProductName(const QString &productId, const QString &instrumentId);
    bool getSelectedInstrument(MRVInstrumentModel *model) const;

    // One step of the column's cycle (ascending, descending, list order) by the snapshot's quotes.
    void sortByColumn(int column, const SnapshotQuotes &quotes);
    static bool isSortableColumn(int column) { return column == 3 || (column >= 5 && column <= 19); }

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
    int rowCount() const { return m_displayModelDataList.size(); }
    bool showsAllInstruments() const { return m_showAllInstruments == 1; }
    QRect headerRect() const { return m_headerRect; }
    QRect dataRect() const { return m_dataRect; }
    QRect leftArrowRect() const { return m_leftArrowVisible ? m_leftArrowRect : QRect(); }
    QRect rightArrowRect() const { return m_rightArrowVisible ? m_rightArrowRect : QRect(); }
    QRect scrollIndicatorRect() const { return m_scrollIndicatorVisible ? m_scrollIndicatorRect : QRect(); }
    const QList<HeaderCell> &headerCells() const { return m_headerCellList; }
    const QList<VisibleHeaderCell> &visibleHeaderCells() const { return m_visibleHeaderCellList; }
    // The rectangle of a visible header cell of the column; empty when it is scrolled out.
    QRect visibleHeaderRect(int column) const;
    QStringList registeredInstruments() const { return m_registeredInstrumentList; }
    int sortState(int column) const;
    // Instrument ids in display order.
    QStringList displayedInstrumentIds() const;
    // The row as last copied from the quote store (display row).
    const InstrumentModelData *displayRow(int row) const;

signals:
    void instrumentMousePress(MRVInstrumentModel model, signed char dot, int status);
    void instrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void rebuildModelDataList(int showAll, bool force);
    void calculateHeaderLayout();
    void calculateVisibleColumns();
    void scrollColumnsLeft();
    void scrollColumnsRight();
    void drawInstrumentList(QPainter *painter);
    void refreshRowQuote(int index);
    int rowIndexOf(int displayRow) const; // -1 when the map has no valid index for it
    int rowAt(int y) const;
    int rowsPerPage() const;

    // Subscriptions.
    void adjustInstrumentRegist(const QStringList &ids);
    void onQuoteStatus(MRVQuoteManager::QuoteManagerStatus status);
    void forgetFailedRegist(quint64 generation, const QStringList &ids);

    // Snapshots.
    void requestSnapshot(int column, bool backup);
    void onSnapshotReply(int column, bool backup, MRVQuoteMessageBase *reply);

    int m_timerId = 0;
    QList<InstrumentModelData> m_instrumentModelDataList;
    QList<InstrumentModelData> m_displayModelDataList;
    QMap<int, QString> m_columnTitleMap;
    QList<HeaderCell> m_headerCellList;
    int m_firstColumn = 0;
    QList<VisibleHeaderCell> m_visibleHeaderCellList;
    QMap<int, int> m_instrumentListViewMap;
    int m_firstRow = 0;
    QRect m_headerRect;
    QRect m_dataRect;
    int m_pageRowCount = 0;
    QRect m_scrollIndicatorRect;
    bool m_scrollIndicatorVisible = false;
    int m_selectedRow = -1;
    bool m_leftArrowVisible = false;
    QRect m_leftArrowRect;
    bool m_rightArrowVisible = false;
    QRect m_rightArrowRect;
    QStringList m_registeredInstrumentList;
    quint64 m_registGeneration = 0; // moves on whenever the quote manager forgets subscriptions
    int m_showAllInstruments = 1;
    QList<MRVInstrumentModel> m_allInstrumentList;
    QList<MRVInstrumentModel> m_mainInstrumentList;
    QMap<QString, MRVInstrumentQuoteModel> m_snapshotQuoteMap;
    std::array<int, 18> m_sortState;
};
