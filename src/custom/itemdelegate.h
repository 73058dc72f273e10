#pragma once

#include <QItemDelegate>

// Cell painter for the terminal's tables: a selected cell keeps its own text colour (red and green
// prices stay red and green), and optionally its own background instead of the selection colour.
class ItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ItemDelegate(QObject *parent = nullptr);

    // When set, a selected cell is filled with its own background colour, or not at all when it
    // has none. Takes effect at the next repaint.
    void setUseBackgroundAsHighlight(bool on);
    bool useBackgroundAsHighlight() const { return m_useBackgroundAsHighlight; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    bool m_useBackgroundAsHighlight = false;
};
