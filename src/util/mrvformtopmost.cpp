/*
 * Sets which of two windows stays on top. One function holds the mode rule and the other two
 * forward to it, so a change there reaches all three names. Null is checked per window, so a
 * missing one does not keep its partner from being set.
 */
#include "util/mrvformtopmost.h"

#include "platform/windowstacking.h"

namespace {
void stack(QWidget *window, bool onTop)
{
    if (window)
        WindowStacking::setStayOnTop(window, onTop);
}
} // namespace

void setOrderFormTopMost(QWidget *first, QWidget *second, int mode, bool stayOnTop)
{
    if (!stayOnTop) {
        stack(second, false);
        stack(first, false);
    } else if (mode == 0) {
        stack(second, false);
        stack(first, true);
    } else if (mode == 1) {
        stack(second, true);
        stack(first, false);
    }
}

void setConditionFormTopMost(QWidget *first, QWidget *second, int mode, bool stayOnTop)
{
    setOrderFormTopMost(first, second, mode, stayOnTop);
}

void setFormPairTopMost(QWidget *first, QWidget *second, int mode, bool stayOnTop)
{
    setOrderFormTopMost(first, second, mode, stayOnTop);
}
