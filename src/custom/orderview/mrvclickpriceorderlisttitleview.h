#pragma once

#include "custom/orderview/mrvorderviewbase.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

// Told which title cell became the selected one, and of a press on the cell already selected.
class ITitleViewListener
{
public:
    virtual ~ITitleViewListener() = default;
    virtual void onTitleItemSelected(QString key, QString text) = 0;
    virtual void onTitleItemPressedAgain(QString key, QString text) = 0;
};

// The ladder's title row: a strip of button cells. A press selects the cell under it and tells the
// listener; a press on the selected cell is told as one again, for the listener to act on or not.
class MRVClickPriceOrderListTitleView : public MRVOrderViewBase
{
    Q_OBJECT
public:
    struct Cell
    {
        int index = 0;
        QRect rect;
        QString text;
        QString key;
    };

    explicit MRVClickPriceOrderListTitleView(QWidget *parent);

    void setTitles(const QStringList &titles);
    void setListener(ITitleViewListener *listener) { m_listener = listener; }
    void setTitleFont(const QFont &font) { m_titleFont = font; }
    void setSelectedColours(const QColor &fill, const QColor &text);

    int selectedIndex() const { return m_selected; }
    const QList<Cell> &visibleCells() const { return m_visibleCells; }

    void relayout() override;
    void draw(QPainter *painter) override;
    bool viewMousePress(int x, int y, MousePressBttonType type) override;
    bool viewMouseMove(int x, int y) override;
    void viewWheel(int) override {}
    void viewLeave() override {}

private:
    QFont m_titleFont;
    QColor m_selectedFill;
    QColor m_selectedText;
    int m_selected = -1;
    QStringList m_titles;
    QList<Cell> m_cells;
    QList<Cell> m_visibleCells;
    ITitleViewListener *m_listener = nullptr;
};
