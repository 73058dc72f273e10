/*
 * Destroying a command also schedules its wrapper's deletion.
 */
#include "localctp/localmanager/loctradecommandbase.h"

#include "localctp/localmanager/loccallbackwrapper.h"

LOCTradeCommandBase::LOCTradeCommandBase()
    : QObject(nullptr)
{
}

LOCTradeCommandBase::~LOCTradeCommandBase()
{
    if (m_callbackWrapper) {
        // Unlinked first, so a slotCallback still pending finds no dead command.
        m_callbackWrapper->m_command = nullptr;
        m_callbackWrapper->deleteLater();
    }
}
