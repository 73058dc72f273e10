#pragma once

#include "model/mrvaccountandgroupfield.h"
#include "service/mrvwriteledger.h"
#include "util/mrvhttpresult.h"

#include <QList>
#include <QObject>

// The logged-in user's links of accounts to groups. GUI thread only.
class MRVUserAccountAndGroupManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserAccountAndGroupManager *instance();

    bool refreshAccountAndGroupField(const QString &userId, const QString &token);
    bool addAccountAndGroupField(const MRVAccountAndGroupField &link);
    // Removes the first link with that id; true when one was removed.
    bool deleteAccountAndGroupField(qint64 linkId);
    // Asks the user centre to delete every link of the group (of the logged-in user) and, when it
    // agreed, drops them from the cache, which so keeps what the user centre keeps. Returns whether it
    // agreed; reply, when given, receives its answer.
    bool deleteAccountAndGroupFieldByGroupId(qint64 groupId, const QString &token, MRVHttpResult *reply = nullptr);
    QList<MRVAccountAndGroupField> getAccountAndGroupFieldList() const { return m_links; }
    // The add of a link through the session's ledger of unanswered adds: one record per account and
    // group, the user centre storing a link twice as two.
    static MRVWriteLedger::Path<MRVAccountAndGroupField> addPath();
    // Forgets the links of a login that ended or was rolled back.
    void clear() { m_links.clear(); }

private:
    MRVUserAccountAndGroupManager() = default;
    QList<MRVAccountAndGroupField> m_links;
};
