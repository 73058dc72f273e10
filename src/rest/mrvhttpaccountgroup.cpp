/*
 * Adds, lists and deletes account groups and the links that put accounts into them, by way of
 * MRVHttpRestFrame. A method fills a Call with HTTP method, path and token, adds path segments for
 * GET and DELETE or a JSON object for POST, and sends it. The adds and lists turn the reply into
 * their result type with resultOf and then fill in the records from its data; the deletes return
 * the reply's head alone. The code here keeps no state between calls.
 */
#include "rest/mrvhttpaccountgroup.h"

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpvaluereader.h"

using R = MRVHttpValueReader;

namespace {
// Reads both the single record an add returns and, handed to readList, the elements of a list, so
// it must stay callable with one QJsonObject.
MRVAccountGroupField readGroup(const QJsonObject &o)
{
    MRVAccountGroupField g;
    g.id = R::readInt64(o, QStringLiteral("id"));
    g.userId = R::readInt64(o, QStringLiteral("userId"));
    g.accountGroupName = R::readText(o, QStringLiteral("accountGroupName"));
    g.valid = R::readInt(o, QStringLiteral("valid"));
    return g;
}

MRVAccountAndGroupField readLink(const QJsonObject &o)
{
    MRVAccountAndGroupField l;
    l.id = R::readInt64(o, QStringLiteral("id"));
    l.userId = R::readInt64(o, QStringLiteral("userId"));
    l.accountId = R::readInt64(o, QStringLiteral("accountId"));
    l.accountGroupId = R::readInt64(o, QStringLiteral("accountGroupId"));
    l.accountName = R::readText(o, QStringLiteral("accountName"));
    l.accountGroupName = R::readText(o, QStringLiteral("accountGroupName"));
    l.valid = R::readInt(o, QStringLiteral("valid"));
    return l;
}

MRVHttpRestFrame::Call call(const char *method, const char *path, const QString &token)
{
    MRVHttpRestFrame::Call c{QString::fromLatin1(method), QString::fromLatin1(path)};
    c.token = token;
    return c;
}
} // namespace

MRVHttpAccountGroupResult MRVHttpAccountGroup::addAccountGroup(const MRVAccountGroupField &group, const QString &token,
                                                                 qint64 userId)
{
    MRVHttpRestFrame::Call c = call("POST", "accountgroup/add", token);
    // The owner comes from the userId argument, not from group.userId; the group's id and valid
    // are not sent either. Ids pass through double, which holds whole numbers exactly up to 2^53
    // (9007199254740992).
    c.json = QJsonObject{{QStringLiteral("userId"), double(userId)},
                         {QStringLiteral("accountGroupName"), group.accountGroupName}};
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(c);
    auto result = MRVHttpRestFrame::resultOf<MRVHttpAccountGroupResult>(reply);
    // Data that is not an object leaves result.group as resultOf made it.
    if (reply.data.isObject())
        result.group = readGroup(reply.data.toObject());
    return result;
}

MRVHttpResult MRVHttpAccountGroup::deleteAccountGroup(qint64 groupId, const QString &token)
{
    MRVHttpRestFrame::Call c = call("DELETE", "accountgroup/delete", token);
    c.segments << QString::number(groupId);
    return MRVHttpRestFrame::send(c).head;
}

MRVHttpAccountGroupListResult MRVHttpAccountGroup::getAccountGroupField(const QString &userId, const QString &token)
{
    MRVHttpRestFrame::Call c = call("GET", "accountgroup/getAccountGroupField", token);
    // The user id is already text and goes in as given, unlike the numeric group id of a delete.
    c.segments << userId;
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(c);
    auto result = MRVHttpRestFrame::resultOf<MRVHttpAccountGroupListResult>(reply);
    result.groups = MRVHttpRestFrame::readList<MRVAccountGroupField>(reply.data, readGroup);
    return result;
}

MRVHttpAccountAndGroupResult MRVHttpAccountGroup::addAccountAndGroup(const MRVAccountAndGroupField &link,
                                                                     const QString &token)
{
    MRVHttpRestFrame::Call c = call("POST", "accountandgroup/add", token);
    // The link's own id is left out; unlike in addAccountGroup, the user comes from the record
    // itself and valid is sent too.
    c.json = QJsonObject{{QStringLiteral("userId"), double(link.userId)},
                         {QStringLiteral("accountId"), double(link.accountId)},
                         {QStringLiteral("accountGroupId"), double(link.accountGroupId)},
                         {QStringLiteral("accountName"), link.accountName},
                         {QStringLiteral("accountGroupName"), link.accountGroupName},
                         {QStringLiteral("valid"), link.valid}};
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(c);
    auto result = MRVHttpRestFrame::resultOf<MRVHttpAccountAndGroupResult>(reply);
    if (reply.data.isObject())
        result.link = readLink(reply.data.toObject());
    return result;
}

MRVHttpAccountAndGroupListResult MRVHttpAccountGroup::getAccountAndGroupField(const QString &userId,
                                                                             const QString &token)
{
    MRVHttpRestFrame::Call c = call("GET", "accountandgroup/getAccountAndGroupField", token);
    c.segments << userId;
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(c);
    auto result = MRVHttpRestFrame::resultOf<MRVHttpAccountAndGroupListResult>(reply);
    result.links = MRVHttpRestFrame::readList<MRVAccountAndGroupField>(reply.data, readLink);
    return result;
}

MRVHttpResult MRVHttpAccountGroup::deleteAccountAndGroup(const MRVAccountAndGroupField &link, const QString &token,
                                                         int mode)
{
    // The path depends on mode and is filled in below, before the send.
    MRVHttpRestFrame::Call c = call("DELETE", "", token);
    if (mode == DeleteById) {
        c.path = QStringLiteral("accountandgroup/deletebyid");
        c.segments << QString::number(link.id);
    } else if (mode == DeleteByAccountGroup) {
        c.path = QStringLiteral("accountandgroup/deletebyaccountgroupid");
        // Order matters: the group id comes first, then the user id, so group 7 of user 12 gives
        // the segments 7 and 12. The link's own id and account id play no part.
        c.segments << QString::number(link.accountGroupId) << QString::number(link.userId);
    } else {
        // No address to send to: nothing leaves the terminal.
        MRVHttpResult refused;
        // HttpClient also gives 0 when no HTTP status came, so the status alone does not tell a
        // refused mode from a failed connection.
        refused.statusCode = 0;
        return refused;
    }
    return MRVHttpRestFrame::send(c).head;
}
