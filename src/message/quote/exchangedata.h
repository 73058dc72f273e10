#pragma once

#include <QString>

// One exchange of the quote server's exchange list.
struct ExchangeData
{
    QString exchangeID;
    QString exchangeName;
};
