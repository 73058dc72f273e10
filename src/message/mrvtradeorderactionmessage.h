#pragma once

#include "message/mrvmessagebase.h"

// A cancel of a cloud account's order. The reply's result is read whatever the errorID byte says.
class MRVTradeOrderActionMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 71;

    explicit MRVTradeOrderActionMessage(qint32 sessionId);

    QString toString() override;

    QString orderid;
    qint32 result = -1;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
