#pragma once

#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"
#include "service/mrvusermanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

// The simulated user centre in-process on a free port, the REST frame pointed at it, and a live
// token of the fixture's first user ("demo", id 1, accounts 1 to 5 and 7 to 9).
class UserPeer
{
public:
    UserPeer() = default;
    ~UserPeer()
    {
        MRVHttpRestFrame::setBaseUrl(QString());
        server.stop();
    }
    UserPeer(const UserPeer &) = delete;
    UserPeer &operator=(const UserPeer &) = delete;

    bool start()
    {
        if (!server.start())
            return false;
        MRVHttpRestFrame::setBaseUrl(server.baseUrl());
        token = server.issueTokens(userIdValue, QStringLiteral("demo")).token;
        return !token.isEmpty();
    }

    static constexpr qint64 userIdValue = 1;
    QString userId() const { return QString::number(userIdValue); }

    sim::UserCentreServer server;
    QString token;
};

// The program's user manager logged in as the fixture's user of a started UserPeer, for as long as
// the object lives (it logs out when it goes).
class UserPeerLogin
{
public:
    explicit UserPeerLogin(UserPeer &peer)
        : m_peer(peer)
    {
        const sim::UserCentreServer::TokenPair tokens = peer.server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo"));
        MRVUserManager::instance()->login(UserPeer::userIdValue, QStringLiteral("demo"), tokens.token,
                                          tokens.refreshToken);
    }
    ~UserPeerLogin()
    {
        MRVUserManager *users = MRVUserManager::instance();
        users->stopRefreshTimer();
        users->setRefreshIntervalMs(MRVUserManager::defaultRefreshIntervalMs);
        users->logout();
    }
    UserPeerLogin(const UserPeerLogin &) = delete;
    UserPeerLogin &operator=(const UserPeerLogin &) = delete;

    // The same user logs in on another terminal; the next refresh of this login is refused. True
    // once the user manager says the login is taken over.
    bool takeOver()
    {
        if (m_peer.server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token.isEmpty())
            return false;
        MRVUserManager *users = MRVUserManager::instance();
        users->setRefreshIntervalMs(20);
        users->startRefreshTimer();
        QElapsedTimer waited;
        waited.start();
        while (!users->isLoginTakenOver() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        users->stopRefreshTimer();
        return users->isLoginTakenOver();
    }

private:
    UserPeer &m_peer;
};
