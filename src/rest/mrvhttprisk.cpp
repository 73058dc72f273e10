/*
 * Sends the risk-control calls and converts their records to and from JSON. Each call makes a
 * Frame::Call with the token, adds path segments or a JSON body, and lets the frame send it on the
 * calling thread. The lists and the rule add and update take their data through the frame's
 * listCall and recordCall, which see it only for code 0. The writes of account data and rule
 * applications go through writeData instead, which also accepts codes from 100 up. The same reader
 * functions serve list replies and write replies, so a changed key affects both.
 */
#include "rest/mrvhttprisk.h"

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpvaluereader.h"

#include <QJsonArray>

using R = MRVHttpValueReader;
using Frame = MRVHttpRestFrame;

namespace {

// Shared by the body builders and the readers, so that both directions spell these keys alike.
const QString kId = QStringLiteral("id");
const QString kUserId = QStringLiteral("userId");
const QString kAccountId = QStringLiteral("accountId");
const QString kValid = QStringLiteral("valid");

// The seventeen text keys of a rule, in the order of the reply reading.
const char *const kRuleTextKeys[] = {"actionType", "actionSubtype", "comment", "param1Value", "param2Value",
                                     "param3Value", "param4Value", "conditionProductValue",
                                     "conditionTimeValue", "action1Code", "action1Param", "action2Code",
                                     "action2Param", "action3Code", "action3Param", "action4Code",
                                     "action4Param"};

// Gives the field of r that belongs to kRuleTextKeys[i]; index 7, for example, pairs
// "conditionProductValue" with r.conditionProductValue. Both lists must keep the same order and
// length, and i must be 0 to 16, as nothing checks it here. The pointer is valid only as long as r
// is.
QString *ruleTextField(MRVRiskRule &r, int i)
{
    QString *fields[] = {&r.actionType, &r.actionSubtype, &r.comment, &r.param1Value, &r.param2Value,
                         &r.param3Value, &r.param4Value, &r.conditionProductValue, &r.conditionTimeValue,
                         &r.action1Code, &r.action1Param, &r.action2Code, &r.action2Param,
                         &r.action3Code, &r.action3Param, &r.action4Code, &r.action4Param};
    return fields[i];
}

// The writing calls read the data also when the code is 100 or above; the callers still count
// every code but 0 as a failure.
QJsonValue writeData(const MRVHttpRestFrame::Reply &reply)
{
    const int code = reply.head.code;
    if (code == 0)
        return reply.data;
    // The frame leaves reply.data undefined for these codes, so the data is fetched from the whole
    // reply object. Code 100 with a "data" key gives that value; code 50 or -1 falls through to a
    // null value, which the callers' isObject and isArray tests turn down.
    if (code >= 100 && reply.object.isObject())
        return reply.object.toObject().value(QStringLiteral("data"));
    return QJsonValue();
}

QJsonObject accountDataBody(const MRVRiskAccountData &d)
{
    QJsonObject o;
    // Ids are sent as doubles, which hold whole numbers exactly up to 9007199254740992.
    o.insert(kId, double(d.id));
    o.insert(kUserId, double(d.userId));
    o.insert(kAccountId, double(d.accountId));
    o.insert(QStringLiteral("accountBaseCapital"), d.accountBaseCapital);
    o.insert(QStringLiteral("accountCredit"), d.accountCredit);
    o.insert(kValid, d.valid);
    return o;
}

// Does the work of recordCall by hand, because recordCall looks at reply.data and would miss the
// record of a reply with code 100 or above. The head keeps the server's code, so a filled record
// alone does not mean success.
MRVRiskAccountDataResult accountDataResult(const MRVHttpRestFrame::Reply &reply)
{
    MRVRiskAccountDataResult r = MRVHttpRestFrame::resultOf<MRVRiskAccountDataResult>(reply);
    const QJsonValue data = writeData(reply);
    if (data.isObject())
        r.data = MRVHttpRisk::readRiskAccountData(data.toObject());
    return r;
}

} // namespace

namespace MRVHttpRisk {

QJsonObject riskRuleBody(const MRVRiskRule &rule, bool withId)
{
    QJsonObject o;
    // The add sends no id, since the stored rule gets its id in the reply; the update needs it to
    // name the rule.
    if (withId)
        o.insert(kId, double(rule.id));
    o.insert(kUserId, double(rule.userId));
    // ruleTextField takes a non-const reference, so the const rule is copied to be read through
    // it.
    MRVRiskRule copy = rule;
    // Bound to the length of kRuleTextKeys: a new text key needs an entry in both lists and a new
    // count here and in readRiskRule. Empty texts are sent too, so the body has the same keys for
    // every rule.
    for (int i = 0; i < 17; ++i)
        o.insert(QLatin1String(kRuleTextKeys[i]), *ruleTextField(copy, i));
    o.insert(kValid, rule.valid);
    return o;
}

MRVRiskRule readRiskRule(const QJsonObject &o)
{
    MRVRiskRule r;
    r.id = R::readInt64(o, kId);
    r.userId = R::readInt64(o, kUserId);
    // Writes through the pointer into r, using the same key and field pairs as riskRuleBody, so a
    // rule that is sent and read back lands in the same fields.
    for (int i = 0; i < 17; ++i)
        *ruleTextField(r, i) = R::readText(o, QLatin1String(kRuleTextKeys[i]));
    r.valid = R::readInt(o, kValid);
    return r;
}

MRVRiskTemplate readRiskTemplate(const QJsonObject &o)
{
    MRVRiskTemplate t;
    t.id = R::readInt64(o, kId);
    t.actionType = R::readText(o, QStringLiteral("actionType"));
    t.actionSubtype = R::readText(o, QStringLiteral("actionSubtype"));
    t.descText = R::readText(o, QStringLiteral("descText"));
    t.param1Define = R::readText(o, QStringLiteral("param1Define"));
    t.param2Define = R::readText(o, QStringLiteral("param2Define"));
    t.param3Define = R::readText(o, QStringLiteral("param3Define"));
    t.param4Define = R::readText(o, QStringLiteral("param4Define"));
    // The cast narrows to 8 bits, so only values from -128 to 127 come through unchanged.
    t.conditionProduct = qint8(R::readInt(o, QStringLiteral("conditionProduct")));
    t.conditionTime = qint8(R::readInt(o, QStringLiteral("conditionTime")));
    t.action1Code = R::readText(o, QStringLiteral("action1Code"));
    t.action2Code = R::readText(o, QStringLiteral("action2Code"));
    t.action3Code = R::readText(o, QStringLiteral("action3Code"));
    t.action4Code = R::readText(o, QStringLiteral("action4Code"));
    t.description = R::readText(o, QStringLiteral("description"));
    t.valid = R::readInt(o, kValid);
    return t;
}

// An action has three parameter definitions where a template has four.
MRVRiskAction readRiskAction(const QJsonObject &o)
{
    MRVRiskAction a;
    a.id = R::readInt64(o, kId);
    a.actionCode = R::readText(o, QStringLiteral("actionCode"));
    a.descText = R::readText(o, QStringLiteral("descText"));
    a.param1Define = R::readText(o, QStringLiteral("param1Define"));
    a.param2Define = R::readText(o, QStringLiteral("param2Define"));
    a.param3Define = R::readText(o, QStringLiteral("param3Define"));
    a.valid = R::readInt(o, kValid);
    return a;
}

// Must cope with an object that has no keys at all: addRiskRuleApply passes one for each reply
// element that is not an object.
MRVRiskRuleApply readRiskRuleApply(const QJsonObject &o)
{
    MRVRiskRuleApply a;
    a.id = R::readInt64(o, kId);
    a.userId = R::readInt64(o, kUserId);
    a.riskRuleId = R::readInt64(o, QStringLiteral("riskRuleId"));
    a.accountId = R::readInt64(o, kAccountId);
    a.valid = R::readInt(o, kValid);
    return a;
}

MRVRiskAccountData readRiskAccountData(const QJsonObject &o)
{
    MRVRiskAccountData d;
    d.id = R::readInt64(o, kId);
    d.userId = R::readInt64(o, kUserId);
    d.accountId = R::readInt64(o, kAccountId);
    d.accountBaseCapital = R::readDouble(o, QStringLiteral("accountBaseCapital"));
    d.accountCredit = R::readDouble(o, QStringLiteral("accountCredit"));
    d.valid = R::readInt(o, kValid);
    return d;
}

// A failed call also gives an empty list, so look at the head before taking an empty list to mean
// that the user has no rules.
MRVRiskRuleListResult getRiskRule(const QString &userId, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("riskrule/getRiskRule"), token);
    c.segments << userId;
    return Frame::listCall<MRVRiskRuleListResult>(c, readRiskRule);
}

MRVRiskRuleResult addRiskRule(const MRVRiskRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("POST"), QStringLiteral("riskrule/add"), token);
    c.json = riskRuleBody(rule, false);
    // When the reply's data is not an object, the result keeps a default record beside the head,
    // even for code 0.
    return Frame::recordCall<MRVRiskRuleResult>(c, readRiskRule);
}

// The body carries every field and not just the changed ones, so pass a fully filled rule.
MRVRiskRuleResult updateRiskRule(const MRVRiskRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("PUT"), QStringLiteral("riskrule/update"), token);
    c.json = riskRuleBody(rule, true);
    return Frame::recordCall<MRVRiskRuleResult>(c, readRiskRule);
}

MRVHttpResult deleteRiskRule(qint64 id, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("DELETE"), QStringLiteral("riskrule/delete"), token);
    c.segments << QString::number(id);
    return MRVHttpRestFrame::send(c).head;
}

MRVRiskAccountDataListResult getRiskAccountData(const QString &userId, const QString &accountId,
                                                const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("riskaccountdata/getRiskAccountData"), token);
    c.segments << userId;
    // User 7 with account 15 gives ".../getRiskAccountData/7/15". An empty segment would still add
    // a "/", so it is left out and the address ends in "/7".
    if (!accountId.isEmpty())
        c.segments << accountId;
    return Frame::listCall<MRVRiskAccountDataListResult>(c, readRiskAccountData);
}

MRVRiskAccountDataResult addRiskAccountData(const QString &userId, const QString &accountId,
                                            const MRVRiskAccountData &data, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("POST"), QStringLiteral("riskaccountdata/add"), token);
    // Only the two amounts are taken from data. Its own id, userId, accountId and valid are
    // ignored: the ids come from the arguments and valid is fixed at 1.
    QJsonObject o;
    o.insert(kUserId, userId);
    o.insert(kAccountId, accountId);
    o.insert(QStringLiteral("accountBaseCapital"), data.accountBaseCapital);
    o.insert(QStringLiteral("accountCredit"), data.accountCredit);
    o.insert(kValid, 1);
    c.json = o;
    return accountDataResult(MRVHttpRestFrame::send(c));
}

MRVRiskAccountDataResult updateRiskAccountData(const MRVRiskAccountData &data, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("PUT"), QStringLiteral("riskaccountdata/update"), token);
    // Here the record's own ids and valid are sent, so the caller has to fill them, unlike for the
    // add.
    c.json = accountDataBody(data);
    return accountDataResult(MRVHttpRestFrame::send(c));
}

MRVRiskTemplateListResult getRiskTemplate(const QString &userId, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("risktemplate/getRiskTemplate"), token);
    c.segments << userId;
    return Frame::listCall<MRVRiskTemplateListResult>(c, readRiskTemplate);
}

MRVRiskActionListResult getRiskAction(const QString &userId, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("riskaction/getRiskAction"), token);
    c.segments << userId;
    return Frame::listCall<MRVRiskActionListResult>(c, readRiskAction);
}

// The id of each record read here is what deleteRiskRuleApply later sends.
MRVRiskRuleApplyListResult getRiskRuleApply(const QString &userId, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("riskruleapply/getRiskRuleApply"), token);
    c.segments << userId;
    return Frame::listCall<MRVRiskRuleApplyListResult>(c, readRiskRuleApply);
}

MRVRiskRuleApplyResult addRiskRuleApply(const QList<MRVRiskRuleApply> &applies, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("POST"), QStringLiteral("riskruleapply/add"), token);
    // Always an array, also for a single application; an empty list is still sent, as "[]". The id
    // is left out of each element.
    QJsonArray array;
    for (const MRVRiskRuleApply &a : applies) {
        QJsonObject o;
        o.insert(kUserId, double(a.userId));
        o.insert(QStringLiteral("riskRuleId"), double(a.riskRuleId));
        o.insert(kAccountId, double(a.accountId));
        o.insert(kValid, a.valid);
        array.append(o);
    }
    c.json = array;
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(c);
    MRVRiskRuleApplyResult r = MRVHttpRestFrame::resultOf<MRVRiskRuleApplyResult>(reply);
    const QJsonValue data = writeData(reply);
    if (data.isArray()) {
        // Every element counts, an element that is no object giving an all-zero record.
        const QJsonArray stored = data.toArray();
        // The frame's readList would skip elements that are not objects. Reading each one keeps
        // the result as long as the reply's array, with matching positions.
        for (const QJsonValue &v : stored)
            r.data.append(readRiskRuleApply(v.toObject()));
    }
    return r;
}

MRVRiskRuleApplyDeleteResult deleteRiskRuleApply(const QList<MRVRiskRuleApply> &applies, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("DELETE"), QStringLiteral("riskruleapply/delete"), token);
    // Ids 3, 4 and 5 become the single segment "3,4,5", whose commas the frame leaves unescaped.
    // An empty list gives an empty segment and the call is still sent.
    QStringList ids;
    for (const MRVRiskRuleApply &a : applies)
        ids << QString::number(a.id);
    c.segments << ids.join(QLatin1Char(','));
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(c);
    MRVRiskRuleApplyDeleteResult r = MRVHttpRestFrame::resultOf<MRVRiskRuleApplyDeleteResult>(reply);
    // The counts are read for codes from 100 up as well, so a reply that is no success can still
    // say how many were deleted. Without a data object both stay 0, and only the head tells what
    // happened.
    const QJsonValue data = writeData(reply);
    if (data.isObject()) {
        const QJsonObject o = data.toObject();
        r.succeededCount = int(R::readWhole(o, QStringLiteral("succeededCount")));
        r.failedCount = int(R::readWhole(o, QStringLiteral("failedCount")));
    }
    return r;
}

} // namespace MRVHttpRisk
