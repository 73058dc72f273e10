#pragma once

#include "message/quote/exchangedata.h"
#include "quote/publishedvalue.h"

#include <QList>
#include <QMap>
#include <QObject>

// The exchanges the quote server lists. Filled on the quote thread by each reference load, read
// from any thread.
class MRVQuoteExchangeManager : public QObject
{
    Q_OBJECT
public:
    static MRVQuoteExchangeManager *getInstance();

    void setExchangeModel(const QList<ExchangeData> &exchanges);
    ExchangeData getExchange(const QString &exchangeID, bool *found = nullptr) const;
    QList<ExchangeData> getExchangeModels() const;

signals:
    void exchangeSettingFinished();

private:
    MRVQuoteExchangeManager() = default;

    PublishedValue<QMap<QString, ExchangeData>> m_exchanges;
};
