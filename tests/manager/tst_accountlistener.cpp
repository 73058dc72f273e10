/*
 * Drives the single-account listener interface through a base pointer, once with a class that
 * overrides nothing and once with one that overrides two operations. Both tests build a bare
 * account on the stack and hand it with a listener to the same driver function, so the listener is
 * what differs between them. The recording listener turns each call it receives into one line of
 * text, which lets a single list comparison check arguments, order and number of calls together.
 */
#include "manager/itraderdatasingleaccountlistener.h"

#include <QtTest>

#include <type_traits>

namespace {
// Overrides nothing: every call lands in the interface's empty bodies.
class SilentListener : public ITraderDataSingleAccountListener
{
};

// Overrides two operations and records what reaches them through the interface.
class OrderListener : public ITraderDataSingleAccountListener
{
public:
    void orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override
    {
        calls << QStringLiteral("orderChanged %1 %2 %3").arg(account->id).arg(orders.size()).arg(int(kind));
    }
    void orderActionError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source,
                          int errorId, QString errorText, const MRVOrderModel &order) override
    {
        // Joined piece by piece rather than through arg(), so a percent sign in the free error
        // text cannot be taken for a marker.
        calls << QStringLiteral("orderActionError ") + account->id + QLatin1Char(' ')
                + QString::number(int(source)) + QLatin1Char(' ') + QString::number(errorId)
                + QLatin1Char(' ') + errorText + QLatin1Char(' ') + order.m_orderID;
    }
    QStringList calls;
};

void callEveryOperation(ITraderDataSingleAccountListener *listener, MRVTraderDataManager::TraderData *account)
{
    MRVOrderModel order;
    order.m_orderID = QStringLiteral("7");
    listener->statusChanged(account, TraderStatusConfirmed);
    listener->accountChanged(account, MRVAccountModel(), MRVTraderDataManager::AccountChangeReplay);
    listener->positionChanged(account, {MRVInvestorPositionModel()}, MRVTraderDataManager::PositionChangeAll);
    listener->orderChanged(account, {order}, MRVTraderDataManager::OrderChangeAdded);
    // This code and text differ from those of orderActionError() below, so a call that landed in
    // the wrong override would show in the recorded line.
    listener->orderError(account, OrderErrorSourceCounterOrder, 15, QStringLiteral("rejected"), order);
    listener->orderAction(account, order);
    listener->orderActionError(account, OrderErrorSourceCounterAction, 26, QStringLiteral("too late"), order);
    listener->tradeChanged(account, {MRVTradeModel()}, MRVTraderDataManager::TradeChangeAll);
    listener->accountStatusChanged(account, PushAccountStatusType(), 1600000000000LL, {});
    listener->settlementInfoReceived(account, LOCSettlementInfo());
}
} // namespace

class TestAccountListener : public QObject
{
    Q_OBJECT
private slots:
    void emptyListenerTakesEveryCall();
    void overridesAreReachedThroughTheInterface();
};

void TestAccountListener::emptyListenerTakesEveryCall()
{
    // Never deleted through the interface: listeners are destroyed as their own class.
    static_assert(!std::is_destructible<ITraderDataSingleAccountListener>::value,
                  "the interface must not be destructible on its own");
    MRVTraderDataManager::TraderData account;
    account.id = QStringLiteral("42");
    SilentListener listener;
    callEveryOperation(&listener, &account);
    QCOMPARE(account.id, QStringLiteral("42"));
}

void TestAccountListener::overridesAreReachedThroughTheInterface()
{
    MRVTraderDataManager::TraderData account;
    account.id = QStringLiteral("42");
    OrderListener listener;
    callEveryOperation(&listener, &account);
    // The second 1 and the 4 are the numeric values of OrderChangeAdded and
    // OrderErrorSourceCounterAction, so renumbering either enum fails here. The other operations
    // leave no line, and an extra one would fail the comparison too.
    QCOMPARE(listener.calls, QStringList({QStringLiteral("orderChanged 42 1 1"),
                                          QStringLiteral("orderActionError 42 4 26 too late 7")}));
}

QTEST_GUILESS_MAIN(TestAccountListener)
#include "tst_accountlistener.moc"
