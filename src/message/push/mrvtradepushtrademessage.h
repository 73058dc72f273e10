#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvtrademodel.h"

// One fill.
class MRVTradePushTradeMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = 'H';

    explicit MRVTradePushTradeMessage(qint32 sessionId);

    QString toString() override;

    MRVTradeModel tradeModel;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
