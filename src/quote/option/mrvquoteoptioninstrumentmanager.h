#pragma once

#include "model/mrvoptioninstrumentmodel.h"
#include "quote/publishedvalue.h"

#include <QList>
#include <QHash>
#include <QMap>
#include <QObject>
#include <array>
#include <vector>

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

    // The received list is kept as it came (shared with the reply, not copied); the id map and the
    // exchange lists hold positions into it.
    struct State
    {
        QList<MRVOptionInstrumentModel> options;
        QHash<QString, int> byId; // searched by id only; a repeated id finds its later record
        std::array<std::vector<int>, 6> lists; // by exchange, sorted by option id
    };
    PublishedValue<State> m_state;
};
