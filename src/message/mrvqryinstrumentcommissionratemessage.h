/*
 * Pairs instrumentid with a commissionRate record under command 40, and overrides the
 * MRVMessageBase hooks for the request body, the reply body and the text form.
 */
#pragma once

#include "message/instrumentcommissionratedata.h"
#include "message/mrvmessagebase.h"

class MRVQryInstrumentCommissionRateMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 40;

    explicit MRVQryInstrumentCommissionRateMessage(qint32 sessionId);

    QString toString() override;

    QString instrumentid;
    InstrumentCommissionRateData commissionRate;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
