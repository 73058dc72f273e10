#pragma once

#include <QList>
#include <QPoint>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The program's one way to run a pop-up menu modally. Tests install a chooser that sees the menu
// and its position and picks the action (or none), so no menu waits for a person; without one the
// real QMenu::exec runs.
class MRVMenuRunner
{
public:
    using Chooser = std::function<QAction *(QMenu *menu, const QPoint &globalPos)>;

    // Replaces the chooser; an empty one restores the real menus.
    static void setChooser(Chooser chooser);

    // Runs the menu at a global position; the picked action is triggered, as QMenu::exec does, and
    // returned. A chooser's pick that the menu could not offer (disabled, hidden, not in the menu)
    // triggers nothing.
    static QAction *exec(QMenu *menu, const QPoint &globalPos);
    // Runs the menu of a form's button at the button's centre, half its height above it; the
    // button's geometry is taken in the form's coordinates, as the order forms place their menus.
    static QAction *execAbove(QMenu *menu, const QWidget *button, const QWidget *form);

    // Runs a menu of one entry per text (an instrument id as text and data) out of a pool of
    // actions: the pool grows to the number of texts, each new action made by create and added to
    // the menu, and never shrinks; the actions beyond the texts are hidden and disabled.
    static QAction *execPool(QMenu *menu, QList<QAction *> &pool, const QStringList &texts,
                             const std::function<QAction *()> &create, const QPoint &globalPos);
};
