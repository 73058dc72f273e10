#pragma once

#include "rest/mrvhttpusercenter.h"
#include "rest/mrvhttpusercenterinstrument.h"

#include <QObject>
#include <QString>

#include <functional>

// The user centre's side of the login dialog: the banner or menu it shows, the admission of the
// typed user (looked up, registered when new, logged in) and the user's lists read after it. The
// dialog shows what each step tells; no window speaks to the user centre itself. GUI thread.
class MRVUserLoginService
{
public:
    // The login menu, or the banner where there is none; done runs once the answer is in, never
    // after context is gone. Nothing waits.
    static void readMenuLater(QObject *context, std::function<void(const MRVHttpLoginMenuResult &)> done);
    static void readBannerLater(QObject *context, std::function<void(const MRVHttpAdvertisementResult &)> done);

    enum Step {
        Admitted,      // the login answered (login tells how)
        Unreachable,   // the look-up got no HTTP answer
        NotRegistered, // a new user whom the user centre would not register
        Barred,        // the user is barred from logging in
        Refused,       // the look-up answered another code (code)
    };
    struct Admission
    {
        Step step = Unreachable;
        int code = 0;
        MRVHttpLoginResult login;
    };
    // The typed credentials are checked by the login itself: an existing user is never rewritten
    // with them, so knowing a user's name does not give its accounts.
    static Admission admit(const QString &name, const QString &password);

    // The user's lists right after the login: those the login files itself are returned; the risk,
    // time-rule and account-group caches load themselves.
    struct UserData
    {
        MRVHttpAccountListResult accounts;
        MRVHttpRatioResult ratios;
        MRVHttpCustomBrokerListResult brokers;
        MRVHttpUserInstrumentResult favourites;
        MRVHttpRelayServerResult relays;
    };
    static UserData readUserData(const QString &userId, const QString &token);
    // The ratios again, after a read of them failed.
    static MRVHttpRatioResult readRatios(const QString &userId, const QString &token);

    // The registration dialog's new user, who may keep maxAccount accounts.
    static MRVHttpRegistResult registerUser(const QString &name, const QString &password, int maxAccount);

    // The number of accounts a user registered at login may keep.
    static constexpr int maxAccountOfNewUser = 10;
};
