#pragma once

#include <functional>

class QAction;
class QMenu;
class QObject;
class QPoint;

// Ends the modal loops open on the GUI thread before something that must not run inside one. A
// dialog, a box or a menu runs its own loop on the stack of the window that opened it: a close
// that deletes that window while the loop still turns frees the dialog twice and returns into a
// deleted window. Each innermost modal window is ended in turn (a dialog rejected, so nothing it
// asks for is done; a menu or another window closed), and the work runs once every loop ended so
// has returned to its caller and no modal window is left.
class MRVModalLoops
{
public:
    // Runs then at once when no modal window is open; otherwise ends them and runs then from a
    // later turn of the loop that is left, unless context is gone by then.
    static void endThen(QObject *context, std::function<void()> then);

    // Runs a menu modally, known as a loop of its own until it returns.
    static QAction *execMenu(QMenu *menu, const QPoint &globalPos);
};
