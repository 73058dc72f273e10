/*
 * Runs the completion in a slot, then releases the command.
 */
#include "localctp/localmanager/loccallbackwrapper.h"

#include "localctp/localmanager/loctradecommandbase.h"
#include "util/mrvapplicationquitting.h"

LOCCallbackWrapper::LOCCallbackWrapper(QObject *parent)
    : QObject(parent)
{
    connect(this, &LOCCallbackWrapper::signalCallback, this, &LOCCallbackWrapper::slotCallback);
}

LOCCallbackWrapper::~LOCCallbackWrapper() = default;

void LOCCallbackWrapper::slotCallback()
{
    if (m_callback && applicationQuitting.load() == 0)
        m_callback(m_command);
    if (m_command) {
        LOCTradeCommandBase *command = m_command;
        // Cleared before the deferred delete, so a second signal finds no command and cannot
        // delete it twice.
        m_command = nullptr;
        command->deleteLater();
    }
}
