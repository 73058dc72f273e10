#pragma once

#include "service/mrvusermanager.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// The simulated user centre on a free port with the fixture's demo user (id 1) logged in: the REST
// calls go to it and the user manager holds its token until the session ends.
class UserCentreSession
{
public:
    UserCentreSession()
    {
        started = server.start();
        MRVHttpRestFrame::setBaseUrl(server.baseUrl());
        const sim::UserCentreServer::TokenPair tokens = server.issueTokens(userId, userName);
        token = tokens.token;
        MRVUserManager::instance()->login(userId, userName, tokens.token, tokens.refreshToken);
    }
    ~UserCentreSession()
    {
        MRVUserManager::instance()->logout();
        MRVHttpRestFrame::setBaseUrl(QString());
        server.stop();
    }
    UserCentreSession(const UserCentreSession &) = delete;
    UserCentreSession &operator=(const UserCentreSession &) = delete;

    // The request log lines whose path starts with the prefix, without the status.
    QStringList requests(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : server.requestLog()) {
            const QString request = line.section(QLatin1Char(' '), 0, 1);
            if (request.section(QLatin1Char(' '), 1).startsWith(prefix))
                out << request;
        }
        return out;
    }

    // Rows of one query on the simulator's store, each as "col1|col2|...".
    QStringList select(const QString &sql)
    {
        QStringList out;
        server.withDatabase([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.record().count(); ++i)
                    cols << q.value(i).toString();
                out << cols.join(QLatin1Char('|'));
            }
        });
        return out;
    }
    void exec(const QString &sql)
    {
        server.withDatabase([&](QSqlDatabase &db) { QSqlQuery(db).exec(sql); });
    }

    static constexpr qint64 userId = 1;
    const QString userName = QStringLiteral("demo");
    sim::UserCentreServer server;
    bool started = false;
    QString token;
};
