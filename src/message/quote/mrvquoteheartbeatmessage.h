#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquoteserverstatusmodel.h"

// The heartbeat of the long connection; its reply (opcode 120, 'x') carries the server's clock.
class MRVQuoteHeartbeatMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 120;

    explicit MRVQuoteHeartbeatMessage(qint32 sessionId);

    QString toString() override;
    const MRVQuoteServerStatusModel &getServerStatus() const { return m_status; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    MRVQuoteServerStatusModel m_status;
};
