#include "util/mrvcallbackwrapper.h"

#include "util/mrvbasecommandresult.h"
#include "util/mrvapplicationquitting.h"

#include <QThread>

MRVCallbackWrapper::MRVCallbackWrapper(QObject *parent)
    : QObject(parent)
{
    // Automatic: emitted on the worker's thread, the slot is queued to the wrapper's own thread.
    connect(this, &MRVCallbackWrapper::signalCallback, this, &MRVCallbackWrapper::slotCallback);
}

MRVCallbackWrapper::~MRVCallbackWrapper()
{
    delete m_result;
    m_result = nullptr;
}

void MRVCallbackWrapper::emitCallback()
{
    if (thread() == QThread::currentThread()) {
        emit signalCallback();
        return;
    }
    // From another thread, only post: the slot may run and delete this wrapper while a signal
    // emission here would still be walking its connections.
    QMetaObject::invokeMethod(this, &MRVCallbackWrapper::slotCallback, Qt::QueuedConnection);
}

void MRVCallbackWrapper::slotCallback()
{
    if (m_callback && applicationQuitting.load() == 0)
        m_callback(m_result);
    deleteLater();
}
