#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvordermodel.h"

// An order as cancelled.
class MRVTradePushOrderCancelMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = 'G';

    explicit MRVTradePushOrderCancelMessage(qint32 sessionId);

    QString toString() override;

    MRVOrderModel orderModel;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
