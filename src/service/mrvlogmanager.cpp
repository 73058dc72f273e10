/*
 * Puts log items, and the quit request as a flagged item, into one queue that the loop in run
 * empties on the manager's thread.
 */
#include "service/mrvlogmanager.h"
#include "platform/threadsignalstack.h"

#include "rest/mrvhttpresulttext.h"

#include <QCoreApplication>

MRVLogManager::MRVLogManager()
{
    // logReceived is emitted on this thread, so receivers living in other threads get it through a
    // queued connection, which needs the argument type registered.
    qRegisterMetaType<MRVLogDataLevel>("MRVLogDataLevel");
    qRegisterMetaType<MRVLogManagerData>("MRVLogManagerData");
}

MRVLogManager *MRVLogManager::getInstance()
{
    // A local static: the first call from any thread creates it exactly once.
    static MRVLogManager *instance = [] {
        auto *manager = new MRVLogManager;
        manager->start(QThread::InheritPriority);
        return manager;
    }();
    return instance;
}

void MRVLogManager::addLog(int level, const QString &text)
{
    MRVLogManagerData data;
    data.m_level = level;
    data.m_text = text;
    m_queue.enqueue(std::move(data));
}

bool MRVLogManager::addLogData(const MRVLogManagerData &data)
{
    return m_queue.enqueue(data);
}

bool MRVLogManager::reportFailedRead(const MRVHttpResult &result, const QString &what)
{
    if (result.isSuccess())
        return true;
    addLog(LogError, QCoreApplication::translate("QObject", "读取%1失败: %2")
                         .arg(what, MRVHttpResultText::readFailureText(result)));
    return false;
}

void MRVLogManager::requestQuit()
{
    MRVLogManagerData data;
    data.m_quitFlag = true;
    m_queue.enqueue(std::move(data));
}

void MRVLogManager::run()
{
    ThreadSignalStack::armCurrentThread();
    for (;;) {
        MRVLogManagerData data;
        // Blocks without a time-out, and no event loop runs here, so QThread::quit would not end
        // the thread; only an item with the quit flag does.
        m_queue.wait_dequeue(data);
        if (data.m_quitFlag)
            return;
        emit logReceived(data);
    }
}
