#pragma once

#include "util/mrvhttpresult.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// A time-conditional order rule as the user centre stores it for one account: it fires on the server
// at a clock time (or seconds before or after the open) when its price condition holds. The field
// names are the JSON keys. The time-range rules add the range part at the end.
class MRVTimeCondOrderRule
{
public:
    // A rule read from a reply object: 21 keys, each through its value reader, so a missing key gives
    // the reader's fall-back; the range part keeps its start values.
    static MRVTimeCondOrderRule fromJson(const QJsonObject &o);

    qint64 id = 0;
    qint64 userId = 0;
    qint64 accountId = 0;
    QString instrumentId;
    QString time; // "HH:mm:ss"; empty in a rule relative to the open
    int triggerMode = -1; // -1 none, 0 <, 1 >, 2 <=, 3 >=
    double triggerPrice = -100000000.0;
    int tradeDirection = 0; // 0 buy, 1 sell
    int tradeOffset = 0; // 0 open, 2 close
    int priceOrderMode = 0; // 0 counterparty, 1 market, 2 over price, 3 customOrderPrice
    double customOrderPrice = -100000000.0;
    int volume = -1;
    int validTimeRange = 0; // 0 for the day, 1 until deleted
    int valid = 1;
    int triggerState = 0; // 0 waiting, 1 triggered (set by the server)
    int overdue = 0;
    QString tradingDate; // set by the server, never sent
    int yesterdayOrToday = -1; // 0 today, 1 an earlier day (set by the server, never sent)
    int timeOrOpen = 0; // 0 clock time, 1 relative to the open
    int qianOrHou = -1; // with timeOrOpen 1: 0 before the open, 1 after it
    int seconds = -1;
    // Range part.
    QString productId;
    int tradeordertype = 0;
    int tradehedgetype = 0;
    int customno = -1;
    int istimerangeorder = 0;
};

Q_DECLARE_METATYPE(MRVTimeCondOrderRule)

// The result records of the calls that return rules.
class MRVHttpTimeCondOrderRuleListResult : public MRVHttpResult
{
public:
    QList<MRVTimeCondOrderRule> data;
};

class MRVHttpTimeCondOrderRuleResult : public MRVHttpResult
{
public:
    MRVTimeCondOrderRule data;
};
