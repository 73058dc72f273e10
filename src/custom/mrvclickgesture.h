#pragma once

#include <QtGlobal>

// Presses that follow one another within the double-click interval are one gesture (a double or
// triple click): Qt turns only the second press into a double click and the third arrives as a
// plain press, so a widget that acts once per gesture tells them apart by their times.
class MRVClickGesture
{
public:
    // Whether a press at time (an event's timestamp) comes within the double-click interval after
    // the gesture's last press or double click at lastTime; an earlier time never does.
    static bool follows(ulong lastTime, ulong time);
};
