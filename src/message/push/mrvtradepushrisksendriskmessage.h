#pragma once

#include "message/mrvmessagebase.h"

// A risk-control notice for the account, shown in the in-app log.
class MRVTradePushRiskSendRiskMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = 'M';

    explicit MRVTradePushRiskSendRiskMessage(qint32 sessionId);

    QString toString() override;

    qint64 accountid = 0;
    qint64 riskTime = 0;
    QString bigtype;
    QString subtype;
    QString riskText;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
