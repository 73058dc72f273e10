#pragma once

#include "message/instrumentcommissionratedata.h"
#include "message/instrumentmarginratedata.h"
#include "message/settlementinfodata.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvordermodel.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// What an account command answered, the same shape on both roads, so that a window reads one record
// whatever road its accounts trade on.
struct MRVAccountCommandResult
{
    enum Command : int {
        Start,
        SingleAccountStart,
        Stop,
        OrderInsert,
        OrderAction,
        ConditionOrderInsert,
        CloseAndReverse,
        SettlementInfo,
        MarginRate,
        CommissionRate,
        UnfinishedOrders
    };

    Command command = Start;
    MRVAccountRoad road = MRVAccountRoad::None;
    // The road's own record code, unchanged: on the cloud road the trader manager's code (0, -1000
    // no trader, -999 not ready, -9999 not sent or no reply; start and stop 1 some, 2 all failed);
    // on the local road the command's result (0, -1 not confirmed, -2 no unit, -3 refused, -4 no
    // counter object, -5 the counter does not answer), the start and stop outcome (0, 1, 2) or the
    // close-and-reverse answer (0 to 4).
    int code = 0;
    // What the server or counter answered: the cloud reply's result code, or the error id of a
    // query's answer record; 0 when nothing answered.
    int returnCode = 0;
    // The road's text for a failing code; empty when the code is 0.
    QString message;

    QList<MRVHttpAccount> failedAccounts;
    QList<MRVHttpAccount> missingBrokerAccounts; // cloud start: a custom broker nobody knows
    InstrumentMarginRateData marginRate;
    InstrumentCommissionRateData commissionRate;
    SettlementInfoData settlementInfo;
    // Trader id -> its orders not yet traded or partly traded; ready cloud traders only.
    QMap<QString, QList<MRVOrderModel>> unfinishedOrders;

    bool ok() const { return code == 0; }
    // Nothing answered (the cloud road's -9999: not sent, timed out or its connection dropped). An
    // order may still have reached the server, so this is no refusal: its pushes tell.
    bool unanswered() const { return road == MRVAccountRoad::Cloud && code == -9999; }
};

Q_DECLARE_METATYPE(MRVAccountCommandResult)
