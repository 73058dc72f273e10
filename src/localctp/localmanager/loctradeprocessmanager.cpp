#include "localctp/localmanager/loctradeprocessmanager.h"

#include "localctp/localmanager/loctradecommandreqctpcondorderinsert.h"
#include "localctp/localmanager/loctradecommandreqorderinsert.h"
#include "localctp/localmanager/loctradecommandstartunit.h"
#include "localctp/localmanager/loctradecommandstopunit.h"
#include "localctp/localmanager/loctradeprocessunit.h"

#include <easylogging++.h>

#include <QMutexLocker>

namespace {

int outcomeOf(int failed, int requested)
{
    if (failed == 0)
        return 0;
    return failed < requested ? 1 : 2;
}

} // namespace

LOCTradeProcessManager *LOCTradeProcessManager::getInstance()
{
    static LOCTradeProcessManager *instance = new LOCTradeProcessManager();
    return instance;
}

LOCTradeProcessManager::LOCTradeProcessManager(QObject *parent)
    : QObject(parent)
{
}

LOCTradeProcessManager::~LOCTradeProcessManager()
{
    for (LOCTradeProcessUnit *unit : qAsConst(m_units)) {
        unit->stopProcessUnit();
        delete unit;
    }
}

LOCTradeProcessUnit *LOCTradeProcessManager::findUnit(const QString &traderId) const
{
    QMutexLocker lock(&m_unitsMutex);
    for (LOCTradeProcessUnit *unit : m_units) {
        if (unit->getTraderId() == traderId)
            return unit;
    }
    return nullptr;
}

LOCTradeProcessUnit *LOCTradeProcessManager::getProcessUnit(const QString &traderid) const
{
    return findUnit(traderid);
}

int LOCTradeProcessManager::getProcessUnitStatus(const QString &traderId) const
{
    const LOCTradeProcessUnit *unit = findUnit(traderId);
    return unit ? unit->getStatus() : 6;
}

bool LOCTradeProcessManager::removeProcessUnit(const QString &traderid)
{
    LOCTradeProcessUnit *unit = findUnit(traderid);
    if (!unit)
        return false;
    if (unit->isStopped()) {
        QMutexLocker lock(&m_unitsMutex);
        m_units.removeOne(unit);
        unit->deleteLater();
    }
    return true;
}

void LOCTradeProcessManager::startAccounts(const char *logLine, const QList<MRVHttpAccount> &accounts,
                                           Completion completion)
{
    LOG(INFO) << logLine;
    QList<MRVHttpAccount> failed;
    for (const MRVHttpAccount &account : accounts) {
        // Without a local engine no unit can be created, so every account fails to start.
        LOG(INFO) << QStringLiteral("正式启动ProcessUnit，登录信息为:%1").arg(account.toString());
        LOG(ERROR) << QStringLiteral("本地交易引擎不可用，无法启动ProcessUnit:%1").arg(account.id);
        failed << account;
    }
    if (!completion)
        return;
    LOCTradeCommandStartUnit command;
    command.m_accountList = accounts;
    command.m_failedAccountList = failed;
    command.m_resultType = outcomeOf(failed.size(), accounts.size());
    completion(&command);
}

void LOCTradeProcessManager::startTrading(const QList<MRVHttpAccount> &accounts, Completion completion)
{
    startAccounts("startTrading开始", accounts, std::move(completion));
}

void LOCTradeProcessManager::startSingleAccountTrading(const QList<MRVHttpAccount> &accounts, Completion completion)
{
    startAccounts("startSingleAccountTrading开始", accounts, std::move(completion));
}

void LOCTradeProcessManager::stopTrading(const QList<MRVHttpAccount> &accounts, Completion completion)
{
    LOG(INFO) << "slotStopTrading开始";
    QList<MRVHttpAccount> failed;
    for (const MRVHttpAccount &account : accounts) {
        LOCTradeProcessUnit *unit = findUnit(QString::number(account.id));
        if (!unit || unit->isStopped() || unit->getStatus() == 3)
            continue;
        if (!unit->stopProcessUnit())
            failed << account;
    }
    if (!completion)
        return;
    LOCTradeCommandStopUnit command;
    command.m_accountList = accounts;
    command.m_failedAccountList = failed;
    command.m_resultType = outcomeOf(failed.size(), accounts.size());
    completion(&command);
}

bool LOCTradeProcessManager::stopAllProcessUnits()
{
    QList<LOCTradeProcessUnit *> units;
    {
        QMutexLocker lock(&m_unitsMutex);
        units = m_units;
    }
    bool all = true;
    for (LOCTradeProcessUnit *unit : qAsConst(units))
        all = unit->stopProcessUnit() && all;
    return all;
}

bool LOCTradeProcessManager::refuse(const QString &traderId, LOCTradeCommandBase &command,
                                    const Completion &completion) const
{
    const LOCTradeProcessUnit *unit = findUnit(traderId);
    if (!unit) {
        LOG(ERROR) << QStringLiteral("未能找到对应的tradeID：") << traderId;
        command.m_result = -2;
    } else if (unit->getStatus() != 2) {
        LOG(ERROR) << QStringLiteral("process unit的当前状态错误:%1   tradeID：%2")
                          .arg(QString::number(unit->getStatus()), traderId);
        command.m_result = -1;
    } else {
        return false;
    }
    if (completion)
        completion(&command);
    return true;
}

void LOCTradeProcessManager::reqOrderInsert(const QString &traderId, const QString &, MRVTradeDirectionType,
                                            MRVTradeOffsetType, double, int, int, MRVTradeOrderType,
                                            MRVTradeHedgeType, Completion completion)
{
    LOCTradeCommandReqOrderInsert command;
    if (refuse(traderId, command, completion))
        return;
    // A confirmed unit cannot exist without a local engine.
    LOG(ERROR) << QStringLiteral("本地交易引擎不可用，tradeID：") << traderId;
    command.m_result = -4;
    if (completion)
        completion(&command);
}

void LOCTradeProcessManager::reqCTPConditionOrderInsert(const QString &traderId, const QString &,
                                                        CTPConditionOrderDirection, CTPConditionOrderOffset,
                                                        CTPConditionOrderPriceTriggerMode, double,
                                                        CTPConditionOrderPriceInputMode, double, int,
                                                        CTPConditionOrderValidTimeRange, int, Completion completion)
{
    LOCTradeCommandReqCTPCondOrderInsert command;
    if (refuse(traderId, command, completion))
        return;
    LOG(ERROR) << QStringLiteral("本地交易引擎不可用，tradeID：") << traderId;
    command.m_result = -4;
    if (completion)
        completion(&command);
}
