#pragma once

#include "message/quote/mrvquotemessagebase.h"

// A change of a trading state: the instrument's or the combination's. The two pushes differ in
// command and in how the id travels (10 fixed bytes for an instrument, a string for a combination).
class MRVQuotePushStatusMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    // Named after the concrete message's class.
    QString toString() override;

    const QString &getInstrumentId() const { return m_instrumentId; }
    qint32 getStatus() const { return m_status; }

protected:
    // fixedLengthId: the id is 10 fixed bytes, else a string.
    MRVQuotePushStatusMessage(qint8 commandId, qint32 sessionId, bool fixedLengthId);

    // The body after the errorID check, which each push makes itself so that its log line names
    // its own source.
    bool decodeBody(MRVByteBufReader &reader);
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    bool m_fixedLengthId;
    QString m_instrumentId;
    qint32 m_status = 0;
};
