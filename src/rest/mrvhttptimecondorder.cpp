/*
 * Reads, stores and deletes time-condition order rules and their range variant, and reads the
 * products. A body builder turns the rule into JSON, the frame sends it, and a reader chosen for
 * that one call turns the reply back into a rule, because the replies differ in their keys and
 * spelling. The range body and the range reader extend the plain ones with five more fields. Adds
 * and updates finally pass through storedRule, which turns a success without an id into a failure.
 */
#include "rest/mrvhttptimecondorder.h"

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpvaluereader.h"

using R = MRVHttpValueReader;
using Frame = MRVHttpRestFrame;

namespace {

// Gives the record's own parser the same form as the other readers here, so it can be handed to
// listOfUser and to the frame.
MRVTimeCondOrderRule readTimeRule(const QJsonObject &o)
{
    return MRVTimeCondOrderRule::fromJson(o);
}

// The path and readOne belong together: a reader meant for another reply would miss keys without
// any error, as the result head does not depend on it.
MRVHttpTimeCondOrderRuleListResult listOfUser(const QString &path, const QString &userId, const QString &token,
                                              MRVTimeCondOrderRule (*readOne)(const QJsonObject &))
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), path, token);
    c.segments << userId;
    return Frame::listCall<MRVHttpTimeCondOrderRuleListResult>(c, readOne);
}

// The range part, lower-case keys, read after the rule's own keys.
void readRangePart(const QJsonObject &o, MRVTimeCondOrderRule &r)
{
    // Not usable for the reply of addRangeOrder, which spells three of these keys differently; see
    // readAddedRangeRule.
    r.productId = R::readText(o, QStringLiteral("productId"));
    r.tradeordertype = R::readInt(o, QStringLiteral("tradeordertype"));
    r.tradehedgetype = R::readInt(o, QStringLiteral("tradehedgetype"));
    r.customno = R::readInt(o, QStringLiteral("customno"));
    r.istimerangeorder = R::readInt(o, QStringLiteral("istimerangeorder"));
}

// The keys that the add and the "last" replies of range rules share, in their reading order.
void readRangeOrderKeys(const QJsonObject &o, MRVTimeCondOrderRule &r)
{
    // Times, trigger mode and trigger price are not among these keys, so those fields keep the
    // defaults of a new rule.
    r.id = R::readInt64(o, QStringLiteral("id"));
    r.userId = R::readInt64(o, QStringLiteral("userId"));
    r.accountId = R::readInt64(o, QStringLiteral("accountId"));
    r.instrumentId = R::readText(o, QStringLiteral("instrumentId"));
    r.tradeDirection = R::readInt(o, QStringLiteral("tradeDirection"));
    r.tradeOffset = R::readInt(o, QStringLiteral("tradeOffset"));
    r.customOrderPrice = R::readDouble(o, QStringLiteral("customOrderPrice"));
    r.volume = R::readInt(o, QStringLiteral("volume"));
    r.valid = R::readInt(o, QStringLiteral("valid"));
}

// A stored rule always has its id: a success without one (no "data" object) stored nothing the
// caller could file, and counts as a failure without a message ("未能收到服务器端的响应").
MRVHttpTimeCondOrderRuleResult storedRule(MRVHttpTimeCondOrderRuleResult result)
{
    // A result that already failed passes through with the server's code and message. A code 0
    // with id 0 becomes -1. The message is cleared because failureText prefers it, and a text sent
    // along with a success would otherwise be shown as the error.
    if (result.isSuccess() && result.data.id <= 0) {
        result.code = -1;
        result.message.clear();
    }
    return result;
}

} // namespace

namespace MRVHttpTimeCondOrder {

QJsonObject timeRuleBody(const MRVTimeCondOrderRule &rule, bool withId)
{
    QJsonObject o;
    // Left out for an add, where the reply brings the new id; sent for an update, where it names
    // the stored rule.
    if (withId)
        o.insert(QStringLiteral("id"), double(rule.id));
    o.insert(QStringLiteral("userId"), double(rule.userId));
    o.insert(QStringLiteral("accountId"), double(rule.accountId));
    o.insert(QStringLiteral("instrumentId"), rule.instrumentId);
    o.insert(QStringLiteral("time"), rule.time);
    o.insert(QStringLiteral("triggerMode"), rule.triggerMode);
    o.insert(QStringLiteral("triggerPrice"), rule.triggerPrice);
    o.insert(QStringLiteral("tradeDirection"), rule.tradeDirection);
    o.insert(QStringLiteral("tradeOffset"), rule.tradeOffset);
    o.insert(QStringLiteral("priceOrderMode"), rule.priceOrderMode);
    o.insert(QStringLiteral("customOrderPrice"), rule.customOrderPrice);
    o.insert(QStringLiteral("volume"), rule.volume);
    o.insert(QStringLiteral("validTimeRange"), rule.validTimeRange);
    o.insert(QStringLiteral("valid"), rule.valid);
    o.insert(QStringLiteral("triggerState"), rule.triggerState);
    o.insert(QStringLiteral("overdue"), rule.overdue);
    o.insert(QStringLiteral("timeOrOpen"), rule.timeOrOpen);
    o.insert(QStringLiteral("qianOrHou"), rule.qianOrHou);
    o.insert(QStringLiteral("seconds"), rule.seconds);
    return o;
}

// Starts from the plain body, so a key added to timeRuleBody also reaches the range calls. The
// keys tradeordertype, tradehedgetype and istimerangeorder go out in lower case for both the add
// and the update.
QJsonObject rangeRuleBody(const MRVTimeCondOrderRule &rule, bool withId)
{
    QJsonObject o = timeRuleBody(rule, withId);
    o.insert(QStringLiteral("productId"), rule.productId);
    o.insert(QStringLiteral("tradeordertype"), rule.tradeordertype);
    o.insert(QStringLiteral("tradehedgetype"), rule.tradehedgetype);
    o.insert(QStringLiteral("customno"), rule.customno);
    o.insert(QStringLiteral("istimerangeorder"), rule.istimerangeorder);
    return o;
}

MRVTimeCondOrderRule readRangeRule(const QJsonObject &o)
{
    // The plain keys come first and the range part after them, so the range part has the last word
    // on its five fields. Serves both the range list and the reply to the range update.
    MRVTimeCondOrderRule r = readTimeRule(o);
    readRangePart(o, r);
    return r;
}

MRVTimeCondOrderRule readAddedRangeRule(const QJsonObject &o)
{
    // This reply spells three range keys in camel case and leaves the conditions out.
    MRVTimeCondOrderRule r;
    // What the reply leaves out, such as the time and the trigger price, stays at its default
    // here; a caller that needs it has to take it from the rule it sent.
    readRangeOrderKeys(o, r);
    r.productId = R::readText(o, QStringLiteral("productId"));
    // JSON keys are case-sensitive: looking for "tradeordertype" in this reply would find nothing.
    r.tradeordertype = R::readInt(o, QStringLiteral("tradeOrderType"));
    r.tradehedgetype = R::readInt(o, QStringLiteral("tradeHedgeType"));
    r.customno = R::readInt(o, QStringLiteral("customno"));
    r.istimerangeorder = R::readInt(o, QStringLiteral("isTimeRangeOrder"));
    return r;
}

// Adds the trigger state and the trading day to the shared keys, then reads the range part in
// lower case, unlike the reply to the add. The trigger conditions stay at their defaults.
MRVTimeCondOrderRule readLastRangeRule(const QJsonObject &o)
{
    MRVTimeCondOrderRule r;
    readRangeOrderKeys(o, r);
    r.triggerState = R::readInt(o, QStringLiteral("triggerState"));
    r.tradingDate = R::readText(o, QStringLiteral("tradingDate"));
    r.yesterdayOrToday = R::readInt(o, QStringLiteral("yesterdayOrToday"));
    readRangePart(o, r);
    return r;
}

MRVHttpProduct readProduct(const QJsonObject &o)
{
    MRVHttpProduct p;
    p.id = R::readInt64(o, QStringLiteral("id"));
    p.productSymbol = R::readText(o, QStringLiteral("productSymbol"));
    p.productName = R::readText(o, QStringLiteral("productName"));
    // Read as a flag, unlike the other product fields, which are text or numbers.
    p.productType = R::readBool(o, QStringLiteral("productType"));
    p.exchange = R::readText(o, QStringLiteral("exchange"));
    p.priceTick = R::readDouble(o, QStringLiteral("priceTick"));
    p.tradeTime1 = R::readText(o, QStringLiteral("tradeTime1"));
    p.tradeTime2 = R::readText(o, QStringLiteral("tradeTime2"));
    p.tradeTime3 = R::readText(o, QStringLiteral("tradeTime3"));
    p.tradeTime4 = R::readText(o, QStringLiteral("tradeTime4"));
    p.tradeTime5 = R::readText(o, QStringLiteral("tradeTime5"));
    p.parity = R::readInt(o, QStringLiteral("parity"));
    return p;
}

MRVHttpTimeCondOrderRuleListResult getTimeCondOrderRule(const QString &userId, const QString &token)
{
    return listOfUser(QStringLiteral("timecondorderrule/getTimeCondOrderRule"), userId, token, readTimeRule);
}

// The plain "last" list uses the same reader as the normal list; only the range variant needs a
// reader of its own.
MRVHttpTimeCondOrderRuleListResult getLastTimeCondOrderRule(const QString &userId, const QString &token)
{
    return listOfUser(QStringLiteral("timecondorderrule/getLastTimeCondOrderRule"), userId, token, readTimeRule);
}

MRVHttpTimeCondOrderRuleResult addTimeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("POST"), QStringLiteral("timecondorderrule/add"), token);
    c.json = timeRuleBody(rule, false);
    // When the reply has no data object, recordCall leaves a default rule in the result, and
    // storedRule then reports the call as failed. So a caller that sees success can rely on an id
    // above 0.
    return storedRule(Frame::recordCall<MRVHttpTimeCondOrderRuleResult>(c, readTimeRule));
}

MRVHttpTimeCondOrderRuleResult updateTimeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("PUT"), QStringLiteral("timecondorderrule/update"), token);
    c.json = timeRuleBody(rule, true);
    // The reply must repeat the id here too: a code 0 without it is reported as a failure,
    // although the server may have stored the change.
    return storedRule(Frame::recordCall<MRVHttpTimeCondOrderRuleResult>(c, readTimeRule));
}

// Only rule.id is used, giving for example "timecondorderrule/delete/12". The reply carries no
// rule to check, so storedRule is not involved.
MRVHttpResult deleteTimeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("DELETE"), QStringLiteral("timecondorderrule/delete"), token);
    c.segments << QString::number(rule.id);
    return MRVHttpRestFrame::send(c).head;
}

MRVHttpTimeCondOrderRuleResult addRangeOrder(const MRVTimeCondOrderRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("POST"), QStringLiteral("timecondorderrule/addRangeOrder"), token);
    c.json = rangeRuleBody(rule, false);
    // The request goes out with lower-case range keys while the reply comes back partly in camel
    // case, which is why body and reader are not mirror images here.
    return storedRule(Frame::recordCall<MRVHttpTimeCondOrderRuleResult>(c, readAddedRangeRule));
}

// Range rules have their own delete path, so an id from the range lists belongs here and not in
// deleteTimeCondOrderRule.
MRVHttpResult deleteTimeRangeCondOrderRule(qint64 id, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("DELETE"), QStringLiteral("timecondorderrule/deleteTimeRangeCondOrderRule"), token);
    c.segments << QString::number(id);
    return MRVHttpRestFrame::send(c).head;
}

MRVHttpTimeCondOrderRuleResult updateTimeRangeCondOrderRule(const MRVTimeCondOrderRule &rule, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("PUT"), QStringLiteral("timecondorderrule/updateTimeRangeCondOrderRule"), token);
    c.json = rangeRuleBody(rule, true);
    // This reply is read in full, conditions included, so the returned rule can replace the
    // caller's copy, which the result of addRangeOrder cannot.
    return storedRule(Frame::recordCall<MRVHttpTimeCondOrderRuleResult>(c, readRangeRule));
}

MRVHttpTimeCondOrderRuleListResult getTimeRangeCondOrderRule(const QString &userId, const QString &token)
{
    return listOfUser(QStringLiteral("timecondorderrule/getTimeRangeCondOrderRule"), userId, token, readRangeRule);
}

MRVHttpTimeCondOrderRuleListResult getLastTimeRangeCondOrderRule(const QString &userId, const QString &token)
{
    return listOfUser(QStringLiteral("timecondorderrule/getLastTimeRangeCondOrderRule"), userId, token,
                    readLastRangeRule);
}

MRVHttpProductResult getProduct(const QString &userId, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("product/getProduct"), token);
    c.segments << userId;
    // A failed call gives an empty list as well; the head tells it apart from a user without
    // products.
    return Frame::listCall<MRVHttpProductResult>(c, readProduct);
}

// Reports only whether the call succeeded; the data and the message are dropped. To tell a refusal
// from a missing reply, ask lastSendReplied on the same thread before the next send. A refused
// token is still reported by the frame.
bool getProductTimeRange(const QString &segment, const QString &token)
{
    Frame::Call c = Frame::withToken(QStringLiteral("GET"), QStringLiteral("product/getProductTimeRange"), token);
    c.segments << segment;
    return MRVHttpRestFrame::send(c).isSuccess();
}

} // namespace MRVHttpTimeCondOrder
