#pragma once

#include "manager/mrvorderfanout.h"
#include "model/mrvordermodel.h"

#include <QList>
#include <QString>

// The long-term ("永久有效") conditional orders each user sent to cloud accounts. The trade
// server's order records carry no validity, so the terminal keeps, per user of the user centre, which
// of its cloud conditional orders were sent valid until cancelled: after a restart a held order the
// server lists is known again as long-term by its account, custom number, instrument, side, volume
// and trigger. Kept in the settings store; GUI thread only.
class MRVKeptConditionOrders
{
public:
    // Before a long-term conditional order of a cloud account leaves.
    static void remember(qint64 userId, const MRVFanOutLeg &leg);
    static bool isLongTerm(qint64 userId, const QString &accountId, const MRVOrderModel &order);
    // Reported triggered: a plain order at the server from then on.
    static void forget(qint64 userId, const QString &accountId, const MRVOrderModel &order);
    // An account's whole order list arrived: what it no longer lists as held is forgotten.
    static void keepListed(qint64 userId, const QString &accountId, const QList<MRVOrderModel> &orders);
};
