#pragma once

#include <QString>
#include <QtGlobal>

// One row of t_order_group: one order of one account, tagged with the group of the action that
// sent it. Ids are 64-bit: user-centre ids do not fit 32 bits.
struct MRVDBOrderGroup {
    qint64 id = 0;
    QString orderGroupId;
    QString orderId;
    qint64 accountId = 0;
    qint64 userId = 0;
    int tradingDay = 0;
    // The terminal's custom number the order was sent with: a server may number its orders again
    // within the day, so the order id alone does not name one order. 0 in rows stored before the
    // number was kept; such a row names no order.
    int customNo = 0;
};
