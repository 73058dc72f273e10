/*
 * Turns user-centre operations such as login, account upkeep and ratio storage into HTTP calls,
 * and their replies into typed results. A function fills a Frame::Call with method, path and body,
 * sends it through MRVHttpRestFrame, and returns a result whose head tells the outcome and whose
 * data, if it has any, comes from the reply. Nothing is kept between calls: tokens, ids and
 * records arrive as arguments, and only the hosts and ports of two separate services come from
 * settings. Login has to precede the calls built with Frame::withToken, because its result carries
 * the token they take.
 */
#include "rest/mrvhttpusercenter.h"

#include "platform/settingsstore.h"
#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpvaluereader.h"
#include "util/mrvstringutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtMath>
#include <easylogging++.h>

#include <cmath>

namespace MRVHttpUserCenter {

namespace {
using Frame = MRVHttpRestFrame;
using R = MRVHttpValueReader;

// These are namespace-scope objects, constructed when the program's statics are initialised. A
// call made from another file's static initialiser could therefore run before they exist.
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kDelete = QStringLiteral("DELETE");

// Shared start for requests that carry neither the login token nor the extra headers. Both flags
// have to be cleared, as they are separate switches; getTradingStatus and adminLogin, for
// instance, clear the token flag alone.
Frame::Call withoutHeaders(const QString &method, const QString &path)
{
    Frame::Call call(method, path);
    call.sendToken = false;
    call.sendHeaders = false;
    return call;
}

// For calls where the caller needs the outcome and no record. Whatever data the reply holds is
// dropped here, so a caller that wants it must go through listCall or recordCall instead.
MRVHttpResult headCall(const Frame::Call &call)
{
    return Frame::send(call).head;
}

// Reads the settings on each call, so a changed host or port takes effect with the next request.
// The result ends in a slash because the call paths, such as "index.php", start without one. A
// port setting that is not a number becomes 0 through toInt.
QString serviceBase(const char *hostKey, const char *portKey)
{
    const QString host = SettingsStore::value(QLatin1String(hostKey)).toString();
    const int port = SettingsStore::value(QLatin1String(portKey)).toInt();
    return QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

// Holds the keys that adding and updating an account have in common. The keys id and valid are
// left out on purpose of the callers: addAccount sends a fixed valid and no id, updateAccount
// sends both from the record. clientType goes out as 0 whatever the record says. The ids are sent
// as double, which is exact for whole numbers up to 2^53 (9007199254740992).
QJsonObject accountBody(const MRVHttpAccount &a)
{
    return QJsonObject{
        {QStringLiteral("userId"), double(a.userId)},
        {QStringLiteral("customBrokerId"), double(a.customBrokerId)},
        {QStringLiteral("relayServerId"), double(a.relayServerId)},
        {QStringLiteral("accountName"), a.accountName},
        {QStringLiteral("accountPassword"), a.accountPassword},
        {QStringLiteral("brokerid"), a.brokerid},
        {QStringLiteral("appid"), a.appid},
        {QStringLiteral("authcode"), a.authcode},
        {QStringLiteral("productinfo"), a.productinfo},
        {QStringLiteral("memo"), a.memo},
        {QStringLiteral("localRemoteType"), int(a.localRemoteType)},
        {QStringLiteral("clientType"), 0},
    };
}

// Common body of the add and update calls. Unlike accountBody it sends the record's own valid, so
// a caller adding a broker must set that field itself. The key is "brokerId" here but "brokerid"
// for accounts; JSON keys are case-sensitive, so the two spellings must not be unified.
QJsonObject customBrokerBody(const MRVHttpCustomBroker &b)
{
    return QJsonObject{
        {QStringLiteral("userId"), double(b.userId)},
        {QStringLiteral("serverName"), b.serverName},
        {QStringLiteral("brokerId"), b.brokerId},
        {QStringLiteral("serverType"), b.serverType},
        {QStringLiteral("tradeAddress"), b.tradeAddress},
        {QStringLiteral("valid"), b.valid},
    };
}
} // namespace

// Like the other readers, it works on one reply object and touches no shared state, so it can be
// handed to Frame as a plain function. The key texts are the contract with the server: a field can
// be renamed in the record, but its key here cannot follow.
MRVHttpMaster readMaster(const QJsonObject &o)
{
    MRVHttpMaster m;
    m.id = R::readInt64(o, QStringLiteral("id"));
    m.type1 = R::readInt(o, QStringLiteral("type1"));
    m.type2 = R::readInt(o, QStringLiteral("type2"));
    m.sort = R::readInt(o, QStringLiteral("sort"));
    m.value1 = R::readText(o, QStringLiteral("value1"));
    m.value2 = R::readText(o, QStringLiteral("value2"));
    m.value3 = R::readText(o, QStringLiteral("value3"));
    m.value4 = R::readText(o, QStringLiteral("value4"));
    m.value5 = R::readText(o, QStringLiteral("value5"));
    m.comment = R::readText(o, QStringLiteral("comment"));
    return m;
}

MRVHttpAdvertisement readAdvertisement(const QJsonObject &o)
{
    MRVHttpAdvertisement a;
    a.id = R::readInt64(o, QStringLiteral("id"));
    a.title = R::readText(o, QStringLiteral("title"));
    a.imageUrl = R::readText(o, QStringLiteral("imageUrl"));
    a.linkUrl = R::readText(o, QStringLiteral("linkUrl"));
    a.sort = R::readInt(o, QStringLiteral("sort"));
    a.valid = R::readInt(o, QStringLiteral("valid"));
    return a;
}

// Used for both the waiting and the later form of the menu call, so a change to a key here reaches
// both.
MRVHttpLoginMenu readLoginMenu(const QJsonObject &o)
{
    MRVHttpLoginMenu m;
    m.id = R::readInt64(o, QStringLiteral("id"));
    m.segment = R::readText(o, QStringLiteral("segment"));
    m.iconUrl = R::readText(o, QStringLiteral("iconUrl"));
    m.linkUrl = R::readText(o, QStringLiteral("linkUrl"));
    m.sort = R::readInt(o, QStringLiteral("sort"));
    m.valid = R::readInt(o, QStringLiteral("valid"));
    return m;
}

// maxAccount is read here but is not among the keys adminUpdate sends, so changing it in the
// record and updating does not transmit it.
MRVHttpUser readUser(const QJsonObject &o)
{
    MRVHttpUser u;
    u.id = R::readInt64(o, QStringLiteral("id"));
    u.userName = R::readText(o, QStringLiteral("userName"));
    u.userPassword = R::readText(o, QStringLiteral("userPassword"));
    u.forbidden = int(R::readWhole(o, QStringLiteral("forbidden")));
    u.registTime = R::readText(o, QStringLiteral("registTime"));
    u.valid = int(R::readWhole(o, QStringLiteral("valid")));
    u.maxAccount = R::readInt(o, QStringLiteral("maxAccount"));
    return u;
}

// localRemoteType is cut to its low byte and then taken as signed: 1 stays 1, 257 (0x101) becomes
// 1, and 255 becomes -1. The memo is stored in the form visibleName returns, so a record read here
// and passed to updateAccount sends that form back and not the raw text.
MRVHttpAccount readAccount(const QJsonObject &o)
{
    MRVHttpAccount a;
    a.id = R::readInt64(o, QStringLiteral("id"));
    a.userId = R::readInt64(o, QStringLiteral("userId"));
    a.clientType = R::readInt(o, QStringLiteral("clientType"));
    a.customBrokerId = R::readInt64(o, QStringLiteral("customBrokerId"));
    a.accountName = R::readText(o, QStringLiteral("accountName"));
    a.accountPassword = R::readText(o, QStringLiteral("accountPassword"));
    a.brokerid = R::readText(o, QStringLiteral("brokerid"));
    a.appid = R::readText(o, QStringLiteral("appid"));
    a.authcode = R::readText(o, QStringLiteral("authcode"));
    a.productinfo = R::readText(o, QStringLiteral("productinfo"));
    // The note is shown in one table cell: drawn as sent, no mark turns "2408" into "8042".
    a.memo = MRVStringUtil::visibleName(R::readText(o, QStringLiteral("memo")));
    a.relayServerId = R::readInt64(o, QStringLiteral("relayServerId"));
    // The 8-bit road keeps the low byte of a whole number.
    a.localRemoteType = qint8(quint8(R::readWhole(o, QStringLiteral("localRemoteType")) & 0xff));
    a.valid = R::readInt(o, QStringLiteral("valid"));
    return a;
}

// serverType is text for a custom broker, while readRelayServer reads a key of the same name as a
// number. The two must keep their different readers.
MRVHttpCustomBroker readCustomBroker(const QJsonObject &o)
{
    MRVHttpCustomBroker b;
    b.id = R::readInt64(o, QStringLiteral("id"));
    b.userId = R::readInt64(o, QStringLiteral("userId"));
    b.serverName = R::readText(o, QStringLiteral("serverName"));
    b.brokerId = R::readText(o, QStringLiteral("brokerId"));
    b.serverType = R::readText(o, QStringLiteral("serverType"));
    b.tradeAddress = R::readText(o, QStringLiteral("tradeAddress"));
    b.valid = R::readInt(o, QStringLiteral("valid"));
    return b;
}

// Relay servers are only read in this namespace; an account refers to one through its
// relayServerId.
MRVHttpRelayServer readRelayServer(const QJsonObject &o)
{
    MRVHttpRelayServer s;
    s.id = R::readInt64(o, QStringLiteral("id"));
    s.userId = R::readInt64(o, QStringLiteral("userId"));
    s.serverType = R::readInt(o, QStringLiteral("serverType"));
    s.serverName = R::readText(o, QStringLiteral("serverName"));
    s.serverAddress = R::readText(o, QStringLiteral("serverAddress"));
    return s;
}

// Keeps the record even when its ratio is unusable, so the caller can still see which account it
// belongs to. As examples, 100 gives 100, while 12.5, 10001 and the text "100" all give 0 and an
// error line in the log.
MRVHttpRatio readRatio(const QJsonObject &o)
{
    MRVHttpRatio r;
    r.id = R::readInt64(o, QStringLiteral("id"));
    r.userId = R::readInt64(o, QStringLiteral("userId"));
    r.accountId = R::readInt64(o, QStringLiteral("accountId"));
    // Only a whole number of percent in 1-10000 is a ratio: a fraction, a text, 0, a negative or a
    // huge one would be used other than the account table can show it. Such a value reads as 0,
    // which the account's data takes as a failed read.
    const QJsonValue v = o.value(QStringLiteral("ratio"));
    // A value that is not a JSON number, or a missing key, becomes NaN. NaN compares unequal to
    // everything, itself included, so the test below fails for it without a branch of its own.
    const double d = v.isDouble() ? v.toDouble() : qQNaN();
    // The range is checked before the cast, so qint32(d) is exact and cannot overflow. The floor
    // comparison rejects fractions: 12.5 is compared with 12 and fails.
    if (d == std::floor(d) && d >= 1 && d <= 10000) {
        r.ratio = qint32(d);
    } else {
        r.ratio = 0;
        // accountId was read above, so the message can name the account. The value is wrapped in
        // an array because QJsonDocument writes only arrays and objects; 12.5 is therefore logged
        // as [12.5].
        LOG(ERROR) << QStringLiteral("账户%1保存的倍率无效: %2")
                          .arg(r.accountId)
                          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)));
    }
    return r;
}

// Reads the whole rule first and then puts three fields back to the values of a
// default-constructed rule. Whatever the reply says for them is lost, so callers must not take
// these three as the deleted rule's real settings.
MRVTimeCondOrderRule readDeletedAccountRule(const QJsonObject &o)
{
    MRVTimeCondOrderRule rule = MRVTimeCondOrderRule::fromJson(o);
    const MRVTimeCondOrderRule fresh;
    rule.timeOrOpen = fresh.timeOrOpen;
    rule.qianOrHou = fresh.qianOrHou;
    rule.seconds = fresh.seconds;
    return rule;
}

// A negative type2 means no filter on it: getMaster(3, -1) sends type1=3 alone, while getMaster(3,
// 0) sends type1=3 and type2=0. Zero is thus a real value and cannot stand for "not given".
MRVHttpMasterResult getMaster(int type1, int type2)
{
    Frame::Call call = withoutHeaders(kGet, QStringLiteral("master/getMaster"));
    call.query.append({QStringLiteral("type1"), QString::number(type1)});
    if (type2 >= 0)
        call.query.append({QStringLiteral("type2"), QString::number(type2)});
    return Frame::listCall<MRVHttpMasterResult>(call, readMaster);
}

// The keys of the reply are not fixed, so there is no record reader; each key and its value,
// turned into text, goes into the map as it comes.
MRVHttpTradingStatusResult getTradingStatus()
{
    Frame::Call call(kGet, QStringLiteral("serverstatus/getTradingStatus"));
    call.sendToken = false;
    const Frame::Reply reply = Frame::send(call);
    MRVHttpTradingStatusResult result = Frame::resultOf<MRVHttpTradingStatusResult>(reply);
    // If data is not an object the map stays empty and the head is left as resultOf made it. An
    // empty map alone therefore does not tell a failure from a reply without entries.
    if (reply.data.isObject()) {
        const QJsonObject o = reply.data.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            result.data.insert(it.key(), R::readString(it.value()));
    }
    return result;
}

namespace {

// Built in one place so that the waiting and the later call send the same request.
Frame::Call advertisementCall()
{
    return withoutHeaders(kGet, QStringLiteral("advertisement/getAdvertisement"));
}

// Goes to the login-menu service, not the user centre, by setting baseUrl. The settings are read
// while the call is built, so a later call uses the host and port valid when it was started.
Frame::Call loginMenuCall()
{
    Frame::Call call = withoutHeaders(kGet, QStringLiteral("futures-trade/loginmenuinfo/menuinfo"));
    call.baseUrl = serviceBase("loginMenu/host", "loginMenu/port");
    call.query.append({QStringLiteral("segment"), QStringLiteral("TolvaneFuturesRurezar")});
    return call;
}

} // namespace

MRVHttpAdvertisementResult getAdvertisement()
{
    return Frame::listCall<MRVHttpAdvertisementResult>(advertisementCall(), readAdvertisement);
}

MRVHttpLoginMenuResult getLoginMenuInfo()
{
    return Frame::listCall<MRVHttpLoginMenuResult>(loginMenuCall(), readLoginMenu);
}

// done runs after this function has returned, so it must hold its own copies of what it needs and
// not references to the caller's locals. context must live as long as the answer is wanted.
void getAdvertisementLater(QObject *context, std::function<void(const MRVHttpAdvertisementResult &)> done)
{
    Frame::listCallLater<MRVHttpAdvertisementResult>(advertisementCall(), readAdvertisement, context, std::move(done));
}

// The same rules for context and done apply as for getAdvertisementLater.
void getLoginMenuInfoLater(QObject *context, std::function<void(const MRVHttpLoginMenuResult &)> done)
{
    Frame::listCallLater<MRVHttpLoginMenuResult>(loginMenuCall(), readLoginMenu, context, std::move(done));
}

// The credentials travel as form fields, and maxAccount as decimal text because a form carries
// only strings. userName in the result stays empty unless the reply's data is an object.
MRVHttpRegistResult adminRegist(const QString &userName, const QString &password, int maxAccount)
{
    Frame::Call call(kPost, QStringLiteral("admin/regist"));
    call.sendToken = false;
    call.form = {{QStringLiteral("username"), userName},
                 {QStringLiteral("password"), password},
                 {QStringLiteral("maxAccount"), QString::number(maxAccount)}};
    const Frame::Reply reply = Frame::send(call);
    MRVHttpRegistResult result = Frame::resultOf<MRVHttpRegistResult>(reply);
    if (reply.data.isObject())
        result.userName = R::readString(reply.data.toObject(), QStringLiteral("userName"));
    return result;
}

// The result is gathered from two places: the token from the reply headers, the rest from the data
// object.
MRVHttpLoginResult adminLogin(const QString &userName, const QString &password)
{
    Frame::Call call(kPost, QStringLiteral("admin/login"));
    call.sendToken = false;
    call.form = {{QStringLiteral("username"), userName}, {QStringLiteral("password"), password}};
    const Frame::Reply reply = Frame::send(call);
    MRVHttpLoginResult result = Frame::resultOf<MRVHttpLoginResult>(reply);
    // Taken whatever the status and code are, so a caller must check the outcome before it uses
    // the token. If data is not an object, userID and maxAccount below keep their default of 0.
    result.token = reply.headers.value(QStringLiteral("Authorization"));
    if (reply.data.isObject()) {
        const QJsonObject o = reply.data.toObject();
        result.refreshToken = R::readString(o, QStringLiteral("refreshToken"));
        result.userName = R::readString(o, QStringLiteral("userName"));
        result.userID = R::readInt64(o, QStringLiteral("userID"));
        result.maxAccount = R::readInt(o, QStringLiteral("maxAccount"));
    }
    return result;
}

// Sends the current token and the refresh token together, the latter in the form body. The new
// pair again comes from two places, header and data, and both halves have to replace the stored
// ones. The result has no userID, so the caller keeps the one from login.
MRVHttpRefreshResult adminRefresh(const QString &userName, const QString &token, const QString &refreshToken)
{
    Frame::Call call = Frame::withToken(kPost, QStringLiteral("admin/refresh"), token);
    call.form = {{QStringLiteral("username"), userName}, {QStringLiteral("refreshToken"), refreshToken}};
    const Frame::Reply reply = Frame::send(call);
    MRVHttpRefreshResult result = Frame::resultOf<MRVHttpRefreshResult>(reply);
    result.token = reply.headers.value(QStringLiteral("Authorization"));
    if (reply.data.isObject()) {
        const QJsonObject o = reply.data.toObject();
        result.refreshToken = R::readString(o, QStringLiteral("refreshToken"));
        result.userName = R::readString(o, QStringLiteral("userName"));
    }
    return result;
}

// Looks the user up by name and without a token, so it can be called before login.
MRVHttpUserResult adminGet(const QString &userName)
{
    Frame::Call call = withoutHeaders(kGet, QStringLiteral("admin/get"));
    call.query.append({QStringLiteral("username"), userName});
    return Frame::recordCall<MRVHttpUserResult>(call, readUser);
}

// Sends the full set of keys below and not just the changed ones. The record should therefore come
// from a fresh read, or fields the caller did not fill go out with their current contents.
MRVHttpResult adminUpdate(const MRVHttpUser &user, const QString &token)
{
    Frame::Call call = Frame::withToken(kPut, QStringLiteral("admin/update"), token);
    call.json = QJsonObject{
        {QStringLiteral("id"), double(user.id)},
        {QStringLiteral("userName"), user.userName},
        {QStringLiteral("userPassword"), user.userPassword},
        {QStringLiteral("forbidden"), user.forbidden},
        {QStringLiteral("registTime"), user.registTime},
        {QStringLiteral("valid"), user.valid},
    };
    return headCall(call);
}

// The user id is text, as handed over by the caller, and goes into segments and not into query as
// type1 does in getMaster.
MRVHttpAccountListResult getAccount(const QString &userId, const QString &token)
{
    Frame::Call call = Frame::withToken(kGet, QStringLiteral("account/getAccount"), token);
    call.segments = QStringList{userId};
    return Frame::listCall<MRVHttpAccountListResult>(call, readAccount);
}

// No id is sent, so the new account's id is known only from the record read out of the reply.
// Callers should go on with result.data and not with the account they passed in.
MRVHttpAccountResult addAccount(const MRVHttpAccount &account, const QString &token)
{
    Frame::Call call = Frame::withToken(kPost, QStringLiteral("account/add"), token);
    QJsonObject body = accountBody(account);
    // A new account is sent as valid, whatever account.valid holds.
    body.insert(QStringLiteral("valid"), 1);
    call.json = body;
    return Frame::recordCall<MRVHttpAccountResult>(call, readAccount);
}

// account.id selects the record to change and must come from an earlier read or add. Only the
// outcome comes back, so the caller's own copy has to be brought up to date separately.
MRVHttpResult updateAccount(const MRVHttpAccount &account, const QString &token)
{
    Frame::Call call = Frame::withToken(kPut, QStringLiteral("account/update"), token);
    QJsonObject body = accountBody(account);
    body.insert(QStringLiteral("id"), double(account.id));
    body.insert(QStringLiteral("valid"), account.valid);
    call.json = body;
    return headCall(call);
}

// Sends the same request as deleteAccountPlain; the two differ only in how the reply is read. Each
// of them deletes, so call one or the other. The returned rules let the caller drop its own copies
// of them.
MRVHttpTimeCondOrderRuleListResult deleteAccount(qint64 accountId, const QString &token)
{
    Frame::Call call = Frame::withToken(kDelete, QStringLiteral("account/delete"), token);
    call.segments = QStringList{QString::number(accountId)};
    return Frame::listCall<MRVHttpTimeCondOrderRuleListResult>(call, readDeletedAccountRule);
}

// For callers that have no use for the deleted account's rules.
MRVHttpResult deleteAccountPlain(qint64 accountId, const QString &token)
{
    Frame::Call call = Frame::withToken(kDelete, QStringLiteral("account/delete"), token);
    call.segments = QStringList{QString::number(accountId)};
    return headCall(call);
}

MRVHttpCustomBrokerListResult getCustomBroker(const QString &userId, const QString &token)
{
    Frame::Call call = Frame::withToken(kGet, QStringLiteral("custombroker/getCustomBroker"), token);
    call.segments = QStringList{userId};
    return Frame::listCall<MRVHttpCustomBrokerListResult>(call, readCustomBroker);
}

// As with addAccount, no id is sent and the reply's record is the one that carries it.
MRVHttpCustomBrokerResult addCustomBroker(const MRVHttpCustomBroker &broker, const QString &token)
{
    Frame::Call call = Frame::withToken(kPost, QStringLiteral("custombroker/add"), token);
    call.json = customBrokerBody(broker);
    return Frame::recordCall<MRVHttpCustomBrokerResult>(call, readCustomBroker);
}

// The id is added here because the shared body leaves it out for the add call.
MRVHttpResult updateCustomBroker(const MRVHttpCustomBroker &broker, const QString &token)
{
    Frame::Call call = Frame::withToken(kPut, QStringLiteral("custombroker/update"), token);
    QJsonObject body = customBrokerBody(broker);
    body.insert(QStringLiteral("id"), double(broker.id));
    call.json = body;
    return headCall(call);
}

MRVHttpResult deleteCustomBroker(qint64 brokerId, const QString &token)
{
    Frame::Call call = Frame::withToken(kDelete, QStringLiteral("custombroker/delete"), token);
    call.segments = QStringList{QString::number(brokerId)};
    return headCall(call);
}

// The reply is a list, since a user may have several relay servers.
MRVHttpRelayServerResult getRelayServer(const QString &userId, const QString &token)
{
    Frame::Call call = Frame::withToken(kGet, QStringLiteral("relayserver/getRelayServer"), token);
    call.segments = QStringList{userId};
    return Frame::listCall<MRVHttpRelayServerResult>(call, readRelayServer);
}

// Sends and reads in two steps, where getAccount uses listCall, because the check below needs the
// raw reply as well as the result.
MRVHttpRatioResult getRatio(const QString &userId, const QString &token)
{
    Frame::Call call = Frame::withToken(kGet, QStringLiteral("ratio/getRatio"), token);
    call.segments = QStringList{userId};
    const Frame::Reply reply = Frame::send(call);
    MRVHttpRatioResult result = Frame::listResult<MRVHttpRatioResult>(reply, readRatio);
    // A success without a list is no read: every account would start at the default ratio.
    if (result.statusCode == 200 && result.code == 0 && !reply.data.isArray()) {
        // Applies only when the call otherwise looks like a success: status 200 and code 0 with
        // null data becomes -1, while a real failure keeps its own code and message. An empty
        // array passes as a success, meaning no ratio is stored.
        result.code = -1;
        result.message = QStringLiteral("未能收到倍率列表");
    }
    return result;
}

// Sends all ratios in one request as a JSON array, where the other bodies here are objects. The
// record's id is not sent, and an empty list still sends an empty array. The ratios go out
// unchecked, so values should already be in the 1-10000 that readRatio accepts.
MRVHttpRatioAddResult addRatio(const QString &token, const QList<MRVHttpRatio> &ratios)
{
    Frame::Call call = Frame::withToken(kPost, QStringLiteral("ratio/add"), token);
    QJsonArray body;
    for (const MRVHttpRatio &r : ratios) {
        body.append(QJsonObject{{QStringLiteral("userId"), double(r.userId)},
                                {QStringLiteral("accountId"), double(r.accountId)},
                                {QStringLiteral("ratio"), r.ratio}});
    }
    call.json = body;
    const Frame::Reply reply = Frame::send(call);
    MRVHttpRatioAddResult result = Frame::resultOf<MRVHttpRatioAddResult>(reply);
    // Without a data object the four counts keep their -1, which sets "not reported" apart from a
    // count of 0. A success code alone does not mean every ratio was stored; the two failed counts
    // tell that.
    if (reply.data.isObject()) {
        const QJsonObject o = reply.data.toObject();
        result.insertedCount = int(R::readWhole(o, QStringLiteral("insertedCount")));
        result.insertFailedCount = int(R::readWhole(o, QStringLiteral("insertFailedCount")));
        result.updatedCount = int(R::readWhole(o, QStringLiteral("updatedCount")));
        result.updateFailedCount = int(R::readWhole(o, QStringLiteral("updateFailedCount")));
    }
    return result;
}

// Its codes differ from the other calls: 1 is success and 0 means a wrong mobile number or
// password. A general test for code 0 must not be applied to this result.
MRVHttpMobileAccountResult getMobileAccount(const QString &mobile, const QString &password)
{
    // The password goes in a form body, never in the address.
    Frame::Call call(kPost, QStringLiteral("index.php"));
    call.baseUrl = serviceBase("mobileAccount/host", "mobileAccount/port");
    call.sendToken = false;
    call.query = {{QStringLiteral("ctl"), QStringLiteral("peizi")},
                  {QStringLiteral("act"), QStringLiteral("qhuser_mobile")},
                  {QStringLiteral("mobile"), mobile}};
    call.form = {{QStringLiteral("pass"), password}};
    const Frame::Reply reply = Frame::send(call);
    MRVHttpMobileAccountResult result = Frame::resultOf<MRVHttpMobileAccountResult>(reply);
    // Reads reply.object and not reply.data, as this service does not put its fields under data.
    // If there is no object, the head stays as resultOf made it.
    if (reply.object.isObject()) {
        const QJsonObject o = reply.object.toObject();
        // This service answers with status and msg in place of code and message.
        const int status = R::readInt(o, QStringLiteral("status"));
        // Set before the status is looked at, so a status other than 0, 1 or 2, such as 3, ends as
        // -1 with an empty message. The account and password are filled only for status 1.
        result.code = -1;
        result.message.clear();
        if (status == 1) {
            result.code = 1;
            result.message = QStringLiteral("成功");
            result.qhAccount = R::readText(o, QStringLiteral("qh_account"));
            result.qhPassword = R::readText(o, QStringLiteral("qh_password"));
        } else if (status == 0) {
            result.code = 0;
            result.message = QStringLiteral("手机号或密码输入错误");
        } else if (status == 2) {
            result.code = 2;
            result.message = QStringLiteral("未开户");
        }
    }
    return result;
}

} // namespace MRVHttpUserCenter
