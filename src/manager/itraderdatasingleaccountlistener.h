#pragma once

// The data hub's header forward-declares this interface and must not include this file.
#include "manager/mrvtraderdatamanager.h"

#include <QList>
#include <QString>

// How the data hub reports an account's changes to whoever registered for them. Every operation
// is called on the GUI thread, on each registered listener in registration order, after the hub
// has updated the account's TraderData. The arguments are references into the hub's data or
// temporaries: valid only during the call, never to be kept. A listener overrides only what it
// needs.
class ITraderDataSingleAccountListener
{
public:
    virtual void statusChanged(MRVTraderDataManager::TraderData * /*account*/,
                               MRVTraderStatus /*status*/)
    {
    }

    virtual void accountChanged(MRVTraderDataManager::TraderData * /*account*/,
                                const MRVAccountModel & /*funds*/,
                                MRVTraderDataManager::AccountChangeType /*kind*/)
    {
    }

    virtual void positionChanged(MRVTraderDataManager::TraderData * /*account*/,
                                 const QList<MRVInvestorPositionModel> & /*positions*/,
                                 MRVTraderDataManager::PositionChangeType /*kind*/)
    {
    }

    virtual void orderChanged(MRVTraderDataManager::TraderData * /*account*/,
                              const QList<MRVOrderModel> & /*orders*/,
                              MRVTraderDataManager::OrderChangeType /*kind*/)
    {
    }

    virtual void orderError(MRVTraderDataManager::TraderData * /*account*/,
                            TradeOrderErrorSourceType /*source*/, int /*errorId*/,
                            QString /*errorText*/, const MRVOrderModel & /*order*/)
    {
    }

    virtual void orderAction(MRVTraderDataManager::TraderData * /*account*/,
                             const MRVOrderModel & /*order*/)
    {
    }

    virtual void orderActionError(MRVTraderDataManager::TraderData * /*account*/,
                                  TradeOrderErrorSourceType /*source*/, int /*errorId*/,
                                  QString /*errorText*/, const MRVOrderModel & /*order*/)
    {
    }

    virtual void tradeChanged(MRVTraderDataManager::TraderData * /*account*/,
                              const QList<MRVTradeModel> & /*trades*/,
                              MRVTraderDataManager::TradeChangeType /*kind*/)
    {
    }

    // The account's merged permission and warning list after a status push.
    virtual void accountStatusChanged(
        MRVTraderDataManager::TraderData * /*account*/, PushAccountStatusType /*type*/,
        qint64 /*timestamp*/,
        const QList<MRVTradePushAccountStatusMessage::AccountStatusData> & /*statusList*/)
    {
    }

    virtual void settlementInfoReceived(MRVTraderDataManager::TraderData * /*account*/,
                                        const LOCSettlementInfo & /*statement*/)
    {
    }

protected:
    // Listeners are destroyed through their own class, never through this interface, and remove
    // themselves from the hub first.
    ~ITraderDataSingleAccountListener() = default;
};
