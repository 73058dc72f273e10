#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "model/mrvinstrumentmodel.h"

#include <QList>

// The instruments of the night session.
class MRVQuoteGetNightInstrumentMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(109);

    explicit MRVQuoteGetNightInstrumentMessage(qint32 sessionId);

    const QList<MRVInstrumentModel> &instrumentList() const { return m_instrumentList; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<MRVInstrumentModel> m_instrumentList;
};
