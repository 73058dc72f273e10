#pragma once

#include "message/quote/fetchquoteitem.h"
#include "message/quote/mrvquotemessagebase.h"

#include <QList>

// A quote snapshot of the listed instruments; the main and the backup source share the request
// and the record layout, except that the backup's records carry no status.
class MRVFetchQuoteMessageBase : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    // Appends the id unless it is already listed (exact comparison).
    void addInstrument(const QString &instrumentId);
    const QList<FetchQuoteItem> &quoteItems() const { return m_quoteItems; }

    // Named after the concrete message's class.
    QString toString() override;

protected:
    MRVFetchQuoteMessageBase(qint8 commandId, qint32 sessionId, bool statusOnWire);

    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<FetchQuoteItem> m_quoteItems;
    bool m_statusOnWire;
};
