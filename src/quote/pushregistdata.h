#pragma once

#include "quote/mrvquoteregistrecord.h"

// The registration record of one futures or combination instrument.
class PushRegistData : public MRVQuoteRegistRecord
{
public:
    struct Spare
    {
        qint8 flag = 0;
        qint32 first = 0;
        qint32 second = 0;
    };

    // Unassigns the record: not in use, no code, counters and spare cleared; the quote is kept.
    void reset()
    {
        m_inUse = false;
        m_code.clear();
        clearCounters();
    }
    void clearCounters()
    {
        MRVQuoteRegistRecord::clearCounters();
        m_spare = Spare();
    }

    QString toString() const { return QStringLiteral("PushRegistData icode:") + m_code + countersText(); }

    Spare m_spare; // cleared with the counters; no other use
};
