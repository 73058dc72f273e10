#pragma once

#include "localctp/localmanager/closeandbackhandreturntype.h"
#include "model/mrvtradetypes.h"

#include <QObject>
#include <QString>

// Close-and-reverse of local accounts. This build has no local trading engine: the request is
// checked against the data hub as the real manager checks it (record, login state, position) and,
// passing those checks, still answers "not logged in", since no local unit can send its orders.
// Reads the data hub, so it is called on the GUI thread.
class LOCComplicatedTradeManager : public QObject
{
    Q_OBJECT
public:
    static LOCComplicatedTradeManager *getInstance();

    CloseAndBackhandReturnType closeAndBackhand(QString traderId, QString instrumentId,
                                                MRVTradeDirectionType direction, int hour, int minute, int second,
                                                signed char dayOfWeek, signed char seq, bool backhand);

private:
    explicit LOCComplicatedTradeManager(QObject *parent = nullptr);
};
