#pragma once

#include "message/quote/fetchquoteitem.h"
#include "message/quote/mrvquotemessagebase.h"

#include <QList>

// A quote snapshot of the listed instruments from the backup source; its records carry no status.
class MRVFetchBackupQuoteMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 124;

    explicit MRVFetchBackupQuoteMessage(qint32 sessionId);

    // Appends the id unless it is already listed (exact comparison).
    void addInstrument(const QString &instrumentId);
    const QList<FetchQuoteItem> &quoteItems() const { return m_quoteItems; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<FetchQuoteItem> m_quoteItems;
};
