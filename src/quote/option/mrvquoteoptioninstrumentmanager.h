#pragma once

#include "model/mrvoptioninstrumentmodel.h"
#include "quote/publishedvalue.h"

#include <QList>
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
    // The options of one option product ("cu_o", "IO"), matched on the option's own product id.
    QList<MRVOptionInstrumentModel> getOptionInstrumentModelsOfProduct(const QString &exchangeID,
                                                                       const QString &productID) const;

signals:
    void optionInstrumentSettingFinished();

private:
    MRVQuoteOptionInstrumentManager() = default;

    // The received list is kept as it came (shared with the reply, not copied); the id map and the
    // exchange lists hold positions into it, so they own no strings: nothing is allocated or
    // released per option for them.
    struct State
    {
        QList<MRVOptionInstrumentModel> options;
        // The id map: an open-addressing table of positions (-1 free) by the id's hash, searched
        // by id only; a repeated id finds its later record.
        std::vector<int> byId;
        std::array<std::vector<int>, 6> lists; // by exchange, sorted by option id

        void insertId(int position);
        int find(const QString &optionID) const;
        // The table entry of this id, or the free entry where it belongs.
        size_t probe(const QString &id) const;
    };
    PublishedValue<State> m_state;
};
