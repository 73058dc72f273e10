#pragma once

#include "message/quote/mrvquotemessagebase.h"

// A change of a combination's trading state ('E').
class MRVQuotePushCombinationStatusMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 69;

    explicit MRVQuotePushCombinationStatusMessage(qint32 sessionId);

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
