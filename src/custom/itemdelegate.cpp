#include "custom/itemdelegate.h"

#include "custom/mrvfittedtext.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QToolTip>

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

// The part of a widget its window shows: its rectangle less what its parents cut off (a scroll area
// around the window's contents cuts a table as the table's own viewport does).
QRect seenPart(const QWidget *widget)
{
    QRect seen = widget->rect();
    QPoint offset;
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        seen &= w->parentWidget()->rect().translated(-offset);
    }
    return seen;
}

// The part of a cell across that its view shows.
QRect shownPart(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!view)
        return option.rect;
    const QRect port = seenPart(view->viewport());
    return QRect(QPoint(qMax(option.rect.left(), port.left()), option.rect.top()),
                 QPoint(qMin(option.rect.right(), port.right()), option.rect.bottom()));
}

// The number box the view shows in the cell, if any.
QAbstractSpinBox *numberBoxOf(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? qobject_cast<QAbstractSpinBox *>(view->indexWidget(index)) : nullptr;
}
// The cell's text when it is longer than a cell lays out; else null.
QString overLongText(const QModelIndex &index)
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.userType() != QMetaType::QString)
        return QString();
    const QString text = value.toString();
    return text.size() > MRVFittedText::cellChars ? text : QString();
}

// Qt lays a cell's text out whole for its check box and icon too: only a plain text cell is cut.
bool plainTextCell(const QModelIndex &index)
{
    return !index.data(Qt::CheckStateRole).isValid() && !index.data(Qt::DecorationRole).isValid();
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

    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        follow(view);
    const QRect shown = shownPart(option);
    if (shown != option.rect && shown.isValid()) {
        QAbstractSpinBox *box = numberBoxOf(option, index);
        if (box && box->isHidden()) {
            // The box is out of view while the edge cuts it (updateEditorGeometry): its number is
            // shown here, in the part in view.
            QItemDelegate::paint(painter, opt, index);
            painter->save();
            painter->setFont(box->font());
            painter->setPen(box->palette().color(box->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                 QPalette::Text));
            const int margin = 3;
            MRVFittedText::draw(painter, shown.adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                box->text());
            painter->restore();
            return;
        }
        // The text is laid out in the part in view. A check box or an icon stays where a click on
        // the cell finds it.
        if (plainTextCell(index))
            opt.rect = shown;
    }

    const QString whole = overLongText(index);
    if (whole.isNull() || !plainTextCell(index)) {
        QItemDelegate::paint(painter, opt, index);
        return;
    }
    const QStyleOptionViewItem cell = setOptions(index, opt);
    painter->save();
    drawBackground(painter, cell, index);
    drawDisplay(painter, cell, cell.rect, MRVStringUtil::bounded(whole, MRVFittedText::cellChars));
    drawFocus(painter, cell, cell.rect);
    painter->restore();
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString whole = overLongText(index);
    if (whole.isNull() || !plainTextCell(index))
        return QItemDelegate::sizeHint(option, index);
    const QStyleOptionViewItem cell = setOptions(index, option);
    return textRectangle(nullptr, QRect(), cell.font, MRVStringUtil::bounded(whole, MRVFittedText::cellChars))
        .size();
}

bool ItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        const QString whole = overLongText(index);
        if (!whole.isNull()) {
            QToolTip::showText(event->globalPos(), MRVFittedText::tip(whole), view);
            return true;
        }
    }
    return QItemDelegate::helpEvent(event, view, option, index);
}

void ItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QItemDelegate::updateEditorGeometry(editor, option, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!view || !qobject_cast<QAbstractSpinBox *>(editor) || view->indexWidget(index) != editor)
        return;
    follow(view);
    // The view shows its cell widgets before placing them; a number box the edge would cut stays
    // out of view and its cell shows the number (paint). One wholly past the edge shows nothing and
    // stays, so that the program can still give it the focus.
    const QRect port = seenPart(view->viewport());
    const QRect box = editor->geometry();
    const bool partly = box.right() >= port.left() && box.left() <= port.right();
    if (partly && (box.left() < port.left() || box.right() > port.right()))
        editor->hide();
}

void ItemDelegate::follow(const QAbstractItemView *view) const
{
    if (m_followed == view)
        return;
    m_followed = view;
    // A cell an edge cuts is drawn for where it stands: when the edge moves (a scroll of the view or
    // of a scroll area around it, a resize of that area), the view is drawn anew and its number
    // boxes placed again, instead of its pixels being moved.
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w)) {
            connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ItemDelegate::refollow,
                    Qt::UniqueConnection);
            if (area != view)
                area->viewport()->installEventFilter(const_cast<ItemDelegate *>(this));
        }
        if (w->isWindow())
            break;
    }
}

void ItemDelegate::refollow() const
{
    QAbstractItemView *view = const_cast<QAbstractItemView *>(m_followed.data());
    if (!view)
        return;
    view->viewport()->update();
    QMetaObject::invokeMethod(view, "updateEditorGeometries");
}

bool ItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        refollow();
    return QItemDelegate::eventFilter(watched, event);
}
