#pragma once

#include <QItemDelegate>
#include <QPointer>

class QAbstractItemView;

// Cell painter for the terminal's tables: a selected cell keeps its own text colour (red and green
// prices stay red and green), and optionally its own background instead of the selection colour.
//
// A cell the view's edge cuts shows no cut number: the viewport (or a scroll area around the view)
// clips a cell's text where the cell leaves it, so 1.25 would read "1.2" and 123456.78 "12345". Its
// text is laid out in the part of the cell in view instead, cut there with "…" when it does not fit. A number box in a cell (a
// spin box) is shown only while it is whole in view; meanwhile its cell shows the box's text the
// same way.
//
// A text longer than a cell can show (a peer's note of a megabyte) is laid out cut to
// MRVFittedText::cellChars at paint and size queries; its tooltip says it, bounded.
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
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After each horizontal scroll of the view or of a scroll area around it, and each resize of
    // such an area: draws the whole viewport and places the cell widgets again (a scroll only moves
    // what was drawn).
    void follow(const QAbstractItemView *view) const;
    void refollow() const;

    bool m_useBackgroundAsHighlight = false;
    mutable QPointer<const QAbstractItemView> m_followed;
};
