// The application shell: the log view taking a burst of entries from the log thread while the GUI
// thread keeps turning, and the start-up to a usable main window against the simulated servers
// beside the start-up's own round trips made alone.
#include "filelog.h"
#include "guiapplication.h"
#include "benchuser.h"
#include "spinuntil.h"
#include "custom/mrvadswidget.h"
#include "form/shell/futuresrurezar.h"
#include "form/shell/logtrace.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/mrvstartup.h"
#include "form/shell/userlogindialog.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvpeerlistcap.h"
#include "service/mrvrelayservermanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "platform/settingsstore.h"
#include "quote/mrvquotemanager.h"
#include "sim/brokerlist.h"
#include "sim/quotemarket.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttprisk.h"
#include "rest/mrvhttptimecondorder.h"
#include "rest/mrvhttpusercenter.h"
#include "rest/mrvhttpusercenterinstrument.h"
#include "util/mrvstartupvalues.h"

#include "../tests/manager/simthread.h"

#include "cloudtrading.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "ui_futuresrurezarmain.h"
#include "eventloopprobe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QDir>
#include <QMessageBox>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

void ensureApplication()
{
    benchApplication();
}

constexpr int logBurst = 100000;

// Runs the event loop until done() holds; a zero timer fires once per loop turn, so the longest gap
// between two of its ticks is the longest time the GUI thread did not get back to its loop.
// longestCpu: when given, the GUI thread's CPU time in that longest gap (a loaded machine may leave
// the thread waiting for a core) and, second, the most CPU time of any one gap.
qint64 longestTurnUntil(const std::function<bool()> &done, int *turnsOver16ms,
                        std::pair<qint64, qint64> *longestCpu = nullptr)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = benchcloud::StallProbe::threadCpuNs();
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = benchcloud::StallProbe::threadCpuNs();
        if (now - last > longest && longestCpu)
            longestCpu->first = cpu - lastCpu;
        if (longestCpu)
            longestCpu->second = std::max(longestCpu->second, cpu - lastCpu);
        longest = std::max(longest, now - last);
        *turnsOver16ms += now - last > 16000000 ? 1 : 0;
        last = now;
        lastCpu = cpu;
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

// One burst of entries, added by a worker thread as a busy service would.
void addBurst()
{
    MRVLogManager *logs = MRVLogManager::getInstance();
    const QString text = QStringLiteral("账户 1001 报单被拒绝：资金不足");
    for (int i = 0; i < logBurst; ++i)
        logs->addLog(i % 4, text);
}

void reportTurns(benchmark::State &state, const QVector<qint64> &turns)
{
    QVector<qint64> sorted = turns;
    std::sort(sorted.begin(), sorted.end());
    state.counters["longestTurnMs"] = sorted.isEmpty() ? 0 : sorted.last() / 1e6;
}

// The log view shown in its tab, taking 100 000 entries from the log thread.
void BM_LogView_Burst100k(benchmark::State &state)
{
    ensureApplication();
    QVector<qint64> turns;
    int over = 0;
    for (auto _ : state) {
        LogTrace view;
        view.resize(742, 592);
        view.show();
        const QTableWidget *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
        std::thread producer(addBurst);
        turns << longestTurnUntil([table] { return table->rowCount() >= logBurst; }, &over);
        producer.join();
    }
    reportTurns(state, turns);
    state.counters["turnsOver16ms"] = over;
}
BENCHMARK(BM_LogView_Burst100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same burst delivered to a receiver that only keeps the entries.
void BM_LogView_BaselineKeepOnly100k(benchmark::State &state)
{
    ensureApplication();
    QVector<qint64> turns;
    int over = 0;
    for (auto _ : state) {
        QObject receiver;
        QList<MRVLogManagerData> kept;
        QObject::connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, &receiver,
                         [&kept](MRVLogManagerData d) { kept.append(d); });
        std::thread producer(addBurst);
        turns << longestTurnUntil([&kept] { return kept.size() >= logBurst; }, &over);
        producer.join();
    }
    reportTurns(state, turns);
    state.counters["turnsOver16ms"] = over;
}
BENCHMARK(BM_LogView_BaselineKeepOnly100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the log view's refill benchmark does with the 100 000 entries it keeps.
enum class LogViewAction { ToErrors, ToAll, Clear };

// The log view shown, holding 100 000 entries (every fourth an error, each text its own), changes
// its filter or is cleared: the longest turn of the GUI thread from the click to the complete
// table, with the thread's CPU time in it (longestTurnCpuMs) and the most CPU time of any turn
// (mostTurnCpuMs), worst of the iterations. oneTurn: the whole refill in the click's turn, as
// before the refill was split.
void BM_LogView_Refill100k(benchmark::State &state, LogViewAction action, bool oneTurn)
{
    ensureApplication();
    QVector<qint64> turns;
    int over = 0;
    qint64 longestCpu = 0;
    qint64 mostCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<LogTrace>();
        view->resize(742, 592);
        view->show();
        MRVLogManagerData d; // made once: each new entry reads the clock and the time zone
        for (int i = 0; i < logBurst; ++i) {
            d.m_level = i % 4;
            d.m_time = QTime(9, 0).addMSecs(i);
            d.m_text = QStringLiteral("账户 1001 报单 %1 被拒绝：资金不足").arg(i);
            view->logReceived(d);
        }
        const auto clickAndSettle = [&view](const char *button) {
            view->findChild<QAbstractButton *>(QLatin1String(button))->click();
            int ignored = 0;
            longestTurnUntil([&view] { return !view->isFilling(); }, &ignored);
        };
        int ignored = 0;
        longestTurnUntil([&view] { return !view->isFilling(); }, &ignored);
        if (action == LogViewAction::ToAll)
            clickAndSettle("rdoErrorLog");
        if (oneTurn)
            view->setTurnBudgetMs(1000000);
        const char *button = action == LogViewAction::ToErrors ? "rdoErrorLog"
                             : action == LogViewAction::ToAll  ? "rdoAllLog"
                                                               : "btnClearLog";
        state.ResumeTiming();

        bool clicked = false;
        QTimer::singleShot(0, view.get(), [&] {
            view->findChild<QAbstractButton *>(QLatin1String(button))->click();
            clicked = true;
        });
        std::pair<qint64, qint64> cpu{0, 0};
        turns << longestTurnUntil([&] { return clicked && !view->isFilling(); }, &over, &cpu);
        longestCpu = std::max(longestCpu, cpu.first);
        mostCpu = std::max(mostCpu, cpu.second);

        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    reportTurns(state, turns);
    state.counters["turnsOver16ms"] = over;
    state.counters["longestTurnCpuMs"] = longestCpu / 1e6;
    state.counters["mostTurnCpuMs"] = mostCpu / 1e6;
}
const bool logViewRefillRegistered = [] {
    const std::pair<const char *, LogViewAction> cases[] = {
        {"toErrors", LogViewAction::ToErrors}, {"toAll", LogViewAction::ToAll}, {"clear", LogViewAction::Clear}};
    for (const bool oneTurn : {false, true}) {
        for (const auto &c : cases) {
            const std::string name = std::string("BM_LogView_Refill100k/") + c.first + (oneTurn ? "OneTurn" : "");
            benchmark::RegisterBenchmark(name.c_str(), BM_LogView_Refill100k, c.second, oneTurn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
    }
    return true;
}();

// The simulated quote and trade servers on their own thread and the user centre, all on loopback
// ports of their own, shared by the start-up benchmarks.
struct ShellPeers {
    SimThread sim;
    std::shared_ptr<sim::QuoteMarket> market;
    sim::UserCentreServer centre;
    QTemporaryDir folder;
    bool ok = false;

    ShellPeers()
    {
        ensureApplication();
        // The market answers the quote server's reference lists; it lives on the peers' thread.
        sim.startPeers([this](sim::SimPeers &p) {
            p.brokerList().setBrokers(sim::BrokerList::defaultFixture());
            market = std::make_shared<sim::QuoteMarket>(p.quote());
        });
        centre.setQuoteServer(QStringLiteral("127.0.0.1"), sim.quotePort());
        centre.setTradeServer(QStringLiteral("127.0.0.1"), sim.tradePort());
        ok = folder.isValid() && centre.start();
        MRVHttpRestFrame::setBaseUrl(centre.baseUrl());
        // The log file and the local stores go to a folder of their own.
        QDir::setCurrent(folder.path());
        MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
            boxes << box.title + QLatin1Char(' ') + box.text;
            return QMessageBox::Ok;
        });
    }
    QStringList boxes;
};

ShellPeers &shellPeers()
{
    static ShellPeers *peers = new ShellPeers; // the servers stay up for the program's life
    // Other benchmarks point the REST client at user centres of their own: this one's calls go here.
    MRVHttpRestFrame::setBaseUrl(peers->centre.baseUrl());
    return *peers;
}

// From the start-up's first step to the main window shown, logged out, ready for the login; the
// update check asks the user centre (its record announces nothing newer) or is skipped.
void startupToMainWindow(benchmark::State &state, bool updateCheck)
{
    ShellPeers &peers = shellPeers();
    if (!peers.ok) {
        state.SkipWithError("the simulated servers did not start");
        return;
    }
    // The window is up when the login dialog opens over it; the user closes the dialog at once.
    FuturesRurezar::setLoginDialogRunner([](UserLoginDialog *) { return int(QDialog::Rejected); });
    for (auto _ : state) {
        state.PauseTiming();
        MRVMasterDataManager::instance()->clear();
        peers.boxes.clear();
        auto *quote = new MRVQuoteManager;
        state.ResumeTiming();
        bool ok = false;
        {
            MRVStartup startup;
            startup.setSingleInstanceFolder(peers.folder.path());
            startup.setQuoteManager(quote);
            if (!updateCheck)
                startup.setMasterFetch([](int type1, int type2) {
                    if (type1 != 999)
                        return MRVHttpUserCenter::getMaster(type1, type2);
                    MRVHttpMasterResult none;
                    none.statusCode = 200;
                    return none;
                });
            ok = startup.run(0, nullptr) && startup.mainWindow()->isVisible();
            state.PauseTiming();
            // When its log set-up was this process's first, the file log's configuration is kept
            // now, before another benchmark quiets the logger.
            if (ok)
                keepFileLogConfiguration();
        }
        delete quote;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!ok || !peers.boxes.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("start-up failed: ") + peers.boxes.join(QLatin1Char('|'))));
            break;
        }
    }
    FuturesRurezar::setLoginDialogRunner(nullptr);
}
void BM_Startup_ToMainWindow(benchmark::State &state)
{
    startupToMainWindow(state, true);
}
BENCHMARK(BM_Startup_ToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Startup_ToMainWindowUpdateCheckSkipped(benchmark::State &state)
{
    startupToMainWindow(state, false);
}
BENCHMARK(BM_Startup_ToMainWindowUpdateCheckSkipped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The baseline: the start-up's own round trips made one after another, alone: the six master-data
// kinds from the user centre, the broker list from the trade server, and the quote server's login,
// long connection and reference lists up to the quote manager's finished initialisation.
void BM_Startup_RoundTripsAlone(benchmark::State &state)
{
    ShellPeers &peers = shellPeers();
    if (!peers.ok) {
        state.SkipWithError("the simulated servers did not start");
        return;
    }
    double masterMs = 0;
    double brokersMs = 0;
    double quoteMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        MRVMasterDataManager::instance()->clear();
        auto *quote = new MRVQuoteManager;
        state.ResumeTiming();
        clock.start();
        bool ok = true;
        for (int kind : {1, 100, 101, 102, 600, 2}) {
            const MRVHttpMasterResult reply = MRVHttpUserCenter::getMaster(kind, -1);
            ok = ok && reply.isSuccess();
            if (kind == 1)
                MRVMasterDataManager::instance()->addTradeServers(reply.data);
            if (kind == 100)
                MRVMasterDataManager::instance()->addCtpServerTypes(reply.data);
        }
        masterMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        ok = ok && MRVBrokerInfoManager::getInstance()->initBrokerInfo();
        brokersMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        quote->init();
        quote->startQuote(QStringLiteral("127.0.0.1"), peers.sim.quotePort());
        QElapsedTimer limit;
        limit.start();
        while (!quote->isInitFinished() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ok = ok && quote->isInitFinished();
        quoteMs += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        delete quote;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("a round trip failed");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["masterDataMs"] = masterMs / n;
    state.counters["brokerListMs"] = brokersMs / n;
    state.counters["quoteLoginAndListsMs"] = quoteMs / n;
}
BENCHMARK(BM_Startup_RoundTripsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

// The user-centre login from the press of "登录" to the accepted dialog, for a user with 50 cloud
// accounts and 200 favourites, beside the same REST calls made alone, one after another, in the
// same iteration. A zero timer ticks once per turn of the GUI thread's event loop, nested loops
// included: the longest gap between its ticks is the longest time the GUI thread was blocked.
namespace {

constexpr int loginAccounts = 50;
constexpr int loginFavourites = 200;

struct LoginUser {
    QString name;
    QString password;
    QList<MRVHttpAccount> accounts;
    bool ok = false;
};

// A user of the simulated user centre with `maxAccount` as its account limit; `addAccounts` gives
// it its accounts and data with its login. Ready when the user centre lists `expectedAccounts`
// accounts for it and `addAccounts` says so.
LoginUser *newLoginUser(const QString &name, int maxAccount, int expectedAccounts,
                        const std::function<bool(const MRVHttpLoginResult &)> &addAccounts)
{
    auto *u = new LoginUser;
    u->name = name;
    u->password = name + QStringLiteral("-pass");
    ShellPeers &peers = shellPeers();
    if (!peers.ok)
        return u;
    SettingsStore::useFolder(peers.folder.path());
    if (!registerBenchUser(peers.centre, u->name, u->password, maxAccount))
        return u;
    const MRVHttpLoginResult login = MRVHttpUserCenter::adminLogin(u->name, u->password);
    const bool added = addAccounts(login);
    u->accounts = MRVHttpUserCenter::getAccount(QString::number(login.userID), login.token).data;
    u->ok = added && u->accounts.size() == expectedAccounts;
    return u;
}

LoginUser &loginUser()
{
    static LoginUser *user =
        newLoginUser(QStringLiteral("bench-login"), loginAccounts, loginAccounts, [](const MRVHttpLoginResult &login) {
            addBenchCloudAccounts(login, QStringLiteral("8200"), loginAccounts);
            QList<MRVUserInstrumentManager::UserInstrument> favourites;
            for (int i = 0; i < loginFavourites; ++i)
                favourites.append({QStringLiteral("bl%1").arg(2000 + i), 1 + i % 4});
            MRVHttpUserCenter::addUserInstrumentList(favourites, login.token, login.userID);
            return MRVHttpUserCenter::getUserInstrument(QString::number(login.userID), login.token).instruments.size()
                == loginFavourites;
        });
    return *user;
}

// The login dialog filled in as the user types it, on the user-centre tab, without remembering;
// returns its "登录".
QPushButton *fillLoginDialog(UserLoginDialog *dialog, const LoginUser &user)
{
    dialog->findChild<QCheckBox *>(QStringLiteral("chkRememberUser"))->setChecked(false);
    dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget_2"))->setCurrentIndex(1);
    dialog->findChild<QLineEdit *>(QStringLiteral("edtUserName"))->setText(user.name);
    dialog->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(user.password);
    return dialog->findChild<QPushButton *>(QStringLiteral("btnLogin"));
}

// The login's calls, each alone: user check, login, then the user's data.
int restCallsAlone(const LoginUser &user)
{
    int n = 0;
    n += MRVHttpUserCenter::adminGet(user.name).isSuccess();
    const MRVHttpLoginResult login = MRVHttpUserCenter::adminLogin(user.name, user.password);
    n += login.isSuccess();
    const QString id = QString::number(login.userID);
    const QString &token = login.token;
    n += MRVHttpUserCenter::getAccount(id, token).data.size() == loginAccounts;
    n += MRVHttpUserCenter::getRatio(id, token).isSuccess();
    n += MRVHttpUserCenter::getCustomBroker(id, token).isSuccess();
    n += MRVHttpUserCenter::getUserInstrument(id, token).instruments.size() == loginFavourites;
    n += MRVHttpUserCenter::getRelayServer(id, token).isSuccess();
    n += MRVHttpRisk::getRiskTemplate(id, token).isSuccess();
    n += MRVHttpRisk::getRiskRule(id, token).isSuccess();
    n += MRVHttpRisk::getRiskRuleApply(id, token).isSuccess();
    n += MRVHttpTimeCondOrder::getTimeCondOrderRule(id, token).isSuccess();
    n += MRVHttpTimeCondOrder::getTimeRangeCondOrderRule(id, token).isSuccess();
    n += MRVHttpAccountGroup::getAccountGroupField(id, token).isSuccess();
    n += MRVHttpAccountGroup::getAccountAndGroupField(id, token).isSuccess();
    return n;
}
// The calls restCallsAlone makes; the login makes these and may make more.
constexpr int loginRestCalls = 14;

// The order groups' trading-status poll runs on its own timer and may fall into a measured span.
QStringList withoutPolls(QStringList lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) { return line.contains(QLatin1String("getTradingStatus")); }),
                lines.end());
    return lines;
}

// What a logout leaves: nobody logged in, no accounts, no favourites.
void undoLogin(const LoginUser &user)
{
    MRVUserManager *users = MRVUserManager::instance();
    if (users->isLoggedIn())
        users->logout();
    users->setLoginType(NobodyLoggedIn);
    users->clearCustomBrokers();
    MRVUserInstrumentManager::instance()->clear();
    MRVRelayServerManager::instance()->clear();
    for (const MRVHttpAccount &a : user.accounts)
        MRVTraderDataManager::getInstance()->removeAccount(a);
    QCoreApplication::processEvents();
}

void BM_Login_UserCentreToAccepted(benchmark::State &state)
{
    ShellPeers &peers = shellPeers();
    LoginUser &user = loginUser();
    if (!peers.ok || !user.ok) {
        state.SkipWithError("the simulated user centre or the bench user is not ready");
        return;
    }
    double loginMs = 0;
    double aloneMs = 0;
    int calls = 0;
    qint64 loginBlock = 0;
    qint64 aloneBlock = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        undoLogin(user);
        auto *dialog = new UserLoginDialog;
        // Without a login menu the dialog shows the banner, whose images download after it is up:
        // they are not the login's calls, so they are waited for before the press.
        auto *ads = dialog->findChild<MRVAdsWidget *>(QStringLiteral("wdgAdvertisementArea"));
        bool bannerShown = false;
        QObject::connect(ads, &MRVAdsWidget::imagesShown, dialog, [&bannerShown] { bannerShown = true; });
        QPushButton *loginButton = fillLoginDialog(dialog, user);
        dialog->show();
        QCoreApplication::processEvents();
        if (!ads->imageUrls().isEmpty() && !spinUntil([&bannerShown] { return bannerShown; }, 60000)) {
            delete dialog;
            state.ResumeTiming();
            state.SkipWithError("the login dialog's banner did not download");
            break;
        }
        const int before = peers.centre.requestLog().size();
        state.ResumeTiming();
        clock.start();
        loginBlock = std::max(loginBlock, longestBlockDuring([loginButton] { loginButton->click(); }));
        loginMs += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        const QStringList loginRequests = withoutPolls(peers.centre.requestLog().mid(before));
        const int loginCalls = loginRequests.size();
        const bool accepted = dialog->result() == QDialog::Accepted
            && MRVUserInstrumentManager::instance()->getUserInstruments().size() == loginFavourites;
        delete dialog;
        undoLogin(user);
        const int aloneBefore = peers.centre.requestLog().size();
        clock.start();
        int good = 0;
        aloneBlock = std::max(aloneBlock, longestBlockDuring([&] { good = restCallsAlone(user); }));
        aloneMs += clock.nsecsElapsed() / 1e6;
        const QStringList aloneRequests = withoutPolls(peers.centre.requestLog().mid(aloneBefore));
        // The login makes the calls it makes (the alone set and whatever else it reads): each call
        // of the alone set must be among them, and the counters say how many there were.
        const auto missing = std::find_if(aloneRequests.cbegin(), aloneRequests.cend(),
                                          [&loginRequests](const QString &line) { return !loginRequests.contains(line); });
        calls = loginCalls;
        state.ResumeTiming();
        if (!accepted || good != loginRestCalls || missing != aloneRequests.cend()) {
            state.SkipWithError(qPrintable(QStringLiteral("login not accepted or a call is missing: %1 of %2, made %3")
                                               .arg(good)
                                               .arg(loginRestCalls)
                                               .arg(loginRequests.join(QLatin1Char(',')))));
            break;
        }
    }
    undoLogin(user);
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["loginMs"] = loginMs / n;
    state.counters["loginCalls"] = calls;
    state.counters["restAloneMs"] = aloneMs / n;
    state.counters["ratio"] = aloneMs > 0 ? loginMs / aloneMs : 0;
    state.counters["longestBlockMs"] = loginBlock / 1e6;
    state.counters["aloneLongestBlockMs"] = aloneBlock / 1e6;
}
BENCHMARK(BM_Login_UserCentreToAccepted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A user centre that sets no account limit and sends more accounts than the product takes: the
// login takes the product's cap, the account table and the detail tabs follow it in the main
// window, and the logout clears them. Each span is timed with the longest time the GUI thread
// stayed away from its events.
namespace {

// The accounts the user centre sends: more than the product takes.
constexpr int capSent = MRVPeerListCap::accounts + 100;

LoginUser &capUser()
{
    // No account limit (0), and the accounts written straight into the user centre's store.
    static LoginUser *user = newLoginUser(QStringLiteral("bench-cap"), 0, capSent, [](const MRVHttpLoginResult &login) {
        bool inserted = true;
        shellPeers().centre.withDatabase([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            db.transaction();
            for (int i = 0; i < capSent; ++i) {
                inserted = inserted
                    && q.exec(QStringLiteral("INSERT INTO uc_account (userId, accountName, accountPassword, brokerid, "
                                             "localRemoteType) VALUES (%1, '83%2', 'pw', '9999', 2)")
                                  .arg(login.userID)
                                  .arg(i, 6, 10, QLatin1Char('0')));
            }
            db.commit();
        });
        return inserted;
    });
    return *user;
}

} // namespace

void BM_Login_AtTheAccountCap(benchmark::State &state)
{
    ShellPeers &peers = shellPeers();
    LoginUser &user = capUser();
    if (!peers.ok || !user.ok) {
        state.SkipWithError("the simulated user centre or the bench user is not ready");
        return;
    }
    // The window's confirmation and its "退出成功" are answered yes.
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Yes; });
    FuturesRurezar::setLoginDialogRunner([](UserLoginDialog *) { return int(QDialog::Rejected); });
    double loginMs = 0;
    double tableMs = 0;
    double logoutMs = 0;
    qint64 loginBlock = 0;
    qint64 logoutBlock = 0;
    int rows = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<FuturesRurezar>(nullptr);
        window->show();
        auto *table = window->accountTab()->findChild<QTableWidget *>(QStringLiteral("tableUserAccount"));
        auto *dialog = new UserLoginDialog(window.get());
        QPushButton *loginButton = fillLoginDialog(dialog, user);
        state.ResumeTiming();
        clock.start();
        loginBlock = std::max(loginBlock, longestBlockDuring([loginButton] { loginButton->click(); }));
        loginMs += clock.nsecsElapsed() / 1e6;
        // The table and the detail tabs take the accounts from the hub's signal.
        clock.start();
        const bool listed = spinUntil([table] { return table->rowCount() == MRVPeerListCap::accounts; }, 60000);
        tableMs += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        rows = table->rowCount();
        const bool accepted = dialog->result() == QDialog::Accepted;
        delete dialog;
        state.ResumeTiming();
        clock.start();
        logoutBlock = std::max(logoutBlock, longestBlockDuring([&window] { window->form()->userLogout->trigger(); }));
        logoutMs += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        const bool cleared = table->rowCount() == 0 && !MRVUserManager::instance()->isLoggedIn();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!accepted || !listed || !cleared) {
            state.SkipWithError(qPrintable(QStringLiteral("login %1, rows %2, logout %3")
                                               .arg(accepted)
                                               .arg(rows)
                                               .arg(cleared)));
            break;
        }
    }
    FuturesRurezar::setLoginDialogRunner(nullptr);
    MRVMessageBox::setPresenter({});
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["sent"] = capSent;
    state.counters["rows"] = rows;
    state.counters["loginMs"] = loginMs / n;
    state.counters["tableMs"] = tableMs / n;
    state.counters["logoutMs"] = logoutMs / n;
    state.counters["longestBlockMs"] = loginBlock / 1e6;
    state.counters["logoutLongestBlockMs"] = logoutBlock / 1e6;
}
BENCHMARK(BM_Login_AtTheAccountCap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The login dialog over the user centre's banner: its two images and a third whose server never
// answers (the download's 5 s time-out). Shown against the same dialog without advertisements; then
// the longest pause of the GUI thread until the banner shows.
void BM_LoginDialog_ShownWithBanner(benchmark::State &state)
{
    ShellPeers &peers = shellPeers();
    if (!peers.ok) {
        state.SkipWithError("the simulated servers did not start");
        return;
    }
    SettingsStore::useFolder(peers.folder.path());
    SettingsStore::setValue(QStringLiteral("loginMenu/host"), QStringLiteral("127.0.0.1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), peers.centre.loginMenuPort());
    QTcpServer stalled; // accepts, never answers
    stalled.listen(QHostAddress::LocalHost);
    const QString stalledUrl = QStringLiteral("http://127.0.0.1:%1/stalled.png").arg(stalled.serverPort());
    peers.centre.withDatabase([&stalledUrl](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO uc_advertisement (title, imageUrl, sort, valid) VALUES ('bench', ?, 9, 1)"));
        q.addBindValue(stalledUrl);
        q.exec();
    });
    // The login menu fails, so the dialog shows the banner.
    peers.centre.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath),
                          sim::UserCentreFault(sim::UserCentreFault::Status));
    const QString adsPath = QStringLiteral("advertisement/getAdvertisement");
    QElapsedTimer clock;
    auto showDialog = [&clock](double *ms) {
        clock.start();
        auto *dialog = new UserLoginDialog;
        dialog->show();
        QCoreApplication::processEvents();
        *ms += clock.nsecsElapsed() / 1e6;
        return dialog;
    };
    double withMs = 0;
    double withoutMs = 0;
    qint64 block = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        peers.centre.setFault(adsPath, sim::UserCentreFault(sim::UserCentreFault::Status));
        delete showDialog(&withoutMs);
        peers.centre.setFault(adsPath, sim::UserCentreFault());
        state.ResumeTiming();
        UserLoginDialog *dialog = showDialog(&withMs);
        state.PauseTiming();
        auto *ads = dialog->findChild<MRVAdsWidget *>(QStringLiteral("wdgAdvertisementArea"));
        QEventLoop wait;
        QObject::connect(ads, &MRVAdsWidget::imagesShown, &wait, &QEventLoop::quit);
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        block = std::max(block, longestBlockDuring([&wait] { wait.exec(); }));
        ok = ok && ads->indicators().size() == 3;
        delete dialog;
        state.ResumeTiming();
    }
    peers.centre.clearFaults();
    peers.centre.withDatabase([](QSqlDatabase &db) {
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM uc_advertisement WHERE title = 'bench'"));
    });
    if (!ok)
        state.SkipWithError("the banner did not show its three images");
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["shownMs"] = withMs / n;
    state.counters["withoutAdsMs"] = withoutMs / n;
    state.counters["differenceMs"] = (withMs - withoutMs) / n;
    state.counters["longestBlockMs"] = block / 1e6;
}
BENCHMARK(BM_LoginDialog_ShownWithBanner)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
