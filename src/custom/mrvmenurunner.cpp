#include "custom/mrvmenurunner.h"

#include <QAction>
#include <QMenu>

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
        return menu->exec(globalPos);
    QAction *picked = chooser()(menu, globalPos);
    if (!picked || !menu->actions().contains(picked) || !picked->isEnabled() || !picked->isVisible())
        return nullptr;
    picked->trigger();
    return picked;
}
