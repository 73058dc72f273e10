#include "custom/mrvframeex.h"

MRVFrameEx::MRVFrameEx(QWidget *parent)
    : QFrame(parent)
{
}

// The QFrame handlers are not called: that keeps each event accepted, so the parent never sees it.
void MRVFrameEx::mousePressEvent(QMouseEvent *ev)
{
    emit mousePressed(ev);
}

void MRVFrameEx::mouseReleaseEvent(QMouseEvent *ev)
{
    emit mouseClicked(ev);
}

void MRVFrameEx::mouseDoubleClickEvent(QMouseEvent *ev)
{
    emit mouseDoubleClicked(ev);
}

void MRVFrameEx::mouseMoveEvent(QMouseEvent *ev)
{
    emit mouseMoved(ev);
}

void MRVFrameEx::enterEvent(QEvent *ev)
{
    emit mouseEntered(ev);
}

void MRVFrameEx::leaveEvent(QEvent *ev)
{
    emit mouseLeaved(ev);
}
