#pragma once

#include "custom/mrvpaintedviewbase.h"

class QPainter;

// The mouse button of a ladder click.
enum MousePressBttonType { MousePressLeftButton = 0, MousePressRightButton = 1 };

// Base of the price ladder's views. Like the quote views they take no Qt events: the ladder frame
// hands them its own events as calls, in frame coordinates, and paints them with its painter.
class MRVOrderViewBase : public MRVPaintedViewBase
{
    Q_OBJECT
public:
    explicit MRVOrderViewBase(QWidget *parent);

    virtual void relayout() = 0;
    virtual void draw(QPainter *painter) = 0;
    // True when the view handled the press.
    virtual bool viewMousePress(int x, int y, MousePressBttonType type) = 0;
    // True when the view handled the move.
    virtual bool viewMouseMove(int x, int y) = 0;
    // degrees: positive away from the user.
    virtual void viewWheel(int degrees) = 0;
    virtual void viewLeave() = 0;
};

Q_DECLARE_METATYPE(MousePressBttonType)
