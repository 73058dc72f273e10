/*
 * Both helpers end in exec, which hands the menu to the installed chooser or, without one, runs it
 * through MRVModalLoops so that its loop counts among those that can be ended from outside.
 * execAbove only works out a position; execPool only refits the pooled actions first. The chooser
 * is one object shared by the whole program.
 */
#include "custom/mrvmenurunner.h"

#include "custom/mrvmodalloops.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

MRVMenuRunner::Chooser &chooser()
{
    static MRVMenuRunner::Chooser c;
    return c;
}

} // namespace

void MRVMenuRunner::setChooser(Chooser c)
{
    chooser() = std::move(c);
}

QAction *MRVMenuRunner::exec(QMenu *menu, const QPoint &globalPos)
{
    if (!chooser())
        return MRVModalLoops::execMenu(menu, globalPos);
    QAction *picked = chooser()(menu, globalPos);
    if (!picked || !menu->actions().contains(picked) || !picked->isEnabled() || !picked->isVisible())
        return nullptr;
    // QMenu::exec triggers the picked action itself, so only the chooser's path has to do it here.
    picked->trigger();
    return picked;
}

QAction *MRVMenuRunner::execAbove(QMenu *menu, const QWidget *button, const QWidget *form)
{
    const QRect g = button->geometry();
    return exec(menu, form->mapToGlobal(QPoint(g.x() + g.width() / 2, g.y() - g.height() / 2)));
}

QAction *MRVMenuRunner::execPool(QMenu *menu, QList<QAction *> &pool, const QStringList &texts,
                                 const std::function<QAction *()> &create, const QPoint &globalPos)
{
    while (pool.size() < texts.size()) {
        QAction *action = create();
        menu->addAction(action);
        pool << action;
    }
    // With three pooled actions and two texts, the third gets an empty text and data and is
    // hidden.
    for (int i = 0; i < pool.size(); ++i) {
        QAction *action = pool.at(i);
        const bool used = i < texts.size();
        const QString text = used ? texts.at(i) : QString();
        action->setText(text);
        action->setData(text);
        action->setVisible(used);
        action->setEnabled(used);
    }
    return exec(menu, globalPos);
}
