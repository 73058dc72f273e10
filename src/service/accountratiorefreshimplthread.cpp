/*
 * Uploads one batch of ratios on its own thread: run() stores the reply and, where a successful
 * reply still counts failures, a read-back in members written without a lock, which is why they
 * are read only after finished.
 */
#include "service/accountratiorefreshimplthread.h"
#include "platform/threadsignalstack.h"

#include "util/mrvlogging.h"

AccountRatioRefreshImplThread::AccountRatioRefreshImplThread(QList<MRVHttpRatio> ratios, QString token,
                                                             QObject *parent)
    : QThread(parent)
    , m_ratios(std::move(ratios))
    , m_token(std::move(token))
{
}

MRVHttpRatioAddResult AccountRatioRefreshImplThread::upload(const QString &token, const QList<MRVHttpRatio> &ratios)
{
    const MRVHttpRatioAddResult reply = MRVHttpUserCenter::addRatio(token, ratios);
    LOG(INFO) << QStringLiteral("收到了ratioAddRatio的应答：%1").arg(reply.toString());
    return reply;
}

int AccountRatioRefreshImplThread::failedCount(const MRVHttpRatioAddResult &reply)
{
    // A negative count is taken as 0, so it cannot cancel the other: -1 and 3 give 3, not 2.
    return qMax(reply.updateFailedCount, 0) + qMax(reply.insertFailedCount, 0);
}

void AccountRatioRefreshImplThread::run()
{
    ThreadSignalStack::armCurrentThread();
    m_reply = upload(m_token, m_ratios);
    // The reply counts the refused records but does not name them: what the user centre now holds
    // does.
    if (m_reply.isSuccess() && failedCount(m_reply) > 0 && !m_ratios.isEmpty()) {
        // The first record's user id stands for the whole batch, so a batch must belong to one
        // user. The flag set next means the read was tried, not that it succeeded.
        m_readBack = MRVHttpUserCenter::getRatio(QString::number(m_ratios.first().userId), m_token);
        m_readBackDone = true;
    }
}
