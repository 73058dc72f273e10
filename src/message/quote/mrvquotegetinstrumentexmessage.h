#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/instrumentexdata.h"

#include <QList>

// The instrument list in its extended form (the one the quote manager asks for).
class MRVQuoteGetInstrumentExMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(106);

    explicit MRVQuoteGetInstrumentExMessage(qint32 sessionId);

    const QList<InstrumentExData> &instrumentExList() const { return m_instrumentExList; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<InstrumentExData> m_instrumentExList;
};
