#pragma once

#include <QRect>
#include <QWidget>

// What every view painted by its container shares: the area it was given in the container's
// coordinates and the container it asks for repaints. Such a view is never laid out or shown by Qt;
// it only lends its object to the container's painting and input.
class MRVPaintedViewBase : public QWidget
{
    Q_OBJECT
public:
    explicit MRVPaintedViewBase(QWidget *parent);

    // Edges inclusive (Qt's right and bottom). Does not re-lay out the view.
    void setViewRect(const QRect &rect);
    QRect viewRect() const { return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom)); }
    // Asks the paint target, never the view itself, to repaint the rectangle.
    void updateRect(const QRect &rect);

protected:
    bool containsPoint(int x, int y) const { return x >= m_left && x <= m_right && y >= m_top && y <= m_bottom; }

    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    QWidget *m_paintTarget;
};
