#pragma once

#include <QObject>

class QWidget;

// A wheel turn changes a value box (a spin box, a date or time box, a combo box, a slider) only
// while the box has the focus: a turn over a box the user is not editing scrolls what lies under it
// instead, as a turn over a label does. Qt's boxes take wheel steps without focus and, with the
// wheel focus policy, even take the focus from the turn itself; a price box turned so left its
// price mode for a fixed price. Installed once per box; the guard lives as the box's child.
class MRVWheelFocusGuard : public QObject
{
    Q_OBJECT
public:
    // The box no longer takes the focus from a wheel turn (click and Tab still give it) and passes
    // unfocused turns on to its parent.
    static void install(QWidget *box);
    // Every value box below root: spin boxes (price, volume, trigger, delay), date and time boxes,
    // combo boxes (a price condition, a validity, a broker) and sliders.
    static void installOnValueBoxes(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MRVWheelFocusGuard(QWidget *box);
};
