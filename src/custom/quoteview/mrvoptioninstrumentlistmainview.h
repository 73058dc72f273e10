#pragma once

#include "custom/quoteview/mrvquotetableview.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QList>
#include <QMap>

// The self-painted table of live option quotes: 23 columns, one row per option of the exchange or
// product the main window chose, in list order. The visible rows are painted from the option quote
// store on a repaint timer and are exactly what the table subscribes (a page that gains and loses
// rows cancels first and subscribes from the cancel's completion).
class MRVOptionInstrumentListMainView : public MRVQuoteTableView
{
    Q_OBJECT
public:
    using OptionModelData = MRVOptionQuoteRowData;
    static constexpr int ColumnCount = MRVOptionQuoteRowData::ColumnCount;

    explicit MRVOptionInstrumentListMainView(QWidget *parent);

    void setOptionList(const QList<MRVOptionInstrumentModel> &list);
    void jumpToProduct(const QString &productId);

    bool mousePress(int x, int y) override;
    bool mouseDoubleClick(int x, int y) override;

    // The row as last copied from the option store (display row); null when there is none.
    const OptionModelData *displayRow(int row) const;

signals:
    void optionDoubleClicked(MRVOptionInstrumentModel model, int status);

protected:
    int displayRowCount() const override { return m_optionInstrumentModelDataList.size(); }
    QString displayRowId(int row) const override;
    void drawRow(QPainter *painter, int row, int top, int bottom) override;

private:
    int rowIndexOf(int displayRow) const;
    void refreshRowQuote(int index);

    QList<MRVOptionInstrumentModel> m_optionList;
    // The list's widest name in the text font as it was set; its column is as wide.
    QString m_widestName;
    QList<OptionModelData> m_optionInstrumentModelDataList;
    QMap<int, int> m_optionInstrumentListViewMap;
};
