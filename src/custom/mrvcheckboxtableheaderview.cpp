/*
 * Keeps one checked flag and paints it as a box over the normal header section. A press in the
 * check column flips the flag, repaints and emits the signal before the base class handles the
 * press; setChecked changes the flag from outside without emitting.
 */
#include "custom/mrvcheckboxtableheaderview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

MRVCheckBoxTableHeaderView::MRVCheckBoxTableHeaderView(int checkColumn, Qt::Orientation orientation,
                                                       const QString &text, QWidget *parent)
    : QHeaderView(orientation, parent)
    , m_checkColumn(checkColumn)
    , m_text(text)
{
}

void MRVCheckBoxTableHeaderView::setChecked(bool checked)
{
    m_checked = checked;
    repaintCheckSection();
}

void MRVCheckBoxTableHeaderView::repaintCheckSection()
{
    updateSection(m_checkColumn);
}

void MRVCheckBoxTableHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int position = orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y();
    // The box sits in the section the user sees at the check column's place, whatever moved.
    if (visualIndexAt(position) == visualIndex(m_checkColumn)) {
        m_checked = !m_checked;
        repaintCheckSection();
        emit checkStatusChanged(m_checked);
    }
    // The base class still gets the press, so that sorting, resizing and selection go on working.
    QHeaderView::mousePressEvent(event);
}

void MRVCheckBoxTableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The base class may change the painter's pen or font; restoring keeps that from the box drawn
    // next.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    option.rect = QRect(rect.x() + 3, rect.y() + 3, 15, 15);
    option.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawControl(QStyle::CE_CheckBox, &option, painter, nullptr);
}
