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
