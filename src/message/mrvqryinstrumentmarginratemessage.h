/*
 * Holds the request fields and the reply record of the margin rate query, command 30. hedgeType
 * starts as speculation, so a caller sets it only for another hedge type.
 */
#pragma once

#include "message/instrumentmarginratedata.h"
#include "message/mrvmessagebase.h"
#include "model/mrvtradetypes.h"

class MRVQryInstrumentMarginRateMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 30;

    explicit MRVQryInstrumentMarginRateMessage(qint32 sessionId);

    QString toString() override;

    QString instrumentid;
    MRVTradeHedgeType hedgeType = TradeHedgeSpeculation; // one byte on the wire
    InstrumentMarginRateData marginRate;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
