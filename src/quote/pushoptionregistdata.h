/*
 * Returns a record to its unassigned state, clearing the in-use flag, code and counters, and
 * renders it as text.
 */
#pragma once

#include "quote/mrvquoteregistrecord.h"

// The registration record of one option.
class PushOptionRegistData : public MRVQuoteRegistRecord
{
public:
    void reset()
    {
        m_inUse = false;
        m_code.clear();
        clearCounters();
    }

    QString toString() const { return QStringLiteral("PushOptionRegistData optionid:") + m_code + countersText(); }
};
