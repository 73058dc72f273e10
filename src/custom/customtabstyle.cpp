/*
 * Gives tabs a fixed size and paints them by hand. A request for a whole tab goes through the base
 * style and comes back into drawControl as a label request, where the fill, the frame and the text
 * are all painted over the full tab rectangle. No state is kept between calls: the look follows
 * from the option's selected and hover flags.
 */
#include "custom/customtabstyle.h"

#include <QPainter>
#include <QStyleOptionTab>

// A null base makes QProxyStyle work over the default native style.
CustomTabStyle::CustomTabStyle()
    : QProxyStyle(static_cast<QStyle *>(nullptr))
{
}

QSize CustomTabStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == QStyle::CT_TabBarTab)
        s = QSize(30, 70);
    return s;
}

void CustomTabStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == CE_TabBarTabLabel) {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        if (!tab)
            return;
        const QRect rect = tab->rect;
        const bool selected = tab->state & QStyle::State_Selected;
        painter->save();
        painter->setPen(QColor(218, 219, 220));
        painter->setBrush(selected ? QColor(255, 255, 255) : QColor(242, 242, 242));
        painter->drawRect(rect);
        painter->restore();

        painter->save();
        QFont bold = painter->font();
        bold.setFamily(QFont().defaultFamily());
        bold.setPointSize(12);
        bold.setBold(true);
        // Selection is tested first, so a tab both selected and hovered is blue; hover alone
        // changes the font and keeps the painter's pen.
        if (selected) {
            painter->setPen(QColor(0, 106, 177));
            painter->setFont(bold);
        } else if (tab->state & QStyle::State_MouseOver) {
            painter->setFont(bold);
        }
        QTextOption text;
        text.setAlignment(Qt::AlignCenter);
        painter->drawText(rect, tab->text, text);
        painter->restore();
        return;
    }
    // The whole tab goes to the base style, which asks this style for the shape and the label; the
    // shape itself is not drawn.
    if (element == CE_TabBarTab) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
}
