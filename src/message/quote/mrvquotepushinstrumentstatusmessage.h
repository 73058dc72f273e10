#pragma once

#include "message/quote/mrvquotemessagebase.h"

// A change of an instrument's trading state (';').
class MRVQuotePushInstrumentStatusMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 59;

    explicit MRVQuotePushInstrumentStatusMessage(qint32 sessionId);

    QString toString() override;

    const QString &getInstrumentId() const { return m_instrumentId; }
    qint32 getStatus() const { return m_status; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    QString m_instrumentId;
    qint32 m_status = 0;
};
