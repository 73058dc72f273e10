#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

// Input sent to a quote list widget as the user gives it: wheel turns, keys, presses and double
// clicks, delivered through the widget's own event handlers.
struct QuoteListInput
{
    explicit QuoteListInput(QWidget *target)
        : m_target(target)
    {
    }
    void wheel(int delta)
    {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_target, &event);
    }
    void key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_target, &event);
    }
    void press(const QPoint &p, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseButtonPress, p, button, button, Qt::NoModifier);
        QApplication::sendEvent(m_target, &event);
    }
    void doubleClick(const QPoint &p)
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_target, &event);
    }

private:
    QWidget *m_target;
};
