#pragma once

#include "message/quote/mrvquotemessagebase.h"

// Never sent: handed to a subscription's completion function when no request had to go to the
// server, so that the function always receives a message.
class MRVQuoteRegistNoImplMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    explicit MRVQuoteRegistNoImplMessage(qint32 sessionId);

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &) override { return true; }
    void encodeRequestExecute(MRVByteBufWriter &) override {}
};
