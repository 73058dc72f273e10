#pragma once

#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"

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
