#pragma once

#include "model/mrvaccountandgroupfield.h"
#include "model/mrvaccountgroupfield.h"
#include "util/mrvhttpresult.h"

#include <QList>

class MRVHttpAccountGroupResult : public MRVHttpResult
{
public:
    MRVAccountGroupField group;
};

class MRVHttpAccountGroupListResult : public MRVHttpResult
{
public:
    QList<MRVAccountGroupField> groups;
};

class MRVHttpAccountAndGroupResult : public MRVHttpResult
{
public:
    MRVAccountAndGroupField link;
};

class MRVHttpAccountAndGroupListResult : public MRVHttpResult
{
public:
    QList<MRVAccountAndGroupField> links;
};

// The account-group and account-link calls of the user centre.
namespace MRVHttpAccountGroup {
enum DeleteMode { DeleteById = 0, DeleteByAccountGroup = 1 };

// Sends userId (the logged-in user's, from the caller), whatever the record holds.
MRVHttpAccountGroupResult addAccountGroup(const MRVAccountGroupField &group, const QString &token, qint64 userId);
MRVHttpResult deleteAccountGroup(qint64 groupId, const QString &token);
MRVHttpAccountGroupListResult getAccountGroupField(const QString &userId, const QString &token);
MRVHttpAccountAndGroupResult addAccountAndGroup(const MRVAccountAndGroupField &link, const QString &token);
MRVHttpAccountAndGroupListResult getAccountAndGroupField(const QString &userId, const QString &token);
// Mode 0 deletes the link by its id, mode 1 every link of the link's group and user; any other mode
// sends nothing and fails with status 0.
MRVHttpResult deleteAccountAndGroup(const MRVAccountAndGroupField &link, const QString &token, int mode);
} // namespace MRVHttpAccountGroup
