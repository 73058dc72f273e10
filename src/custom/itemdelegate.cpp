#include "custom/itemdelegate.h"

#include <QBrush>
#include <QColor>
#include <QPalette>

namespace {
// Models give colours as QColor, QBrush or a colour name; anything else is no colour.
QColor colourOf(const QVariant &value)
{
    if (!value.isValid())
        return QColor();
    if (value.userType() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    return value.value<QColor>();
}
} // namespace

ItemDelegate::ItemDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

void ItemDelegate::setUseBackgroundAsHighlight(bool on)
{
    m_useBackgroundAsHighlight = on;
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);

    // A cell without a foreground keeps the palette's highlighted-text colour: an invalid colour
    // would paint black, unreadable on the dark theme's selection.
    const QColor foreground = colourOf(index.data(Qt::ForegroundRole));
    if (foreground.isValid())
        opt.palette.setColor(QPalette::HighlightedText, foreground);

    if (m_useBackgroundAsHighlight) {
        const QColor background = colourOf(index.data(Qt::BackgroundRole));
        opt.palette.setColor(QPalette::Highlight,
                             background.isValid() ? background : QColor(0, 0, 0, 0));
    }

    QItemDelegate::paint(painter, opt, index);
}
