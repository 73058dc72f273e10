#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvtradetypes.h"

// Closes the position of one side and, with backhandFlag, opens the reverse; the server places
// both orders.
class MRVTradeCloseAndBackhandMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 75;

    explicit MRVTradeCloseAndBackhandMessage(qint32 sessionId);

    QString toString() override;

    QString instrumentid;
    MRVTradeDirectionType direction = TradeDirectionBuy; // 0 the long position, 1 the short one
    bool backhandFlag = false;
    qint32 result = -1;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
