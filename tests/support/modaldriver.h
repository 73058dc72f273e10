#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on a modal dialog that the code under test opens with exec(): polls from the event loop until
// the active modal widget is a T, then runs action on it once.
template <typename T>
void whenModal(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// Return pressed on the modal T the code under test opens, where the dialog's focus lies (the
// dialog itself when nothing in it has the focus). A dialog the key leaves open is rejected, so
// that exec() returns and the caller's checks report it; *closedByKey tells which happened.
template <typename T>
void pressReturnWhenModal(bool *closedByKey)
{
    whenModal<T>([closedByKey](T *dialog) {
        QWidget *focus = dialog->focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Return);
        *closedByKey = !dialog->isVisible();
        if (!*closedByKey)
            dialog->reject();
    });
}

// True when run (which opens a modal T and reports whether it was confirmed) was confirmed by
// Return alone.
template <typename T>
bool confirmedByReturn(const std::function<bool()> &run)
{
    bool closedByKey = false;
    pressReturnWhenModal<T>(&closedByKey);
    const bool confirmed = run();
    return closedByKey && confirmed;
}

// Return pressed while `focus` (a field or a button of the dialog) has the focus, as a Tab gives
// it: the push buttons the key pressed, by object name, in the dialog's order.
inline QStringList returnPresses(QDialog *dialog, QWidget *focus)
{
    QList<QPair<QPushButton *, QSignalSpy *>> spies;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        spies.append({button, new QSignalSpy(button, &QPushButton::clicked)});
    dialog->show();
    QApplication::setActiveWindow(dialog);
    focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus, Qt::Key_Return);
    QStringList pressed;
    for (const auto &spy : spies) {
        for (int i = 0; i < spy.second->size(); ++i)
            pressed << spy.first->objectName();
        delete spy.second;
    }
    return pressed;
}

// Return pressed while `focus` has the focus: empty when the key pressed `expected` once and
// nothing else, else what it pressed.
inline QString enterPressesOnly(QDialog *dialog, QPushButton *expected, QWidget *focus)
{
    const QStringList pressed = returnPresses(dialog, focus);
    if (pressed == QStringList{expected->objectName()})
        return QString();
    return QStringLiteral("Return on %1 pressed [%2], not %3")
        .arg(focus->objectName(), pressed.join(QLatin1Char(',')), expected->objectName());
}

// Return pressed on the modal T's push button `name`, focused as a Tab focuses it: *pressed, the
// push buttons the key pressed; a dialog the key left open is rejected afterwards (*leftOpen).
template <typename T>
void pressReturnOnButtonWhenModal(const QString &name, QStringList *pressed, bool *leftOpen)
{
    whenModal<T>([name, pressed, leftOpen](T *dialog) {
        *pressed = returnPresses(dialog, dialog->template findChild<QPushButton *>(name));
        *leftOpen = dialog->isVisible();
        if (*leftOpen)
            dialog->reject();
    });
}

// A choice of a menu entry as a user makes it: the click on the menu's title in the window's menu
// bar goes through the window system (so a modal dialog blocks it); the menu it opens then
// triggers the entry.
inline void chooseMenuEntry(QMainWindow *window, QMenu *menu, QAction *entry)
{
    QMenuBar *bar = window->menuBar();
    const QPoint title = bar->mapTo(window, bar->actionGeometry(menu->menuAction()).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, title);
    if (!menu->isVisible())
        return;
    menu->close();
    entry->trigger();
}
