#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "model/mrvinstrumentmodel.h"

#include <QList>

// The plain instrument list; nothing sends it, the extended list replaces it.
class MRVQuoteGetInstrumentMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(107);

    explicit MRVQuoteGetInstrumentMessage(qint32 sessionId);

    const QList<MRVInstrumentModel> &instrumentList() const { return m_instrumentList; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<MRVInstrumentModel> m_instrumentList;
};
