#pragma once

#include <QMetaType>

// Kind of a settlement-statement query: 0 the statement of a trading day (date as yyyyMMdd),
// 1 of a month (yyyyMM). The cloud road also takes 2, the plain query, sent with an empty day.
enum QuerySettlementInfoType : int {
    QuerySettlementInfoDaily = 0,
    QuerySettlementInfoMonthly = 1,
    QuerySettlementInfoPlain = 2
};

Q_DECLARE_METATYPE(QuerySettlementInfoType)
