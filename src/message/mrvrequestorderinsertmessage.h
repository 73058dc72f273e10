#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvtradetypes.h"

// An order of a cloud account. The reply's result is read whatever the errorID byte says.
class MRVRequestOrderInsertMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 70;

    explicit MRVRequestOrderInsertMessage(qint32 sessionId);

    QString toString() override;

    QString instrumentid;
    MRVTradeDirectionType direction = TradeDirectionBuy;
    MRVTradeOffsetType offset = TradeOffsetOpen;
    double price = 0.0;
    qint32 volume = 0;
    qint32 custom = 0;
    MRVTradeOrderType orderType = TradeOrderLimitPrice;
    MRVTradeHedgeType hedge = TradeHedgeSpeculation;

    qint32 result = -1;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
