#pragma once

#include "message/mrvmessagebase.h"
#include "message/settlementinfoconfirmdata.h"

// Confirms the last settlement statement; a cloud account is ready to trade only once confirmed.
class MRVSettlementInfoConfirmMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 111;

    explicit MRVSettlementInfoConfirmMessage(qint32 sessionId);

    QString toString() override;

    SettlementInfoConfirmData confirmData;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
