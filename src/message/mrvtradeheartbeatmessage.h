#pragma once

#include "message/mrvmessagebase.h"

// Keeps a cloud account's long connection alive; sent on that connection every few seconds. Empty bodies both ways.
class MRVTradeHeartbeatMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 11;

    explicit MRVTradeHeartbeatMessage(qint32 sessionId);

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
