#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

// The favourites controls of an order window: the add-or-remove button, whose state and text follow
// the favourites manager, and the menu of the favourites behind a second button. The menu's actions
// are kept and reused, growing to the largest list seen; the window connects each new action to
// its own handler, which reads the instrument id from the action's data.
class MRVUserInstrumentControls
{
public:
    // The menu is a child of menuButton; new actions are children of window.
    MRVUserInstrumentControls(QPushButton *toggleButton, QPushButton *menuButton, QWidget *window,
                              std::function<void(QAction *)> connectAction);

    // The button's dynamic property "userinstrumentstatus": -1 (nothing to add: no instrument or an
    // option), 0 (a click adds the instrument) or 1 (a click removes it). Only logged in (login types
    // 0 and 1); logged out the button keeps its last state.
    void updateStatus(const QString &instrumentId, int loginType);
    // A click on the button: adds the id in group 0 or removes it, as the property says; the text
    // changes when the manager reports the change back.
    void toggle(const QString &instrumentId);
    // Shows the favourites, in the manager's order, in the menu at the mouse cursor.
    void showMenu();

    QMenu *menu() const { return m_menu; }

private:
    QPushButton *m_toggleButton;
    QWidget *m_window;
    QMenu *m_menu;
    QList<QAction *> m_actions;
    std::function<void(QAction *)> m_connectAction;
};
