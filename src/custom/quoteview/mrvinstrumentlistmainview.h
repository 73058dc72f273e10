#pragma once

#include "custom/quoteview/mrvquotecellformat.h"
#include "custom/quoteview/mrvquotetableview.h"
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
// repaint timer, subscribes exactly the visible rows with the quote manager (one dual request for a
// page that gains and loses rows), and orders its rows by a header press's quote snapshot.
class MRVInstrumentListMainView : public MRVQuoteTableView
{
    Q_OBJECT
public:
    using CellValue = MRVQuoteCellValue;
    using InstrumentModelData = MRVQuoteRowData;
    using SnapshotQuotes = QList<QPair<QString, MRVInstrumentQuoteModel>>;

    static constexpr int ColumnCount = MRVQuoteRowData::ColumnCount;

    explicit MRVInstrumentListMainView(QWidget *parent);

    void setInstrumentList(const QList<MRVInstrumentModel> &list, bool showMainTab);

    bool mousePress(int x, int y) override;
    bool mouseDoubleClick(int x, int y) override;

    void jumpToProduct(const QString &productId);
    bool getSelectedInstrument(MRVInstrumentModel *model) const;

    // One step of the column's cycle (ascending, descending, list order) by the snapshot's quotes.
    void sortByColumn(int column, const SnapshotQuotes &quotes);
    static bool isSortableColumn(int column) { return column == 3 || (column >= 5 && column <= 19); }

    int sortState(int column) const;
    // The row as last copied from the quote store (display row).
    const InstrumentModelData *displayRow(int row) const;

signals:
    void instrumentMousePress(MRVInstrumentModel model, signed char dot, int status);
    void instrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status);

protected:
    int displayRowCount() const override { return m_displayModelDataList.size(); }
    QString displayRowId(int row) const override;
    void drawRow(QPainter *painter, int row, int top, int bottom) override;

private:
    void rebuildModelDataList(int showAll, bool force);
    void refreshRowQuote(int index);
    int rowIndexOf(int displayRow) const; // -1 when the map has no valid index for it

    // Snapshots.
    void requestSnapshot(int column, bool backup);
    void onSnapshotReply(int column, bool backup, MRVQuoteMessageBase *reply);

    QList<InstrumentModelData> m_instrumentModelDataList;
    QList<InstrumentModelData> m_displayModelDataList;
    QMap<int, int> m_instrumentListViewMap;
    int m_showAllInstruments = 1;
    QList<MRVInstrumentModel> m_allInstrumentList;
    QList<MRVInstrumentModel> m_mainInstrumentList;
    QMap<QString, MRVInstrumentQuoteModel> m_snapshotQuoteMap;
    std::array<int, 18> m_sortState;
};
