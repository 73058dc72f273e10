#pragma once

// The engines of both trading roads against the simulated peers, for the peer tests that act on
// cloud and local accounts: the master data naming the counter types and the trade server, the
// broker list, the shortened intervals, the started trader manager and the data hub's connections.
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "manager/mrvaccountcommands.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "model/mrvhttpmaster.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QScopeGuard>
#include <functional>
#include <QtTest>
#include <memory>

// An account of broker "9999" on a road (1 local, 2 cloud) as the peers know it.
inline MRVHttpAccount peerAccount(qint64 id, int road, const QString &name, const QString &password)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = qint8(road);
    a.brokerid = QStringLiteral("9999");
    a.accountName = name;
    a.accountPassword = password;
    return a;
}

// The local units' surroundings: the program's adapters with the refresh intervals shortened.
inline LOCUnitEnvironment peerUnitEnvironment()
{
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    env.refreshMs = 100;
    env.refreshPositionWaitMs = 20;
    // The counter front answers within the variant's 200 ms on an idle machine, not always on a
    // loaded one under the sanitizers: a login that fails for it is no test's subject.
    env.answerSliceMs = 1000;
    return env;
}

// False when the broker list could not be read.
inline bool startBothRoads(quint16 tradePort)
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    QList<MRVHttpMaster> codes;
    for (const char *code : {"DEZ", "VAVUDU", "QS", "RH", "JYS"}) {
        MRVHttpMaster m;
        m.value1 = QLatin1String(code);
        codes << m;
    }
    md->addCtpServerTypes(codes);
    MRVHttpMaster server;
    server.value1 = QStringLiteral("127.0.0.1");
    server.value2 = QString::number(tradePort);
    md->addTradeServers({server});
    MRVBrokerInfoManager::getInstance()->reloadKnownGroups();
    if (!MRVBrokerInfoManager::getInstance()->initBrokerInfo())
        return false;

    // Only the intervals are shortened; the program's adapters and managers run.
    MRVTrader::Intervals intervals;
    intervals.heartbeatMs = 100;
    intervals.periodCheckMs = 150;
    intervals.refreshMs = 50;
    intervals.refreshPositionWaitMs = 5;
    // Two seconds of silence drop a long connection: a loaded machine, whose peers share this
    // process, may answer a heartbeat late (the program's own bound is 15 s).
    intervals.heartbeatSilenceLimit = 20;
    MRVTrader::setDefaultIntervals(intervals);
    MRVTrader::setDefaultCommandTimeoutMs(2000);
    MRVTraderManager::getInstance()->setStartPauseMs(5);
    MRVTraderManager::getInstance()->setStopWaitMs(30);
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(peerUnitEnvironment());
    LOCTradeProcessManager::getInstance()->setPacing(1, 20);
    MRVTraderManager::getInstance()->init();
    MRVTraderDataManager::getInstance()->initConnections();
    return true;
}

// Waits until the local account's unit and the counter have handled every command queued before
// this call: a query queued behind them is answered only after them (orders an earlier test sent,
// paced by the unit, have then reached the counter). False when no answer came.
inline bool localRoadSettled(qint64 accountId)
{
    const auto answered = std::make_shared<bool>(false);
    LOCTradeProcessManager::getInstance()->reqQryTradingAccount(QString::number(accountId),
                                                                [answered](LOCTradeCommandBase *) { *answered = true; });
    return QTest::qWaitFor([answered] { return *answered; }, 10000);
}

// Places an order far below the market on the account's road, which rests: its id once the hub
// has it (the newest order), else empty. Its own custom number: on the local road the number is
// the order's reference, part of its key.
inline QString restingOrderId(const MRVHttpAccount &a, const QString &instrument, int customNo)
{
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id);
    const int before = td->orders.size();
    MRVAccountCommands::forAccount(a)->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(instrument),
                                                   TradeDirectionBuy,
                                                   TradeOffsetOpen, 3350, 1, customNo, TradeOrderLimitPrice,
                                                   TradeHedgeSpeculation, nullptr, {});
    if (!QTest::qWaitFor([&] { return td->orders.size() > before; }, 10000))
        return QString();
    return td->orders.first().m_orderID;
}

// Ticks exactly the accounts of ticked among all in the hub, as the account table leaves them; the
// returned guard ticks all of them again.
inline auto tickOnly(const QList<MRVHttpAccount> &all, const QList<MRVHttpAccount> &ticked)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : all) {
        bool on = false;
        for (const MRVHttpAccount &t : ticked)
            on = on || t.id == a.id;
        hub->setAccountChecked(a, on);
    }
    return qScopeGuard([all, hub] {
        for (const MRVHttpAccount &a : all)
            hub->setAccountChecked(a, true);
    });
}

// Runs act while the hub reads the ready account as still confirming (state 3), with no turn of the
// event loop in between, so that no status push of its engine interferes.
inline void whileConfirming(const MRVHttpAccount &account, const std::function<void()> &act)
{
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id);
    td->status = TraderStatusConfirming;
    act();
    td->status = TraderStatusConfirmed;
}
