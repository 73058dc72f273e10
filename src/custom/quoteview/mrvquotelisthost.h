#pragma once

#include <QFont>
#include <QWidget>

class MRVProductStripView;
class MRVQuoteTableView;

// What the futures and the option quote lists do alike as hosts of a product strip above a quote
// table: theme colours, fonts, the two areas, painting and the routing of input. A list builds its
// two views and hands them over with setViews.
class MRVQuoteListHost : public QWidget
{
    Q_OBJECT
public:
    // "宋体" at the size.
    static QFont songti(int points, bool bold);
    // The theme's colours (0 black, 1 white) on both views. themeColors: the strip's black-theme tab
    // colours as a theme change sets them, else as a new list sets them.
    static void applyColors(MRVProductStripView *strip, MRVQuoteTableView *table, int theme, bool themeColors);
    // The table's row height, arrow width and three fonts ("宋体" 12; 11 bold for texts and numbers).
    static void styleTable(MRVQuoteTableView *table, int height);

    // The stored theme (0 black, 1 white) that every new list applies.
    void setStyleType(int theme) { styleType = theme; }

protected:
    explicit MRVQuoteListHost(QWidget *parent);

    void setViews(MRVProductStripView *strip, MRVQuoteTableView *table)
    {
        m_strip = strip;
        m_table = table;
    }
    // For a new list: both areas, the strip's size and font, the table's size and fonts, the list
    // colours of the stored theme, and the table laid out. The strip is not laid out here.
    void styleForList();

    // A left press or double click goes to the strip first, to the table only for a point outside
    // the strip; the wheel in degrees (delta / 8) and the keys to the table; no context menu.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    // Strip height, table header and row height, and both views' arrow width.
    int rowHeight = 28;
    QFont stripFont;
    QFont headerFont;
    QFont cellFont;
    QFont cellBoldFont;
    int styleType = 0;

private:
    MRVProductStripView *m_strip = nullptr;
    MRVQuoteTableView *m_table = nullptr;
};
