#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "model/mrvinstrumentmodel.h"

#include <QList>

// The instrument lists that share one request (no body) and one record layout: the plain, main
// and night lists, which differ in their command only.
class MRVQuoteInstrumentListMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    const QList<MRVInstrumentModel> &instrumentList() const { return m_instrumentList; }

    // Named after the concrete message's class.
    QString toString() override;

protected:
    MRVQuoteInstrumentListMessage(qint8 commandId, qint32 sessionId);

    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<MRVInstrumentModel> m_instrumentList;
};
