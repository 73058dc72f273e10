#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QList>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

// A wheel turn as the window system delivers it: to the deepest widget under the pointer, marked
// as coming from outside, so that Qt gives the wheel focus to a box that takes it and hands a turn
// that one widget ignores on to its parents. notch: +1 away from the user, -1 towards.
inline void turnWheelOver(QWidget *widget, int notch = 1)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, widget->rect().center());
    QWidget *target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, inWindow);
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notch),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

// What a box shows: a spin box's text (a price mode word, a number, a date or time), a combo
// box's entry, a slider's value.
inline QString boxText(QWidget *box)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(box))
        return spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(box))
        return combo->currentText();
    if (auto *slider = qobject_cast<QSlider *>(box))
        return QString::number(slider->value());
    return QString();
}

// The value boxes of a window a user can turn now (shown and enabled): spin, date and time boxes,
// combo boxes, sliders.
inline QList<QWidget *> turnableValueBoxes(QWidget *root)
{
    QList<QWidget *> boxes;
    for (QWidget *box : root->findChildren<QWidget *>()) {
        const bool valueBox = qobject_cast<QAbstractSpinBox *>(box) || qobject_cast<QComboBox *>(box)
            || qobject_cast<QSlider *>(box);
        if (valueBox && box->isVisible() && box->isEnabled())
            boxes << box;
    }
    return boxes;
}

// Turns the wheel both ways over each box while it lacks the focus, then once with the focus (in
// the order given: a focused step may disable a later box). The boxes whose text an unfocused turn
// changed, and those a focused turn did not reach (the turns must arrive for the first check to
// mean anything), described; empty when all is well. Leaves the focused steps in place.
inline QString wheelStepsWithoutFocus(const QList<QWidget *> &boxes)
{
    QStringList faults;
    for (QWidget *box : boxes) {
        const QString name = box->objectName().isEmpty() ? QString::fromLatin1(box->metaObject()->className())
                                                         : box->objectName();
        if (!box->isVisible() || !box->isEnabled()) {
            faults << name + QStringLiteral(" is not there to turn (visible %1, enabled %2)").arg(box->isVisible()).arg(box->isEnabled());
            continue;
        }
        QApplication::setActiveWindow(box->window());
        box->clearFocus();
        const QString before = boxText(box);
        for (int notch : {1, 1, -1})
            turnWheelOver(box, notch);
        if (boxText(box) != before)
            faults << QStringLiteral("%1: %2 -> %3 without focus").arg(name, before, boxText(box));
        if (box->hasFocus())
            faults << name + QStringLiteral(" took the focus from the wheel");
        box->setFocus(Qt::MouseFocusReason);
        if (!QTest::qWaitFor([box] { return box->hasFocus(); }, 2000)) {
            faults << name + QStringLiteral(" takes no focus");
            continue;
        }
        const QString focused = boxText(box);
        turnWheelOver(box, 1);
        if (boxText(box) == focused)
            turnWheelOver(box, -1);
        if (boxText(box) == focused)
            faults << name + QStringLiteral(" ignores the wheel with focus");
        box->clearFocus();
    }
    return faults.join(QLatin1Char('\n'));
}
