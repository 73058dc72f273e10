#pragma once

#include "model/mrvproductmodel.h"
#include "quote/publishedvalue.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>

// Products with their trading-time sections, futures and the option products the reference load
// builds. Written on the quote thread, read from any thread through consistent snapshots.
class MRVQuoteProductManager : public QObject
{
    Q_OBJECT
public:
    static MRVQuoteProductManager *getInstance();

    void setProductModel(const QList<MRVProductModel> &products);
    MRVProductModel getProductModel(const QString &productID, bool *found = nullptr) const;
    QList<MRVProductModel> getProductModels() const;
    QList<MRVProductModel> getProductModelsOfExchange(const QString &exchangeID) const;
    // Whether the product trades at a time of day given as HHMMSS (minute precision, both ends in).
    bool isInTradingTime(const QString &productID, int time) const;
    MRVProductModel getArbitaryProductModelOfCombination(const QString &combinationID) const;
    QPair<MRVProductModel, MRVProductModel> getProductModelOfCombination(const QString &combinationID) const;

    static bool sectionContains(const MRVTradingTimeSection &section, int hhmm);

signals:
    void productSettingFinished();

private:
    MRVQuoteProductManager() = default;

    PublishedValue<QMap<QString, MRVProductModel>> m_products;
};
