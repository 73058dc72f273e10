#pragma once

#include "custom/orderview/mrvclickpriceorderlisttitleview.h"
#include "model/cilckpriceordermodel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

class MRVClickPriceOrderListMainView;

// The price ladder: one widget that paints its title row and its body and hands them its mouse,
// wheel, leave and resize events, in its own coordinates.
class MRVClickPriceOrderListView : public QWidget, public ITitleViewListener
{
    Q_OBJECT
public:
    explicit MRVClickPriceOrderListView(QWidget *parent);

    // Shows a new ladder; the first call also applies the ladder's style.
    void setPriceList(const QList<CilckPriceOrderModel> &rows);

    MRVClickPriceOrderListMainView *mainView() const { return m_mainView; }
    MRVClickPriceOrderListTitleView *titleView() const { return m_titleView; }
    int titleHeight() const { return m_titleHeight; }

    void onTitleItemSelected(QString key, QString text) override;
    // A centring cell pressed again keeps the ladder where it is; "市买" and "市卖" ask for an order
    // at each press.
    void onTitleItemPressedAgain(QString key, QString text) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Press
    {
        ulong timestamp = 0;
        Qt::MouseButton button = Qt::NoButton;
        QString cell;
    };

    void initViewStyle();
    Press pressOf(const QMouseEvent *event) const;
    bool continuesGesture(const QMouseEvent *event);

    MRVClickPriceOrderListMainView *m_mainView;
    MRVClickPriceOrderListTitleView *m_titleView;
    QStringList m_buttonTexts;
    int m_titleHeight = 28;
    QFont m_titleFont;
    QFont m_labelFont;
    QFont m_rowFont;
    QColor m_selectedFill;
    QColor m_selectedText;
    QColor m_gridColour;
    // The last press on a row, to tell a double or triple click's later presses from new ones.
    Press m_lastPress;
};
