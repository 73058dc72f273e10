#include "custom/mrvpaintedviewbase.h"

MRVPaintedViewBase::MRVPaintedViewBase(QWidget *parent)
    : QWidget(parent)
    , m_paintTarget(parent)
{
    // The view only lends its object to its container's painting; it must never show as a widget.
    setAttribute(Qt::WA_DontShowOnScreen);
    hide();
}

void MRVPaintedViewBase::setViewRect(const QRect &rect)
{
    m_left = rect.left();
    m_top = rect.top();
    m_right = rect.right();
    m_bottom = rect.bottom();
}

void MRVPaintedViewBase::updateRect(const QRect &rect)
{
    if (m_paintTarget)
        m_paintTarget->update(rect);
}
