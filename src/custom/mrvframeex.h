#pragma once

#include <QFrame>

class QEvent;
class QMouseEvent;

// A frame that turns its mouse events into signals, so a window reacts to clicks and hovering on a
// plain frame. The events stay with the frame: they do not travel on to its parent.
class MRVFrameEx : public QFrame
{
    Q_OBJECT
public:
    explicit MRVFrameEx(QWidget *parent = nullptr);

    // The order frames' look: a rounded blue border, filled grey-blue while the mouse is over it.
    void useOrderFrameLook();

signals:
    // A click: the left button released inside the frame, once per gesture (a double or triple click
    // is one).
    void mouseClicked(QMouseEvent *ev);
    void mousePressed(QMouseEvent *ev);
    void mouseDoubleClicked(QMouseEvent *ev);
    void mouseMoved(QMouseEvent *ev);
    void mouseEntered(QEvent *ev);
    void mouseLeaved(QEvent *ev);

protected:
    void mousePressEvent(QMouseEvent *ev) override;
    void mouseReleaseEvent(QMouseEvent *ev) override;
    void mouseDoubleClickEvent(QMouseEvent *ev) override;
    void mouseMoveEvent(QMouseEvent *ev) override;
    void enterEvent(QEvent *ev) override;
    void leaveEvent(QEvent *ev) override;

private:
    // The gesture's last press or double click.
    Qt::MouseButton m_gestureButton = Qt::NoButton;
    ulong m_gestureTime = 0;
    // The button of a press that continues a gesture, whose release is still to come: no click.
    Qt::MouseButton m_swallowedButton = Qt::NoButton;
};
