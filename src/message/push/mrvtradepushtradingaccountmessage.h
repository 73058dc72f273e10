/*
 * Declares the funds push, which carries its own error code and text besides the funds block.
 */
#pragma once

#include "message/mrvmessagebase.h"
#include "message/push/tradingaccountdata.h"

// The account's funds.
class MRVTradePushTradingAccountMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = '2';

    explicit MRVTradePushTradingAccountMessage(qint32 sessionId);

    QString toString() override;

    qint32 errorCode = 0;
    QString errorMessage;
    // Holds its default zeros and empty strings until a push with errorCode 0 has been decoded.
    TradingAccountData accountinfo;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
