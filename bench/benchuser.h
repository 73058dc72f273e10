#pragma once

#include "sim/usercentreserver.h"
#include "rest/mrvhttpusercenter.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// Registers a user at the simulated user centre with room for `accounts` accounts: a newcomer gets
// the firm's limit, fewer than the benchmarks' users hold, so the limit is raised in the store as
// the firm would. False when the user is not stored.
inline bool registerBenchUser(sim::UserCentreServer &server, const QString &name, const QString &password,
                              int accounts)
{
    MRVHttpUserCenter::adminRegist(name, password, accounts);
    bool raised = false;
    server.withDatabase([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE uc_user SET maxAccount = ? WHERE userName = ?"));
        q.addBindValue(accounts);
        q.addBindValue(name);
        raised = q.exec() && q.numRowsAffected() == 1;
    });
    return raised;
}

// Adds `count` cloud accounts of the simulated broker to a logged-in user, named the prefix and a
// four-digit number.
inline void addBenchCloudAccounts(const MRVHttpLoginResult &login, const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        MRVHttpAccount a;
        a.userId = login.userID;
        a.accountName = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        a.accountPassword = QStringLiteral("pw");
        a.brokerid = QStringLiteral("9999");
        a.localRemoteType = 2;
        MRVHttpUserCenter::addAccount(a, login.token);
    }
}
