/*
 * Fetches the exchanges: the request has an empty body, and the reply's id and name records are
 * collected for exchangeList().
 */
#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/exchangedata.h"

#include <QList>

// The exchange list. Its command code 129 travels as the byte 0x81.
class MRVQuoteGetExchangeMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    // 129 is above the qint8 maximum of 127, so the constant holds 129 - 256 = -127.
    static constexpr qint8 command = qint8(129);

    explicit MRVQuoteGetExchangeMessage(qint32 sessionId);

    const QList<ExchangeData> &exchangeList() const { return m_exchangeList; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<ExchangeData> m_exchangeList;
};
