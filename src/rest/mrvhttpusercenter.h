#pragma once

#include "model/mrvtimecondorderrule.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttpadvertisement.h"
#include "model/mrvhttpcustombroker.h"
#include "model/mrvhttploginmenu.h"
#include "model/mrvhttpmaster.h"
#include "model/mrvhttpratio.h"
#include "model/mrvhttprelayserver.h"
#include "model/mrvhttpuser.h"
#include "util/mrvhttpresult.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class QObject;

// Result records of the user-centre calls: the head, then the data the reply filled.
class MRVHttpMasterResult : public MRVHttpResult
{
public:
    QList<MRVHttpMaster> data;
};

class MRVHttpTradingStatusResult : public MRVHttpResult
{
public:
    QMap<QString, QString> data;
};

class MRVHttpAdvertisementResult : public MRVHttpResult
{
public:
    QList<MRVHttpAdvertisement> data;
};

class MRVHttpLoginMenuResult : public MRVHttpResult
{
public:
    QList<MRVHttpLoginMenu> data;
};

class MRVHttpRegistResult : public MRVHttpResult
{
public:
    QString userName;
};

class MRVHttpLoginResult : public MRVHttpResult
{
public:
    qint64 userID = 0;
    QString refreshToken;
    QString userName;
    QString token; // the reply header "Authorization", exact case
    int maxAccount = 0;
};

class MRVHttpRefreshResult : public MRVHttpResult
{
public:
    QString refreshToken;
    QString userName;
    QString token; // the reply header "Authorization", exact case
};

class MRVHttpUserResult : public MRVHttpResult
{
public:
    MRVHttpUser data;
};

class MRVHttpAccountListResult : public MRVHttpResult
{
public:
    QList<MRVHttpAccount> data;
};

class MRVHttpAccountResult : public MRVHttpResult
{
public:
    MRVHttpAccount data;
};

class MRVHttpCustomBrokerListResult : public MRVHttpResult
{
public:
    QList<MRVHttpCustomBroker> data;
};

class MRVHttpCustomBrokerResult : public MRVHttpResult
{
public:
    MRVHttpCustomBroker data;
};

class MRVHttpRelayServerResult : public MRVHttpResult
{
public:
    QList<MRVHttpRelayServer> data;
};

class MRVHttpRatioResult : public MRVHttpResult
{
public:
    QList<MRVHttpRatio> data;
};

class MRVHttpRatioAddResult : public MRVHttpResult
{
public:
    int updatedCount = -1; // -1: the reply's counts were not read
    int insertedCount = -1;
    int updateFailedCount = -1;
    int insertFailedCount = -1;

    // "uc:%1 ucf:%2 ac:%3 acf:%4": updated, update-failed, inserted, insert-failed.
    QString toString() const
    {
        return QStringLiteral("uc:%1 ucf:%2 ac:%3 acf:%4")
            .arg(updatedCount)
            .arg(updateFailedCount)
            .arg(insertedCount)
            .arg(insertFailedCount);
    }
};

class MRVHttpMobileAccountResult : public MRVHttpResult
{
public:
    QString qhAccount;
    QString qhPassword;
};

// The user centre's calls for start-up, users, accounts, custom brokers, relay servers and ratios.
// Each runs synchronously on the calling thread, never throws, shows or logs, and reports every
// outcome in its result. Passwords and tokens never travel in an address: they go in a form body or
// in the Authorization header.
namespace MRVHttpUserCenter {

// Start-up, sent without token and headers. type2 is sent only when it is 0 or more.
MRVHttpMasterResult getMaster(int type1, int type2);
MRVHttpTradingStatusResult getTradingStatus();
MRVHttpAdvertisementResult getAdvertisement();
// On the login-menu service: settings "loginMenu/host" (loopback) and "loginMenu/port" (10086).
MRVHttpLoginMenuResult getLoginMenuInfo();
// The same two without waiting (the login dialog's banner): done runs once the reply or the time-out
// is in, never after context is gone.
void getAdvertisementLater(QObject *context, std::function<void(const MRVHttpAdvertisementResult &)> done);
void getLoginMenuInfoLater(QObject *context, std::function<void(const MRVHttpLoginMenuResult &)> done);

// User administration; none sends the login token except refresh and update.
MRVHttpRegistResult adminRegist(const QString &userName, const QString &password, int maxAccount);
MRVHttpLoginResult adminLogin(const QString &userName, const QString &password);
MRVHttpRefreshResult adminRefresh(const QString &userName, const QString &token, const QString &refreshToken);
MRVHttpUserResult adminGet(const QString &userName);
// Changes a user's own record; the user centre refuses it without that user's valid token.
MRVHttpResult adminUpdate(const MRVHttpUser &user, const QString &token);

// Accounts.
MRVHttpAccountListResult getAccount(const QString &userId, const QString &token);
MRVHttpAccountResult addAccount(const MRVHttpAccount &account, const QString &token);
MRVHttpResult updateAccount(const MRVHttpAccount &account, const QString &token);
// Returns the deleted account's time-conditional rules.
MRVHttpTimeCondOrderRuleListResult deleteAccount(qint64 accountId, const QString &token);
MRVHttpResult deleteAccountPlain(qint64 accountId, const QString &token);

// Custom brokers.
MRVHttpCustomBrokerListResult getCustomBroker(const QString &userId, const QString &token);
MRVHttpCustomBrokerResult addCustomBroker(const MRVHttpCustomBroker &broker, const QString &token);
MRVHttpResult updateCustomBroker(const MRVHttpCustomBroker &broker, const QString &token);
MRVHttpResult deleteCustomBroker(qint64 brokerId, const QString &token);

// Relay servers.
MRVHttpRelayServerResult getRelayServer(const QString &userId, const QString &token);

// Ratios.
MRVHttpRatioResult getRatio(const QString &userId, const QString &token);
MRVHttpRatioAddResult addRatio(const QString &token, const QList<MRVHttpRatio> &ratios);
// On the firm's account look-up service (settings "mobileAccount/host", "mobileAccount/port"); success
// is code 1 here.
MRVHttpMobileAccountResult getMobileAccount(const QString &mobile, const QString &password);

// How a reply object becomes a record (every key through its value reader).
MRVHttpMaster readMaster(const QJsonObject &o);
MRVHttpAdvertisement readAdvertisement(const QJsonObject &o);
MRVHttpLoginMenu readLoginMenu(const QJsonObject &o);
MRVHttpUser readUser(const QJsonObject &o);
MRVHttpAccount readAccount(const QJsonObject &o);
MRVHttpCustomBroker readCustomBroker(const QJsonObject &o);
MRVHttpRelayServer readRelayServer(const QJsonObject &o);
MRVHttpRatio readRatio(const QJsonObject &o);
// A rule of a deleted account: the rule's reading without timeOrOpen, qianOrHou and seconds.
MRVTimeCondOrderRule readDeletedAccountRule(const QJsonObject &o);

} // namespace MRVHttpUserCenter
