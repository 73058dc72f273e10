// The account dialogs and the account table's maintenance and group actions on the GUI thread: the
// broker picker over 300 brokers of the simulated trade server's list beside plain QTableWidgets
// filled with the same names; the event loop's longest turn through every blocking user-centre call
// of these actions with the simulated user centre answering after 1 s; and switching the table to a
// group of 100 of 200 accounts and back beside one rebuild of the same rows.
#include "form/account/accountinputdialog.h"
#include "form/account/brokerselectdialog.h"
#include "custom/mrvmessagebox.h"
#include "form/account/newaccountgroup.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "model/mrvhttpmaster.h"
#include "sim/brokerlist.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttpusercenter.h"

#include "../tests/manager/simthread.h"

#include "eventloopprobe.h"
#include "guiapplication.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int brokerCount = 300;

// 75 brokers in each of DEZ, VAVUDU and QS, and 40 RH and 35 JYS brokers under CUSTOM; names start
// with characters of different pinyin letters.
QList<sim::SimBroker> pickerBrokers()
{
    // Twenty first characters, used in rotation: broker 21 gets the second one and the id 1021.
    // The index at the end of the name keeps names with the same first character apart.
    static const QString heads = QStringLiteral("安宝长大东方光国海华金鲁南平瑞上天五新中");
    QList<sim::SimBroker> out;
    for (int i = 0; i < brokerCount; ++i) {
        sim::SimBroker b;
        b.brokerId = QStringLiteral("%1").arg(1000 + i);
        b.brokerName = heads.at(i % heads.size()) + QStringLiteral("岳期货%1").arg(i);
        b.defGroup = i < 75 ? QStringLiteral("DEZ")
                   : i < 150 ? QStringLiteral("VAVUDU")
                   : i < 225 ? QStringLiteral("QS")
                   : i < 265 ? QStringLiteral("RH")
                             : QStringLiteral("JYS");
        b.counterType = b.defGroup;
        b.frontAddresses = QStringList{QStringLiteral("tcp://127.0.0.1:41205")};
        out << b;
    }
    return out;
}

MRVHttpMaster master(const QString &v1, const QString &v2 = QString())
{
    MRVHttpMaster m;
    m.value1 = v1;
    m.value2 = v2;
    return m;
}

// The simulated trade server with the picker's brokers and the user centre with its demo user logged
// in; the broker list fetched the program's way. Built once for the program's life.
struct DialogPeers
{
    SimThread sim;
    sim::UserCentreServer centre;
    QString token;
    bool ok = false;

    // The order matters: the simulated server has its brokers before it is asked, the server types
    // and its address are set before the broker list is fetched, and the user centre runs before
    // its URL and tokens are used.
    DialogPeers()
    {
        sim.startPeers([](sim::SimPeers &p) { p.brokerList().setBrokers(pickerBrokers()); });
        MRVMasterDataManager *md = MRVMasterDataManager::instance();
        md->clear();
        md->addCtpServerTypes({master("DEZ", "顶点"), master("VAVUDU", "易达"), master("QS", "期货公司"),
                               master("RH", "融航"), master("JYS", "交易所"), master("CUSTOM", "自定义")});
        // The port is known once the peers have started, so the address is built from the running
        // server.
        md->addTradeServers({master("127.0.0.1", QString::number(sim.tradePort()))});
        MRVBrokerInfoManager *brokers = MRVBrokerInfoManager::getInstance();
        brokers->reloadKnownGroups();
        // The user centre is started after the broker list has arrived; if the fetch fails, it is
        // not started at all and ok stays false.
        ok = brokers->initBrokerInfo() && centre.start();
        MRVHttpRestFrame::setBaseUrl(centre.baseUrl());
        const sim::UserCentreServer::TokenPair tokens = centre.issueTokens(1, QStringLiteral("demo"));
        token = tokens.token;
        // The token pair was issued by the same simulated centre, so calls made with the logged-in
        // user's token are accepted there.
        MRVUserManager::instance()->login(1, QStringLiteral("demo"), tokens.token, tokens.refreshToken);
        MRVUserManager::instance()->setMaxAccount(1000);
        // Answers message boxes at once, with Yes where that button is offered and Ok otherwise. A
        // real box would wait for a click and stop the benchmark.
        MRVMessageBox::setPresenter([](const MRVMessageBox::Box &box) {
            return box.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
};

// Returns null when a benchmark cannot run, so callers must return before their loop. The peers
// are built on the first call, after the application check, because their setup needs Qt running.
// A failed start is not retried: later benchmarks are skipped with the same error.
DialogPeers *dialogPeers(benchmark::State &state)
{
    if (!guiApplication(state))
        return nullptr;
    static DialogPeers *peers = new DialogPeers; // the servers stay up for the program's life
    // The base URL is shared by all REST calls of the process, so it is set again for every
    // benchmark that asks for the peers.
    MRVHttpRestFrame::setBaseUrl(peers->centre.baseUrl());
    if (!peers->ok) {
        state.SkipWithError("the simulated peers did not start");
        return nullptr;
    }
    return peers;
}

// ---- broker picker ----

void BM_BrokerPicker_Open300(benchmark::State &state)
{
    if (!dialogPeers(state))
        return;
    for (auto _ : state) {
        // The picker lives inside the iteration, so its construction, first event loop run and
        // destruction are all timed.
        BrokerSelectDialog picker(nullptr);
        picker.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BrokerPicker_Open300)->Unit(benchmark::kMillisecond);

// The same names in four plain tables of a tab widget: a letter column and three name columns,
// (n + 2) / 3 rows per letter.
void BM_BrokerPicker_PlainTables300(benchmark::State &state)
{
    if (!dialogPeers(state))
        return;
    // DEZ, VAVUDU and QS in tabs of their own; RH and JYS together, as under CUSTOM.
    QVector<QList<MRVBrokerInfoManager::BrokerInfoByPinYin>> tabs(4);
    const QStringList own{QStringLiteral("DEZ"), QStringLiteral("VAVUDU"), QStringLiteral("QS")};
    for (const auto &g : MRVBrokerInfoManager::getInstance()->getBrokerInfoByPinYin()) {
        // indexOf() gives -1 for a group without a tab of its own, and such groups go to the last
        // tab: RH and JYS both end up at index 3.
        const int tab = own.indexOf(g.defGroup);
        tabs[tab < 0 ? 3 : tab] << g;
    }
    for (auto _ : state) {
        QTabWidget widget;
        widget.resize(831, 565); // the picker's size: the same cells come into view
        for (const auto &groups : tabs) {
            auto *table = new QTableWidget(0, 4);
            for (const auto &g : groups) {
                // Each letter starts a new block at the current end of the table and is written in
                // the block's first row alone.
                const int first = table->rowCount();
                table->setRowCount(first + (g.entries.size() + 2) / 3);
                table->setItem(first, 0, new QTableWidgetItem(QString(g.initial)));
                // Three names to a row: with four names the block has (4 + 2) / 3 = 2 rows, and
                // the fourth, i = 3, lands in the second row in column 1.
                for (int i = 0; i < g.entries.size(); ++i)
                    table->setItem(first + i / 3, 1 + i % 3, new QTableWidgetItem(g.entries.at(i).name));
            }
            // The tab widget takes the table over and deletes it with itself at the end of the
            // iteration, as the picker does with its own parts.
            widget.addTab(table, QString());
        }
        widget.show();
        QCoreApplication::processEvents();
    }
    // Counted from the groups really put into the tables, so the report shows how many brokers the
    // comparison covered.
    int names = 0;
    for (const auto &groups : tabs) {
        for (const auto &g : groups)
            names += g.entries.size();
    }
    state.counters["brokers"] = names;
}
BENCHMARK(BM_BrokerPicker_PlainTables300)->Unit(benchmark::kMillisecond);

// ---- blocking calls with a slow user centre ----

QLineEdit *field(QWidget &dialog, const char *name)
{
    // Finds the edit by its Qt object name, which must match the name set in the dialog: callers
    // use the result without a null check.
    return dialog.findChild<QLineEdit *>(QLatin1String(name));
}

// Compares the full text and returns the first match, or null if there is none.
QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

QAction *groupEntry(TabWidgetAccountAccount &tab, const QString &menuTitle, const QString &group)
{
    // The menu is not opened here, so its aboutToShow is emitted by hand. Whatever fills the
    // submenu on that signal runs before the entry is looked up.
    QMenu *menu = menuEntry(tab.contextMenu(), menuTitle)->menu();
    emit menu->aboutToShow();
    return menuEntry(menu, group);
}

void BM_AccountActions_LoopThroughSlowUserCentre(benchmark::State &state)
{
    DialogPeers *peers = dialogPeers(state);
    if (!peers)
        return;
    sim::UserCentreServer &centre = peers->centre;
    const QString token = peers->token;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    qint64 longest = 0;
    qint64 longestOwn = 0;
    QMap<QString, qint64> perAction;
    // Runs one action under the loop probe and keeps the worst turn twice, over all actions and
    // under the action's name. A name seen for the first time starts at 0, and over several rounds
    // the largest value stays.
    auto probe = [&](const char *name, const std::function<void()> &f) {
        const LoopGaps gaps = loopGapsDuring(f, 1);
        longest = std::max(longest, gaps.longestNs);
        longestOwn = std::max(longestOwn, gaps.longestOwnNs);
        qint64 &worst = perAction[QLatin1String(name)];
        worst = std::max(worst, gaps.longestNs);
    };
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The round number goes into the account, group and memo texts, so a round does not reuse
        // the names of an earlier one.
        ++round;
        // The setup below makes many user centre calls, which have to be answered without delay.
        centre.clearFaults();
        // Account A in two groups, account B in the first, in the user centre, the hub and the caches.
        QList<MRVHttpAccount> accounts;
        for (const char *prefix : {"9", "7"}) {
            MRVHttpAccount a;
            a.userId = 1;
            // Padded to five digits: round 3 gives 900003 for A and 700003 for B. The account
            // added later through the dialog gets 800003.
            a.accountName = QLatin1String(prefix) + QStringLiteral("%1").arg(round, 5, 10, QLatin1Char('0'));
            a.accountPassword = QStringLiteral("pw");
            a.brokerid = QStringLiteral("1000");
            a.localRemoteType = 2;
            // The returned record replaces the local one because it carries the id, which is not
            // set here and which the hub, the links and the table rows depend on.
            a = MRVHttpUserCenter::addAccount(a, token).data;
            hub->addAccount(a);
            accounts << a;
        }
        const MRVHttpAccount account = accounts.at(0);
        const MRVHttpAccount other = accounts.at(1);
        QList<MRVAccountGroupField> groups;
        for (int g = 0; g < 2; ++g) {
            MRVAccountGroupField field;
            field.accountGroupName = QStringLiteral("组%1-%2").arg(round).arg(g);
            // As with the accounts, the centre's answer goes into the cache, since the links below
            // need the group's id.
            field = MRVHttpAccountGroup::addAccountGroup(field, token, 1).group;
            MRVUserAccountGroupManager::instance()->addAccountGroupField(field);
            groups << field;
        }
        for (const auto &member : {qMakePair(account, 0), qMakePair(account, 1), qMakePair(other, 0)}) {
            MRVAccountAndGroupField link;
            link.userId = 1;
            link.accountId = member.first.id;
            link.accountName = member.first.accountName;
            link.accountGroupId = groups.at(member.second).id;
            link.valid = 1;
            MRVUserAccountAndGroupManager::instance()->addAccountAndGroupField(
                MRVHttpAccountGroup::addAccountAndGroup(link, token).link);
        }
        // Built after the hub and the caches are filled, so that its first rows and its group
        // menus find them complete.
        TabWidgetAccountAccount tab(nullptr, nullptr);
        tab.accountChangedSlot(hub->getAllAccounts(), false);
        tab.show();
        tab.table()->selectRow(tab.rowOfAccountId(other.id));
        // The delay is set after the whole setup, so it affects just the measured actions. An
        // action that makes several of these calls meets it several times.
        sim::UserCentreFault slow(sim::UserCentreFault::Delay);
        slow.delayMs = 1000;
        for (const char *path : {"account/add", "account/update", "account/delete", "accountgroup/add",
                                 "accountgroup/delete", "accountandgroup/add", "accountandgroup/deletebyid",
                                 "accountandgroup/deletebyaccountgroupid"})
            centre.setFault(QLatin1String(path), slow);
        state.ResumeTiming();

        // B to the second group; the first group on show and B taken out of it; a new group.
        probe("addToGroupMs",
              [&] { groupEntry(tab, QStringLiteral("添加至账户组"), groups.at(1).accountGroupName)->trigger(); });
        // Changes the view between two probes, so it counts towards the iteration time but not
        // towards the longest turns. It has to come before the removal, which acts on the group on
        // show.
        groupEntry(tab, QStringLiteral("切换账户组"), groups.at(0).accountGroupName)->trigger();
        tab.table()->selectRow(tab.rowOfAccountId(other.id));
        probe("removeFromGroupMs", [&] { menuEntry(tab.contextMenu(), QStringLiteral("移除此账户组中账号"))->trigger(); });
        {
            // The dialog is filled in and its OK slot called directly. It is not run modally, so
            // no nested loop of its own waits for a user.
            NewAccountGroup dialog(nullptr);
            field(dialog, "accountGroupName")->setText(QStringLiteral("新组%1").arg(round));
            probe("newGroupMs", [&] { dialog.accountGroupOkButtonClicked(); });
        }
        {
            AccountInputDialog dialog({}, nullptr);
            field(dialog, "edtAccount")->setText(QStringLiteral("8%1").arg(round, 5, 10, QLatin1Char('0')));
            field(dialog, "edtPassword")->setText(QStringLiteral("pw"));
            probe("addAccountMs", [&] { dialog.okButtonClicked(); });
        }
        {
            // Opened with B's existing record, which makes this an edit; just the memo is changed.
            AccountInputDialog dialog({}, other, nullptr);
            field(dialog, "edtMemo")->setText(QStringLiteral("改%1").arg(round));
            probe("editAccountMs", [&] { dialog.okButtonClicked(); });
        }
        // A's delete with its two links, then the second group's delete with B's link.
        tab.table()->selectRow(tab.rowOfAccountId(account.id));
        // The first group is still on show and A belongs to it, so A's row was there to select.
        probe("deleteAccountMs", [&] { tab.traderDeleteActionTriggeredSlot(false); });
        probe("deleteGroupMs",
              [&] { groupEntry(tab, QStringLiteral("删除账户组"), groups.at(1).accountGroupName)->trigger(); });
        state.PauseTiming();
        // The clean-up makes one call per remaining account, so the delay has to be lifted first.
        centre.clearFaults();
        for (const MRVHttpAccount &a : hub->getAllAccounts()) {
            // Also removes the account added through the dialog, so the next round's table starts
            // from its own two accounts.
            hub->removeAccount(a);
            MRVHttpUserCenter::deleteAccountPlain(a.id, token);
        }
        // The timer has to run again here, as Google Benchmark expects it running when the loop
        // ends.
        state.ResumeTiming();
    }
    state.counters["longestTurnMs"] = double(longest) / 1e6;
    state.counters["ownTurnMs"] = double(longestOwn) / 1e6;
    for (auto it = perAction.cbegin(); it != perAction.cend(); ++it)
        state.counters[it.key().toStdString()] = double(it.value()) / 1e6;
}
// Real time is used because the waits for the user centre cost hardly any CPU time and would be
// missing from the default CPU figure.
BENCHMARK(BM_AccountActions_LoopThroughSlowUserCentre)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- group switch ----

// 200 hub accounts, the first 100 linked to one cached group; the table shows all of them.
struct GroupFixture
{
    QList<MRVHttpAccount> all;
    QList<MRVHttpAccount> members;
    std::unique_ptr<TabWidgetAccountAccount> tab;
    QAction *enter = nullptr;
    QAction *leave = nullptr;

    // Empties the hub and both group caches before filling them, because they are shared
    // singletons and may hold accounts and groups of earlier benchmarks. The group and its links
    // are put into the caches directly, without a user centre call.
    GroupFixture()
    {
        MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
        for (const MRVHttpAccount &a : hub->getAllAccounts())
            hub->removeAccount(a);
        for (int i = 0; i < 200; ++i) {
            MRVHttpAccount a;
            a.id = 60000 + i;
            a.localRemoteType = 2;
            a.accountName = QStringLiteral("grp%1").arg(i);
            a.memo = QStringLiteral("memo%1").arg(i);
            all << a;
        }
        members = all.mid(0, 100);
        hub->addAccountInit(all, {});
        MRVAccountGroupField group;
        group.id = 6000;
        group.userId = 1;
        group.accountGroupName = QStringLiteral("百户组");
        MRVUserAccountGroupManager::instance()->clear();
        MRVUserAccountGroupManager::instance()->addAccountGroupField(group);
        MRVUserAccountAndGroupManager::instance()->clear();
        for (const MRVHttpAccount &a : qAsConst(members)) {
            MRVAccountAndGroupField link;
            // The account id serves as link id too; it is unique here because each account has one
            // link.
            link.id = a.id;
            link.accountId = a.id;
            link.accountGroupId = group.id;
            MRVUserAccountAndGroupManager::instance()->addAccountAndGroupField(link);
        }
        tab = std::make_unique<TabWidgetAccountAccount>(nullptr, nullptr);
        tab->accountChangedSlot(all, false);
        tab->show();
        // Both actions are looked up once, after the group is cached and the tab built, so the
        // timed loops trigger them without searching the menu.
        enter = groupEntry(*tab, QStringLiteral("切换账户组"), group.accountGroupName);
        leave = menuEntry(tab->contextMenu(), QStringLiteral("退出账户组"));
    }
};

// Destroys the objects handed to deleteLater(). The loops do not return to the event loop, so
// without this call they would pile up, and their destruction would be missing from the time.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_AccountGroup_Switch100of200(benchmark::State &state)
{
    if (!dialogPeers(state))
        return;
    GroupFixture f;
    for (auto _ : state) {
        // Entering is timed and leaving is paused, so each iteration starts from the view of all
        // 200 accounts. The benchmark below times the other direction.
        f.enter->trigger();
        settle();
        state.PauseTiming();
        f.leave->trigger();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AccountGroup_Switch100of200)->Unit(benchmark::kMillisecond);

void BM_AccountGroup_Leave200(benchmark::State &state)
{
    if (!dialogPeers(state))
        return;
    GroupFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.enter->trigger();
        settle();
        state.ResumeTiming();
        f.leave->trigger();
        settle();
    }
}
BENCHMARK(BM_AccountGroup_Leave200)->Unit(benchmark::kMillisecond);

// One rebuild of the same rows from the same starting view: all 200 to the 100 and back.
void BM_AccountGroup_Rebuild(benchmark::State &state)
{
    if (!dialogPeers(state))
        return;
    GroupFixture f;
    // The argument is the number of rows after the rebuild: 100 goes from all accounts to the
    // members, 200 from the members to all.
    const bool toGroup = state.range(0) == 100;
    for (auto _ : state) {
        state.PauseTiming();
        // The starting view is set by the same slot with the timer paused, and settled there, so
        // its old widgets are not charged to the timed rebuild.
        f.tab->accountChangedSlot(toGroup ? f.all : f.members, false);
        settle();
        state.ResumeTiming();
        f.tab->accountChangedSlot(toGroup ? f.members : f.all, false);
        settle();
    }
}
BENCHMARK(BM_AccountGroup_Rebuild)->Arg(100)->Arg(200)->ArgName("rows")->Unit(benchmark::kMillisecond);

} // namespace
