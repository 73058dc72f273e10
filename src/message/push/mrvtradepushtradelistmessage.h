#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvtrademodel.h"
#include <QList>

// The account's whole trade list, the last of the lists after login.
class MRVTradePushTradeListMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = '5';

    explicit MRVTradePushTradeListMessage(qint32 sessionId);

    QString toString() override;

    QList<MRVTradeModel> tradeList;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
