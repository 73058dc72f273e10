#include "custom/mrvframeex.h"

#include "custom/mrvclickgesture.h"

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
// Presses that follow one another within the double-click interval with the same button are one
// gesture (a double or triple click), whose first release alone is a click: Qt turns only the second
// press into a double click, and the third arrives as a plain press. A later press starts a new
// click: the release of a double click may have gone to a box that opened before it, and must not
// swallow this click's.
void MRVFrameEx::mousePressEvent(QMouseEvent *ev)
{
    const bool continues = ev->button() == m_gestureButton && MRVClickGesture::follows(m_gestureTime, ev->timestamp());
    m_gestureButton = ev->button();
    m_gestureTime = ev->timestamp();
    m_swallowedButton = continues ? ev->button() : Qt::NoButton;
    emit mousePressed(ev);
}

// A press dragged off the frame, or another button, is no click either.
void MRVFrameEx::mouseReleaseEvent(QMouseEvent *ev)
{
    const bool inGesture = ev->button() == m_swallowedButton;
    if (inGesture)
        m_swallowedButton = Qt::NoButton;
    if (ev->button() == Qt::LeftButton && !inGesture && rect().contains(ev->pos()))
        emit mouseClicked(ev);
}

void MRVFrameEx::mouseDoubleClickEvent(QMouseEvent *ev)
{
    // The double click carries the gesture on: a third press soon after it still belongs to it.
    m_gestureButton = ev->button();
    m_gestureTime = ev->timestamp();
    m_swallowedButton = ev->button();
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
