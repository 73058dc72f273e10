#include "custom/mrvmodalloops.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const char *const menuRunning = "mrvModalLoopRunning";

// The windows ended so far whose loops may still be on the stack.
using Loops = QList<QPointer<QWidget>>;

QWidget *innermostModal()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

// A dialog in exec() carries WA_ShowModal until exec() returns; a menu run by execMenu() its mark.
bool runsLoop(const QWidget *w)
{
    if (qobject_cast<const QDialog *>(w))
        return w->testAttribute(Qt::WA_ShowModal);
    return w->property(menuRunning).toBool();
}

void step(const QPointer<QObject> &context, const std::function<void()> &then, Loops loops)
{
    if (!context)
        return;
    if (QWidget *w = innermostModal()) {
        if (runsLoop(w))
            loops.append(w);
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    } else {
        bool returned = true;
        for (const QPointer<QWidget> &loop : qAsConst(loops))
            returned = returned && (!loop || !runsLoop(loop));
        if (returned) {
            then();
            return;
        }
    }
    // The next turn of whichever loop then runs: an ended loop returns to its caller first.
    QTimer::singleShot(0, context, [context, then, loops] { step(context, then, loops); });
}

} // namespace

void MRVModalLoops::endThen(QObject *context, std::function<void()> then)
{
    if (!innermostModal()) {
        then();
        return;
    }
    step(QPointer<QObject>(context), then, {});
}

QAction *MRVModalLoops::execMenu(QMenu *menu, const QPoint &globalPos)
{
    QPointer<QMenu> guard(menu);
    menu->setProperty(menuRunning, true);
    QAction *picked = menu->exec(globalPos);
    if (guard)
        guard->setProperty(menuRunning, QVariant());
    return picked;
}
