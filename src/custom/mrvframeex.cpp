#include "custom/mrvframeex.h"

#include <QEvent>
#include <QMouseEvent>

MRVFrameEx::MRVFrameEx(QWidget *parent)
    : QFrame(parent)
{
}

void MRVFrameEx::useOrderFrameLook()
{
    const QString name = objectName();
    const QString rest = QStringLiteral("#%1{border-radius:10px;border:3px solid rgb(100, 100, 230)}").arg(name);
    const QString hover =
        QStringLiteral("#%1{border-radius:10px;background-color: rgb(194, 206, 220);border:3px solid rgb(100, 100, 230)}")
            .arg(name);
    setStyleSheet(rest);
    connect(this, &MRVFrameEx::mouseEntered, this, [this, hover] { setStyleSheet(hover); });
    connect(this, &MRVFrameEx::mouseLeaved, this, [this, rest] { setStyleSheet(rest); });
}

// The QFrame handlers are not called: that keeps each event accepted, so the parent never sees it.
// A press starts a new click: the release of a double click may have gone to a box that opened
// before it, and must not swallow this click's.
void MRVFrameEx::mousePressEvent(QMouseEvent *ev)
{
    m_doubleClickButton = Qt::NoButton;
    emit mousePressed(ev);
}

// Qt delivers press, release, double click, release for a double click; a frame that sends an order
// on a click must act once. A press dragged off the frame, or another button, is no click either.
void MRVFrameEx::mouseReleaseEvent(QMouseEvent *ev)
{
    const bool endsDoubleClick = ev->button() == m_doubleClickButton;
    if (endsDoubleClick)
        m_doubleClickButton = Qt::NoButton;
    if (ev->button() == Qt::LeftButton && !endsDoubleClick && rect().contains(ev->pos()))
        emit mouseClicked(ev);
}

void MRVFrameEx::mouseDoubleClickEvent(QMouseEvent *ev)
{
    m_doubleClickButton = ev->button();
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
