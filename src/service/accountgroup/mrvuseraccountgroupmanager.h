#pragma once

#include "model/mrvaccountgroupfield.h"
#include "service/mrvwriteledger.h"

#include <QList>
#include <QObject>

// The logged-in user's account groups, filled at login and kept in step by the account tab after
// each successful REST call. GUI thread only.
class MRVUserAccountGroupManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserAccountGroupManager *instance();

    // Replaces the list only when the user centre answered with success; false otherwise.
    bool refreshAccountGroupField(const QString &userId, const QString &token);
    bool addAccountGroupField(const MRVAccountGroupField &group);
    // Removes the first group with that id; false (logged) when none is cached.
    bool deleteAccountGroupField(const MRVAccountGroupField &group);
    QList<MRVAccountGroupField> getAccountGroupFieldList() const { return m_groups; }
    // The add of a group through the session's ledger of unanswered adds: one record per name, the
    // user centre storing a name twice as two groups.
    static MRVWriteLedger::Path<MRVAccountGroupField> addPath();
    // Forgets the groups of a login that ended or was rolled back.
    void clear() { m_groups.clear(); }

private:
    MRVUserAccountGroupManager() = default;
    QList<MRVAccountGroupField> m_groups;
};
