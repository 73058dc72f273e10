#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvordermodel.h"
#include <QList>

// The account's whole order list, after login.
class MRVTradePushOrderListMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = '4';

    explicit MRVTradePushOrderListMessage(qint32 sessionId);

    QString toString() override;

    qint32 errorCode = 0;
    QString errorMessage;
    QList<MRVOrderModel> orderList;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
