#pragma once

#include "localctp/localmanager/locbackhandleg.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinstrumentresolution.h"

#include <QString>
#include <QVector>

// One close-and-reverse of one local account: the position it closes, its three legs and where it
// stands. States: 0 waiting for the quote snapshot, 1 closing orders sent, 2 closing orders working,
// 3 reverse order sent, 4 reverse order reported, 5 done, 6 failed; 1 to 4 count as running.
struct LOCBackhandData
{
    bool running() const { return m_state >= 1 && m_state <= 4; }

    QString m_traderId;
    QString m_accountName;
    // The instrument as the order was made with it (legs, exchange, tick); the id and the kind below
    // are read from it when the record starts.
    MRVInstrumentResolution m_instrument;
    QString m_instrumentId; // the combination id for a combination
    int m_direction = 0;    // of the position: 0 long, 1 short
    bool m_combination = false;
    int m_positionVolume = 0; // the reverse order's volume
    int m_closeVolume = 0;
    int m_closeTodayVolume = 0;
    bool m_backhandFlag = false; // a reverse order is wanted
    MRVInstrumentQuoteModel m_quote;
    int m_state = 0;
    QVector<int> m_stateTrace{0}; // every state taken, in order, for the log and diagnosis
    LOCBackhandLeg m_closeLeg;
    LOCBackhandLeg m_closeTodayLeg;
    LOCBackhandLeg m_reverseLeg;
};
