#pragma once

#include "model/mrvoptioninstrumentmodel.h"
#include "quote/publishedvalue.h"

#include <QList>
#include <QHash>
#include <QMap>
#include <QObject>
#include <array>

// The options the quote server lists, by id and per exchange in the fixed exchange order. Each load
// replaces everything; readers on other threads see either the old or the new content, never a mix.
class MRVQuoteOptionInstrumentManager : public QObject
{
    Q_OBJECT
public:
    static MRVQuoteOptionInstrumentManager *getInstance();
    // "DCE", "CZCE", "SHFE", "CFFEX", "INE", "GFEX".
    static const QStringList &exchangeOrder();

    void setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options);
    MRVOptionInstrumentModel getOptionInstrumentModel(const QString &optionID, bool *found = nullptr) const;
    QList<MRVOptionInstrumentModel> getOptionInstrumentModelsOfExchange(const QString &exchangeID) const;
    QList<MRVOptionInstrumentModel> getOptionInstrumentModelsOfProduct(const QString &exchangeID,
                                                                       const QString &productID) const;

signals:
    void optionInstrumentSettingFinished();

private:
    MRVQuoteOptionInstrumentManager() = default;

    struct State
    {
        QHash<QString, MRVOptionInstrumentModel> options; // searched by id only
        std::array<QList<MRVOptionInstrumentModel>, 6> lists;
    };
    PublishedValue<State> m_state;
};
