#pragma once

#include "util/mrvbasecommandresult.h"
#include "model/mrvordermodel.h"
#include <QList>
#include <QMap>
#include <QString>

// Result of MRVTraderManager::reqUnfinishedOrder.
class MRVReqUnfinishedOrderResult : public MRVBaseCommandResult
{
public:
    // Ready traders only: trader id -> its orders not yet traded or partly traded.
    QMap<QString, QList<MRVOrderModel>> unfinishedOrders;
};
