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

// Return pressed while `focus` (a field or another button of the dialog) has the focus: the push
// buttons it pressed named, and `ok` among them only when it was not pressed once; empty when the
// key meant `ok` alone.
inline QString enterPressesOnly(QDialog *dialog, QPushButton *ok, QWidget *focus)
{
    QList<QPair<QPushButton *, QSignalSpy *>> spies;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        spies.append({button, new QSignalSpy(button, &QPushButton::clicked)});
    dialog->show();
    QApplication::setActiveWindow(dialog);
    focus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus, Qt::Key_Return);
    QStringList faults;
    for (const auto &spy : spies) {
        const int expected = spy.first == ok ? 1 : 0;
        if (spy.second->size() != expected)
            faults << QStringLiteral("%1 \"%2\" pressed %3 times").arg(spy.first->objectName(), spy.first->text())
                          .arg(spy.second->size());
        delete spy.second;
    }
    return faults.join(QLatin1Char('\n'));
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
