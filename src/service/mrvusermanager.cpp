#include "service/mrvusermanager.h"

#include "service/mrvlogmanager.h"
#include "service/mrvpeerlistcap.h"
#include "service/mrvordergroupmanager.h"
#include "rest/httpclient.h"
#include "rest/mrvhttpusercenter.h"
#include "rest/mrvtokenrefusalwatch.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QMutexLocker>
#include <QTimerEvent>
#include <algorithm>

namespace {
const QChar catchAllInitial = QLatin1Char('#');
} // namespace

MRVUserManager *MRVUserManager::instance()
{
    static MRVUserManager *manager = new MRVUserManager();
    return manager;
}

MRVUserManager::MRVUserManager(QObject *parent)
    : QObject(parent)
{
    // A call the user centre refused for its token: a refresh at once tells whether the token only
    // expired (the refresh renews it) or the login ended (the refresh is refused too, and said).
    connect(MRVTokenRefusalWatch::instance(), &MRVTokenRefusalWatch::tokenRefused, this, [this](const QString &token) {
        if (token != getToken())
            return;
        refreshWhenFree();
    });
}

bool MRVUserManager::login(qint64 userId, const QString &userName, const QString &token, const QString &refreshToken)
{
    {
        QMutexLocker lock(&m_mutex);
        m_userId = userId;
        m_userName = userName;
        m_token = token;
        m_refreshToken = refreshToken;
        m_replacedToken.clear();
        m_replacedRefreshToken.clear();
        m_takenOver = false;
        m_refreshUnanswered = false;
    }
    // The unanswered adds of a session are settled by that session's reads: a new one starts from
    // what its loads read.
    MRVWriteLedger::instance()->clear();
    startRefreshTimer();
    return MRVOrderGroupManager::instance()->login(userId);
}

void MRVUserManager::logout()
{
    MRVOrderGroupManager::instance()->logout();
    MRVWriteLedger::instance()->clear();
    emit signalLoggedOut();
    stopRefreshTimer();
    QMutexLocker lock(&m_mutex);
    m_userId = -1;
    m_userName.clear();
    m_token.clear();
    m_refreshToken.clear();
    m_replacedToken.clear();
    m_replacedRefreshToken.clear();
    m_maxAccount = 0;
    m_takenOver = false;
    m_refreshUnanswered = false;
}

void MRVUserManager::startRefreshTimer()
{
    stopRefreshTimer();
    m_refreshTimerId = startTimer(m_refreshIntervalMs, Qt::CoarseTimer);
    if (m_refreshTimerId <= 0)
        LOG(ERROR) << QStringLiteral("无法启动刷新定时器");
}

void MRVUserManager::stopRefreshTimer()
{
    if (m_refreshTimerId > 0)
        killTimer(m_refreshTimerId);
    m_refreshTimerId = -1;
}

bool MRVUserManager::isRefreshTimerActive() const
{
    return m_refreshTimerId > 0;
}

void MRVUserManager::setRefreshIntervalMs(int ms)
{
    m_refreshIntervalMs = ms;
}

void MRVUserManager::timerEvent(QTimerEvent *event)
{
    if (m_refreshTimerId <= 0 || event->timerId() != m_refreshTimerId) {
        QObject::timerEvent(event);
        return;
    }
    refreshWhenFree();
}

void MRVUserManager::refreshWhenFree()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Not inside the wait of a call the user waits for (a tick run by that wait's event loop): the
    // refresh's own wait would hold that call until both are over. Put off until the wait ends, for
    // the login it was due for.
    const int timerId = m_refreshTimerId;
    Corvash::Http::HttpClient::whenNotWaiting(this, [this, timerId] {
        if (timerId == m_refreshTimerId)
            refreshToken();
        m_refreshing = false;
    });
}

void MRVUserManager::refreshToken()
{
    QString userName;
    QString token;
    QString refresh;
    {
        QMutexLocker lock(&m_mutex);
        userName = m_userName;
        token = m_token;
        refresh = m_refreshToken;
    }
    // The call waits in a local event loop: a logout or a new login may run meanwhile, and then this
    // answer belongs to a login that is gone.
    const int timerId = m_refreshTimerId;
    MRVHttpRefreshResult result = MRVHttpUserCenter::adminRefresh(userName, token, refresh);
    if (result.statusCode != 200) {
        LOG(ERROR) << QStringLiteral("刷新token发生错误，服务器返回错误%1").arg(result.statusCode);
        if (timerId == m_refreshTimerId) {
            QMutexLocker lock(&m_mutex);
            if (m_token == token)
                m_refreshUnanswered = true;
        }
        return;
    }
    if (result.code != 0) {
        LOG(ERROR) << QStringLiteral("刷新token发生错误，错误码%1").arg(result.code);
        if (result.code != MRVTokenRefusalWatch::tokenRefusedCode || timerId != m_refreshTimerId)
            return;
        // Our own pair can be spent without any other login: an earlier refresh this terminal gave
        // up on (no answer in time) reached the user centre late and renewed the pair it replaced,
        // which ends the one we hold. The replaced pair is then still within its grace and renews
        // the login; after a login elsewhere it is refused too.
        QString replaced;
        QString replacedRefresh;
        {
            QMutexLocker lock(&m_mutex);
            replaced = m_replacedToken;
            replacedRefresh = m_replacedRefreshToken;
        }
        if (!replaced.isEmpty()) {
            result = MRVHttpUserCenter::adminRefresh(userName, replaced, replacedRefresh);
            if (result.statusCode != 200) {
                LOG(ERROR) << QStringLiteral("刷新token发生错误，服务器返回错误%1").arg(result.statusCode);
                return;
            }
            if (result.code == 0) {
                adoptRefreshed(timerId, token, replaced, replacedRefresh, result);
                return;
            }
            LOG(ERROR) << QStringLiteral("刷新token发生错误，错误码%1").arg(result.code);
            if (result.code != MRVTokenRefusalWatch::tokenRefusedCode || timerId != m_refreshTimerId)
                return;
        }
        // The refresh of a live login refused: the session was ended, typically by a login of the
        // same user on another terminal. Said once per login; the refresh keeps trying, the
        // periodic calls stop until the next login.
        bool unanswered = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_takenOver || m_token != token)
                return;
            m_takenOver = true;
            unanswered = m_refreshUnanswered;
        }
        // After a refresh without an answer the pair may have been renewed by that refresh itself,
        // its grace run out: a login elsewhere is then only one of two causes.
        const QString cause = unanswered ? tr("此前的刷新未收到用户中心的答复，登录凭证可能已由它更新，也可能同一用户已在别处登录")
                                         : tr("同一用户可能已在别处登录");
        MRVLogManager::getInstance()->addLog(
            LogError, tr("用户%1的本次登录已失效（%2）。账户倍率、条件单规则和账户组可能已不是最新，"
                         "改动无法保存，请退出登录后重新登录")
                          .arg(userName, cause));
        emit signalLoginTakenOver(userName);
        return;
    }
    adoptRefreshed(timerId, token, token, refresh, result);
}

void MRVUserManager::adoptRefreshed(int timerId, const QString &held, const QString &token, const QString &refresh,
                                    const MRVHttpRefreshResult &result)
{
    if (timerId != m_refreshTimerId)
        return;
    QMutexLocker lock(&m_mutex);
    if (m_token != held)
        return;
    // A reply without the header (or without a refresh token) keeps what we have: emptying it would
    // make every later call fail until the next login.
    if (!result.token.isEmpty() && result.token != held) {
        m_replacedToken = token;
        m_replacedRefreshToken = refresh;
        m_token = result.token;
    }
    if (!result.refreshToken.isEmpty())
        m_refreshToken = result.refreshToken;
    m_refreshUnanswered = false;
}

qint64 MRVUserManager::getUserId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

QString MRVUserManager::getUserName() const
{
    QMutexLocker lock(&m_mutex);
    return m_userName;
}

QString MRVUserManager::getToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_token;
}

QString MRVUserManager::getRefreshToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_refreshToken;
}

int MRVUserManager::getLoginType() const
{
    QMutexLocker lock(&m_mutex);
    return m_loginType;
}

void MRVUserManager::setLoginType(int type)
{
    QMutexLocker lock(&m_mutex);
    m_loginType = type;
}

bool MRVUserManager::isLoginTakenOver() const
{
    QMutexLocker lock(&m_mutex);
    return m_takenOver;
}

bool MRVUserManager::isLoginLostAfterUnansweredRefresh() const
{
    QMutexLocker lock(&m_mutex);
    return m_takenOver && m_refreshUnanswered;
}

bool MRVUserManager::isLoggedIn() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId > 0;
}

int MRVUserManager::getMaxAccount() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxAccount;
}

void MRVUserManager::setMaxAccount(int maxAccount)
{
    QMutexLocker lock(&m_mutex);
    m_maxAccount = maxAccount;
}

int MRVUserManager::accountLimit() const
{
    QMutexLocker lock(&m_mutex);
    return m_maxAccount > 0 && m_maxAccount < MRVPeerListCap::accounts ? m_maxAccount : MRVPeerListCap::accounts;
}

bool MRVUserManager::exceedsAccountLimit(int accounts) const
{
    return accounts > accountLimit();
}

void MRVUserManager::setCustomBrokers(const QList<MRVHttpCustomBroker> &brokers)
{
    QMutexLocker lock(&m_mutex);
    m_customBrokers = brokers;
}

void MRVUserManager::clearCustomBrokers()
{
    QMutexLocker lock(&m_mutex);
    m_customBrokers.clear();
}

void MRVUserManager::addCustomBroker(MRVHttpCustomBroker broker)
{
    {
        QMutexLocker lock(&m_mutex);
        m_customBrokers.append(broker);
    }
    emit signalCustomBrokerAdded(broker);
}

bool MRVUserManager::updateCustomBroker(MRVHttpCustomBroker broker)
{
    {
        QMutexLocker lock(&m_mutex);
        auto it = std::find_if(m_customBrokers.begin(), m_customBrokers.end(),
                               [&](const MRVHttpCustomBroker &b) { return b.id == broker.id; });
        if (it == m_customBrokers.end())
            return false;
        *it = broker;
    }
    emit signalCustomBrokerUpdated(broker);
    return true;
}

bool MRVUserManager::deleteCustomBroker(MRVHttpCustomBroker broker)
{
    {
        QMutexLocker lock(&m_mutex);
        auto it = std::find_if(m_customBrokers.begin(), m_customBrokers.end(),
                               [&](const MRVHttpCustomBroker &b) { return b.id == broker.id; });
        if (it == m_customBrokers.end())
            return false;
        m_customBrokers.erase(it);
    }
    emit signalCustomBrokerDeleted(broker);
    return true;
}

MRVHttpCustomBroker MRVUserManager::findCustomBroker(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    for (const MRVHttpCustomBroker &b : m_customBrokers) {
        if (b.id == id)
            return b;
    }
    return MRVHttpCustomBroker();
}

QList<MRVHttpCustomBroker> MRVUserManager::getCustomBrokers() const
{
    QMutexLocker lock(&m_mutex);
    return m_customBrokers;
}

MRVWriteLedger::Path<MRVHttpCustomBroker> MRVUserManager::customBrokerAddPath()
{
    MRVWriteLedger::Path<MRVHttpCustomBroker> path;
    path.kind = MRVWriteLedger::CustomBroker;
    path.keyOf = [](const MRVHttpCustomBroker &b) {
        return b.serverName + QLatin1Char('/') + b.brokerId.mid(b.brokerId.lastIndexOf(QLatin1Char(',')) + 1);
    };
    path.send = [](const MRVHttpCustomBroker &broker, MRVHttpCustomBroker *stored) {
        const MRVHttpCustomBrokerResult result = MRVHttpUserCenter::addCustomBroker(broker, instance()->getToken());
        *stored = result.data;
        return MRVHttpResult(result);
    };
    path.readStored = [](QList<MRVHttpCustomBroker> *stored) {
        const MRVHttpCustomBrokerListResult read =
            MRVHttpUserCenter::getCustomBroker(QString::number(instance()->getUserId()), instance()->getToken());
        *stored = read.data;
        return read.isSuccess();
    };
    path.isFiled = [](const MRVHttpCustomBroker &b) { return instance()->findCustomBroker(b.id).id == b.id; };
    return path;
}

QList<MRVBrokerInfoManager::BrokerInfoByPinYin> MRVUserManager::getBrokerInfoByPinYin() const
{
    QList<MRVBrokerInfoManager::BrokerInfoByPinYin> groups;
    for (const MRVHttpCustomBroker &b : getCustomBrokers()) {
        // A name that spells no letter (symbols, digits) is listed under the catch-all "#", last.
        const QString pinyin = MRVStringUtil::getPinYin(b.serverName).toUpper();
        // A name that starts with a letter or a digit is filed under it, as before; one that spells
        // neither (symbols only) under the catch-all, so it is still listed.
        const QChar first = pinyin.isEmpty() ? QChar() : pinyin.at(0);
        const bool listable = (first >= QLatin1Char('A') && first <= QLatin1Char('Z'))
            || (first >= QLatin1Char('0') && first <= QLatin1Char('9'));
        const QChar letter = listable ? first : catchAllInitial;
        const auto servers = MRVBrokerInfoManager::getInstance()->getBrokerServerInfo(b.serverType);
        if (servers.isEmpty()) {
            LOG(ERROR) << QStringLiteral("无法查找defGroup的信息%1").arg(b.serverType);
            continue;
        }
        MRVTradeBrokerInfo info;
        info.brokerId = b.brokerId;
        info.brokerName = b.serverName;
        info.defGroup = b.serverType;
        info.auxText = QStringLiteral("0");
        info.host = servers.first().host;
        info.port = servers.first().port;
        info.commandPort = servers.first().commandPort;
        info.serverText = servers.first().serverText;
        info.isCustom = true;
        info.customBrokerId = b.id;
        info.customAddresses = b.tradeAddress;
        const MRVBrokerInfoManager::BrokerInfoByName entry{b.serverName, {info}};
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const MRVBrokerInfoManager::BrokerInfoByPinYin &g) { return g.initial == letter; });
        if (it != groups.end())
            it->entries.append(entry);
        else
            groups.append(MRVBrokerInfoManager::BrokerInfoByPinYin{letter, {entry}, QStringLiteral("CUSTOM")});
    }
    std::sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        const bool aLast = a.initial == catchAllInitial;
        const bool bLast = b.initial == catchAllInitial;
        return aLast != bLast ? bLast : a.initial.unicode() < b.initial.unicode();
    });
    for (auto &g : groups) {
        std::sort(g.entries.begin(), g.entries.end(),
                  [](const auto &a, const auto &b) { return a.name < b.name; });
    }
    return groups;
}
