#pragma once

#include "message/mrvmessagebase.h"

// After a confirmed login: the server answers and pushes the account's lists on the long connection. Empty bodies both ways.
class MRVTradeInitMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 105;

    explicit MRVTradeInitMessage(qint32 sessionId);

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
