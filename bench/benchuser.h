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
