/*
 * Chooses the road that carries an account and holds the rules both roads share on cancelling,
 * conditional orders and refused logins. guarded turns a caller's handler into a completion for
 * the engine: calling it emits a relay object's signal, which reaches the handler on the context's
 * thread. The two road implementations are function-local statics, so all callers share one of
 * each and own neither.
 */
#include "manager/mrvaccountcommands.h"

#include "localctp/locctpfields.h"
#include "manager/loccomplicatedtrademanager.h"
#include "manager/mrvcloudaccountcommands.h"
#include "service/mrvbrokerinfomanager.h"
#include "manager/mrvlocalaccountcommands.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"

#include <memory>

namespace {

// Carries one answer to the context: Qt drops a connection whose receiver is gone, and an
// automatic connection calls at once on the context's own thread and queues from any other.
class AnswerRelay : public QObject
{
    Q_OBJECT
signals:
    void answered(MRVAccountCommandResult result);
};

} // namespace

MRVAccountCommands::~MRVAccountCommands() = default;

MRVAccountCommands *MRVAccountCommands::forRoad(MRVAccountRoad road)
{
    static MRVCloudAccountCommands cloud;
    static MRVLocalAccountCommands local;
    switch (road) {
    case MRVAccountRoad::Cloud:
        return &cloud;
    case MRVAccountRoad::Local:
        return &local;
    case MRVAccountRoad::None:
        // An account without a road gets null, and forAccount passes it on unchecked, so its
        // callers must test for it.
        break;
    }
    return nullptr;
}

QList<MRVHttpAccount> MRVAccountCommands::onRoad(const QList<MRVHttpAccount> &accounts, MRVAccountRoad road)
{
    QList<MRVHttpAccount> result;
    for (const MRVHttpAccount &account : accounts) {
        if (account.road() == road)
            result << account;
    }
    return result;
}

void MRVAccountCommands::forEachRoad(
    const QList<MRVHttpAccount> &accounts,
    const std::function<void(MRVAccountCommands *, const QList<MRVHttpAccount> &)> &work)
{
    // None is absent from this list, so work never receives a null implementation.
    for (MRVAccountRoad road : {MRVAccountRoad::Local, MRVAccountRoad::Cloud}) {
        const QList<MRVHttpAccount> some = onRoad(accounts, road);
        if (!some.isEmpty())
            work(forRoad(road), some);
    }
}

bool MRVAccountCommands::needsClientAuthentication(const QString &counterCode)
{
    return locctp::needsClientAuthentication(locctp::counterVariantFromCode(counterCode));
}

QString MRVAccountCommands::loginRefusalText(int errorId, const QString &reason)
{
    // The counter's own words win over the code: code 3 gives its fixed text only when the reason
    // is empty, and a code such as 7 then falls through to the numbered text.
    if (!reason.isEmpty())
        return reason;
    if (errorId == 3)
        return QObject::tr("不合法的登录");
    if (errorId == 75)
        return QObject::tr("连续登录失败次数超限，登录被禁止");
    return QObject::tr("登录失败，错误码：%1").arg(errorId);
}

bool MRVAccountCommands::isCancellable(const MRVOrderModel &order, MRVAccountRoad road)
{
    // Status 5 depends on the road: it can be cancelled on the local one, but not on the cloud or
    // when the road is None.
    return order.orderStatus == 0 || order.orderStatus == 1 || (road == MRVAccountRoad::Local && order.orderStatus == 5);
}

bool MRVAccountCommands::isCancellable(const MRVOrderModel &order, qint64 accountId)
{
    // The road matters only for a triggered order: the hub is not searched for the others.
    if (order.orderStatus != 5)
        return isCancellable(order, MRVAccountRoad::None);
    return isCancellable(order, MRVTraderDataManager::getInstance()->roadOf(accountId));
}

bool MRVAccountCommands::isMakersCounter(const QString &counterCode)
{
    return counterCode == QLatin1String("DEZ") || counterCode == QLatin1String("VAVUDU");
}

MRVAccountCommands::ConditionOrderEligibility MRVAccountCommands::conditionOrderEligibility(
    const MRVHttpAccount &account)
{
    if (account.road() == MRVAccountRoad::Local) {
        const int variant = forRoad(MRVAccountRoad::Local)->counterVariant(QString::number(account.id));
        // Without a unit the counter is not known yet, so this is kept apart from Ineligible.
        if (variant == noVariant)
            return ConditionOrderEligibility::NotStarted;
        return variant == 1 ? ConditionOrderEligibility::Eligible : ConditionOrderEligibility::Ineligible;
    }
    bool eligible = false;
    if (account.customBrokerId > 0) {
        // A custom broker that is gone makes the account ineligible: the broker list is not asked.
        const MRVHttpCustomBroker broker = MRVUserManager::instance()->findCustomBroker(account.customBrokerId);
        // An id of 0 marks a custom broker that was not found; below, an empty brokerId does the
        // same for the broker list.
        eligible = broker.id != 0 && isMakersCounter(broker.serverType);
    } else {
        const MRVTradeBrokerInfo info = MRVBrokerInfoManager::getInstance()->getBrokerInfo(account.brokerid);
        eligible = !info.brokerId.isEmpty() && isMakersCounter(info.counterType);
    }
    return eligible ? ConditionOrderEligibility::Eligible : ConditionOrderEligibility::Ineligible;
}

MRVAccountCommands::Deliver MRVAccountCommands::guarded(QObject *context, Handler handler)
{
    // The empty function returned here must be tested before it is called, since calling an empty
    // std::function throws.
    if (!context || !handler)
        return {};
    // A queued signal can carry the result only once its type is registered; the static makes that
    // happen a single time.
    static const int registered = qRegisterMetaType<MRVAccountCommandResult>("MRVAccountCommandResult");
    Q_UNUSED(registered)
    auto *relay = new AnswerRelay;
    QObject::connect(relay, &AnswerRelay::answered, context,
                     [handler = std::move(handler)](const MRVAccountCommandResult &result) { handler(result); });
    // The relay goes when the engine drops the completion, answered or not (a quitting program
    // drops them unanswered).
    std::shared_ptr<AnswerRelay> owner(relay, [](AnswerRelay *r) { r->deleteLater(); });
    // Copies of the completion share one owner, so the relay lives until the last copy goes.
    // Nothing here counts calls: the handler runs at most once only if the engine calls at most
    // once.
    return [owner](const MRVAccountCommandResult &result) { emit owner->answered(result); };
}

void MRVAccountCommands::endHeldOrders(const QList<MRVHttpAccount> &accounts)
{
    const QString reason = QObject::tr("账户停止");
    // Delayed orders go first, because a delayed close-and-reverse coming due in between could
    // start a new record. An empty list must not be passed in by a stop of no accounts:
    // endRecordsOf takes it as every account.
    MRVOrderInsertTimer::getInstance()->withdrawAccounts(accounts, reason);
    LOCComplicatedTradeManager::endRecordsOf(accounts, reason);
}

#include "mrvaccountcommands.moc"
