#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "model/mrvproductmodel.h"

#include <QList>

// The product list with the trading-time sections. Its command code 130 travels as the byte 0x82.
class MRVQuoteGetProductMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(130);

    explicit MRVQuoteGetProductMessage(qint32 sessionId);

    const QList<MRVProductModel> &productList() const { return m_productList; }

    QString toString() override;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    QList<MRVProductModel> m_productList;
};
