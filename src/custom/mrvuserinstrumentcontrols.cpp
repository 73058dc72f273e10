/*
 * Drives a button that adds or removes one instrument and a menu that lists the instruments
 * already added. updateStatus asks the manager and writes the answer into a dynamic property of
 * the button; toggle acts on that property and does not ask again. So updateStatus has to run for
 * an instrument before toggle is called with the same one.
 */
#include "custom/mrvuserinstrumentcontrols.h"

#include "custom/mrvmenurunner.h"
#include "service/mrvuserinstrumentmanager.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

namespace {

const char *const statusProperty = "userinstrumentstatus";

QString trText(const char *text)
{
    // The context is passed by hand because the class is no QObject and has no tr of its own.
    return QCoreApplication::translate("MRVUserInstrumentControls", text);
}

} // namespace

MRVUserInstrumentControls::MRVUserInstrumentControls(QPushButton *toggleButton, QPushButton *menuButton,
                                                     QWidget *window, std::function<void(QAction *)> connectAction)
    : m_toggleButton(toggleButton)
    , m_window(window)
    , m_menu(new QMenu(menuButton))
    , m_connectAction(std::move(connectAction))
{
}

void MRVUserInstrumentControls::updateStatus(const QString &instrumentId, int loginType)
{
    if (loginType != 0 && loginType != 1)
        return;
    // The value -1 matches neither branch of toggle, so even a direct call to it changes nothing
    // in this state.
    if (instrumentId.isEmpty() || MRVStringUtil::isOptionInstrumentID(instrumentId)) {
        m_toggleButton->setEnabled(false);
        m_toggleButton->setText(trText("——"));
        m_toggleButton->setProperty(statusProperty, -1);
        return;
    }
    m_toggleButton->setEnabled(true);
    const bool favourite = MRVUserInstrumentManager::instance()->containsUserInstrument(instrumentId);
    m_toggleButton->setText(favourite ? trText("移除自选") : trText("添加自选"));
    m_toggleButton->setProperty(statusProperty, favourite ? 1 : 0);
}

void MRVUserInstrumentControls::toggle(const QString &instrumentId)
{
    const int status = m_toggleButton->property(statusProperty).toInt();
    if (status == 0 && !instrumentId.isEmpty())
        MRVUserInstrumentManager::instance()->addUserInstrument(instrumentId, 0);
    else if (status == 1)
        MRVUserInstrumentManager::instance()->removeUserInstrument(instrumentId);
}

void MRVUserInstrumentControls::showMenu()
{
    QStringList ids;
    for (const MRVUserInstrumentManager::UserInstrument &f : MRVUserInstrumentManager::instance()->getUserInstruments())
        ids << f.instrumentId;
    // The callback makes one further action; an empty m_connectAction is allowed and leaves the
    // new action unconnected.
    MRVMenuRunner::execPool(m_menu, m_actions, ids, [this] {
        auto *action = new QAction(m_window);
        if (m_connectAction)
            m_connectAction(action);
        return action;
    }, QCursor::pos());
}
