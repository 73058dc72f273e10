#pragma once

#include "message/mrvmessagebase.h"
#include "message/settlementinfodata.h"

// Asks for the settlement statement of a day or a month.
class MRVReqQrySettlementInfoMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 114;

    explicit MRVReqQrySettlementInfoMessage(qint32 sessionId);

    QString toString() override;

    QString tradeDay;
    SettlementInfoData settlementInfo;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
