#pragma once

#include "custom/mrvinputpolicy.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QSlider>
#include <QList>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

// A wheel turn as the window system delivers it: to the deepest widget under the pointer (at a point
// of the window, or over a widget's middle), marked as coming from outside, so that Qt gives the
// wheel focus to a box that takes it and hands a turn that one widget ignores on to its parents.
// notch: +1 away from the user, -1 towards.
inline void turnWheelAt(QWidget *window, const QPoint &inWindow, int notch = 1)
{
    // The program's rule for the wheel, as its start-up installs it.
    MRVInputPolicy::install();
    QWidget *target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, inWindow);
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notch),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

inline void turnWheelOver(QWidget *widget, int notch = 1)
{
    QWidget *window = widget->window();
    turnWheelAt(window, widget->mapTo(window, widget->rect().center()), notch);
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

// Whether the wheel can change what a focused box shows: a combo box with one entry or none, a
// read-only box and a box of one value cannot.
inline bool canTurn(QWidget *box)
{
    if (auto *combo = qobject_cast<QComboBox *>(box))
        return combo->count() > 1;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(box); spin && spin->isReadOnly())
        return false;
    if (auto *spin = qobject_cast<QSpinBox *>(box))
        return spin->minimum() < spin->maximum();
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(box))
        return spin->minimum() < spin->maximum();
    if (auto *slider = qobject_cast<QSlider *>(box))
        return slider->minimum() < slider->maximum();
    return true;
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

// Turns the wheel both ways over each box while it lacks the focus and while it holds a focus the
// program gave it (as a tab switch or a hidden neighbour gives it), then once with the focus a
// click gives (in the order given: a focused step may disable a later box). The boxes whose text
// a turn of the first kinds changed, and those a clicked box's turn did not reach (the turns must
// arrive for the first checks to mean anything), described; empty when all is well. Leaves the
// focused steps in place.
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
        for (Qt::FocusReason programs : {Qt::OtherFocusReason, Qt::TabFocusReason, Qt::ActiveWindowFocusReason}) {
            box->setFocus(programs);
            if (!box->hasFocus())
                continue;
            for (int notch : {1, 1, -1})
                turnWheelOver(box, notch);
            if (boxText(box) != before)
                faults << QStringLiteral("%1: %2 -> %3 with the focus the program gave (reason %4)")
                              .arg(name, before, boxText(box))
                              .arg(int(programs));
            box->clearFocus();
        }
        box->setFocus(Qt::MouseFocusReason);
        if (!QTest::qWaitFor([box] { return box->hasFocus(); }, 2000)) {
            faults << name + QStringLiteral(" takes no focus");
            continue;
        }
        const QString focused = boxText(box);
        turnWheelOver(box, 1);
        if (boxText(box) == focused) {
            // At its top the box hands the turn on and the list may scroll it: clicked again.
            box->clearFocus();
            box->setFocus(Qt::MouseFocusReason);
            turnWheelOver(box, -1);
        }
        if (boxText(box) == focused && canTurn(box))
            faults << name + QStringLiteral(" ignores the wheel with focus");
        box->clearFocus();
    }
    return faults.join(QLatin1Char('\n'));
}
