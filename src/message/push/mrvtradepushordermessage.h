#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvordermodel.h"
#include "model/mrvtradetypes.h"

// One order's new state, or its rejection.
class MRVTradePushOrderMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = 'F';

    explicit MRVTradePushOrderMessage(qint32 sessionId);

    QString toString() override;

    bool isError = false;
    qint32 errorCode = 0;
    QString errorMessage;
    TradeOrderErrorSourceType errorSource = TradeOrderErrorSourceType(0); // 0 while isError is false
    MRVOrderModel orderModel;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
