#include "service/accountratiorefreshimplthread.h"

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

void AccountRatioRefreshImplThread::run()
{
    m_reply = upload(m_token, m_ratios);
}
