// User-centre calls against the simulated user centre: one REST round trip beside bare
// QNetworkAccessManager GETs of the same reply, and the login step's calls in a row beside the same
// calls alone, with the longest gap of a probe timer on the calling thread while they run.
#include "filelog.h"
#include "guiapplication.h"
#include "benchuser.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttpusercenter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
constexpr int benchAccounts = 50;

struct UserCentre
{
    sim::UserCentreServer server;
    QString userName = QStringLiteral("bench");
    QString password = QStringLiteral("bench-pass");
    QString token;
    QString userId;
    bool ok = false; // the user and its accounts are stored
};

UserCentre &userCentre()
{
    static std::unique_ptr<UserCentre> uc = [] {
        benchApplication();
        auto u = std::make_unique<UserCentre>();
        u->server.start();
        MRVHttpRestFrame::setBaseUrl(u->server.baseUrl());
        if (!registerBenchUser(u->server, u->userName, u->password, benchAccounts))
            return u;
        const MRVHttpLoginResult login = MRVHttpUserCenter::adminLogin(u->userName, u->password);
        u->token = login.token;
        u->userId = QString::number(login.userID);
        addBenchCloudAccounts(login, QStringLiteral("8100"), benchAccounts);
        u->ok = MRVHttpUserCenter::getAccount(u->userId, u->token).data.size() == benchAccounts;
        return u;
    }();
    // Other benchmarks point the REST client at user centres of their own: this one's calls go here.
    MRVHttpRestFrame::setBaseUrl(uc->server.baseUrl());
    return *uc;
}

// One GET with a manager of its own or a shared one, waited for in a local loop as the client does.
void bareGet(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
    reply->deleteLater();
}

QUrl masterUrl()
{
    return QUrl(userCentre().server.baseUrl() + QStringLiteral("master/getMaster?type1=100"));
}
} // namespace

static void BM_UserCentre_BareGetNewManager(benchmark::State &state)
{
    const FileLogPaused quiet; // the REST client's lines are not what is measured
    const QUrl url = masterUrl();
    for (auto _ : state) {
        QNetworkAccessManager manager;
        bareGet(manager, url);
    }
}
BENCHMARK(BM_UserCentre_BareGetNewManager)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_UserCentre_BareGetSharedManager(benchmark::State &state)
{
    const FileLogPaused quiet;
    const QUrl url = masterUrl();
    QNetworkAccessManager manager;
    for (auto _ : state)
        bareGet(manager, url);
}
BENCHMARK(BM_UserCentre_BareGetSharedManager)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_UserCentre_RestCall(benchmark::State &state)
{
    const FileLogPaused quiet;
    userCentre();
    for (auto _ : state) {
        const MRVHttpMasterResult r = MRVHttpUserCenter::getMaster(100, -1);
        if (!r.isSuccess())
            state.SkipWithError("getMaster failed");
        benchmark::DoNotOptimize(r.data.size());
    }
}
BENCHMARK(BM_UserCentre_RestCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arg 0: login, 1: account list of 50, 2: custom brokers, 3: the three in a row.
static void BM_UserCentre_LoginStep(benchmark::State &state)
{
    const FileLogPaused quiet;
    UserCentre &uc = userCentre();
    if (!uc.ok) {
        state.SkipWithError("the bench user or its accounts were not stored");
        return;
    }
    const int which = int(state.range(0));
    // A login replaces the user's earlier token: start from a live one.
    QString token = MRVHttpUserCenter::adminLogin(uc.userName, uc.password).token;
    // A probe timer on the calling thread: its longest gap shows whether the waits keep the thread
    // serving its events.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    clock.start();
    probe.start();
    for (auto _ : state) {
        if (which == 0 || which == 3)
            token = MRVHttpUserCenter::adminLogin(uc.userName, uc.password).token;
        if (which == 1 || which == 3) {
            const MRVHttpAccountListResult accounts = MRVHttpUserCenter::getAccount(uc.userId, token);
            if (accounts.data.size() < benchAccounts)
                state.SkipWithError("account list short");
        }
        if (which == 2 || which == 3)
            benchmark::DoNotOptimize(MRVHttpUserCenter::getCustomBroker(uc.userId, token).data.size());
    }
    probe.stop();
    state.counters["probeGapMs"] = double(longestGap);
}
BENCHMARK(BM_UserCentre_LoginStep)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();
