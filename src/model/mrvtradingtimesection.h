#pragma once

#include <QtGlobal>

// One trading-time section of a product.
class MRVTradingTimeSection
{
public:
    qint16 m_start = 0; // HHMM: 900 is 09:00
    qint16 m_end = 0; // HHMM: 230 is 02:30
    qint8 m_sectionFlag = 0; // carried as received
    qint8 m_nextDay = 0; // non-zero when the section ends on the next day
};
