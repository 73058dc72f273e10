#pragma once

#include "localctp/localmanager/loctradecommandbase.h"

#include <QString>

// An order for a local account, its enumerations already in the counter's character codes.
class LOCTradeCommandReqOrderInsert : public LOCTradeCommandBase
{
public:
    LOCTradeCommandReqOrderInsert() { m_commandType = 3; }

    QString m_instrumentID;
    QString m_exchangeID; // as the order's maker resolved it
    char m_direction = '0';
    char m_offset = '0';
    double m_price = 0.0;
    int m_volume = 0;
    int m_customNo = 0;
    char m_priceType = '2';
    char m_hedge = '1';
};
