#include "custom/mrvwheelfocusguard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QSlider>
#include <QWidget>

MRVWheelFocusGuard::MRVWheelFocusGuard(QWidget *box)
    : QObject(box)
{
}

void MRVWheelFocusGuard::install(QWidget *box)
{
    if (box->findChild<MRVWheelFocusGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // Qt::WheelFocus is Qt::StrongFocus with the wheel's own bit; a box that took only clicks keeps that.
    constexpr int wheelBit = Qt::WheelFocus & ~Qt::StrongFocus;
    box->setFocusPolicy(Qt::FocusPolicy(box->focusPolicy() & ~wheelBit));
    box->installEventFilter(new MRVWheelFocusGuard(box));
}

void MRVWheelFocusGuard::installOnValueBoxes(QWidget *root)
{
    for (QAbstractSpinBox *box : root->findChildren<QAbstractSpinBox *>())
        install(box);
    for (QComboBox *box : root->findChildren<QComboBox *>())
        install(box);
    // Sliders only: a scroll bar is the very thing an unfocused turn should move.
    for (QSlider *box : root->findChildren<QSlider *>())
        install(box);
}

bool MRVWheelFocusGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != parent())
        return false;
    if (static_cast<QWidget *>(watched)->hasFocus())
        return false;
    // Ignored, the turn travels on to the parent: the table or the window scrolls.
    event->ignore();
    return true;
}
