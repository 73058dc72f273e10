#pragma once

#include "message/quote/instrumentexdata.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "quote/publishedvalue.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QVector>

// Futures and combination instruments (and options in instrument form), the main contracts and the
// night-session instruments. Written by the reference loads on the quote thread; every other thread
// reads consistent snapshots.
class MRVQuoteInstrumentManager : public QObject
{
    Q_OBJECT
public:
    static MRVQuoteInstrumentManager *getInstance();

    void setInstrumentModel(const QList<InstrumentExData> &instruments);
    void setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options);
    void setMainInstrumentModel(const QList<MRVInstrumentModel> &instruments);
    void setNightInstrumentModel(const QList<MRVInstrumentModel> &instruments);

    MRVInstrumentModel getInstrumentModel(const QString &instrumentID, bool *found = nullptr) const;
    QList<MRVInstrumentModel> getInstrumentModels() const;
    QList<MRVInstrumentModel> getInstrumentModelsWithoutOption() const;
    QList<MRVInstrumentModel> getInstrumentModelsOfExchange(const QString &exchangeID) const;
    QList<MRVInstrumentModel> getCombinationInstrumentModelsOfExchange(const QString &exchangeID) const;
    QList<MRVInstrumentModel> getCombinationInstrumentModels() const;
    QList<MRVInstrumentModel> getMainInstrumentModels() const;
    QList<MRVInstrumentModel> getNightInstrumentModels() const;
    bool isMainInstrument(const QString &instrumentID) const;
    QPair<MRVInstrumentModel, MRVInstrumentModel> getInstrumentModelOfCombination(const QString &combinationID) const;

    // The two legs of a combination id ("SP a2301&a2305": the last blank-separated piece cut at "&").
    // Logs and returns false for a malformed id.
    static bool combinationLegs(const QString &combinationID, QString *leg1, QString *leg2);
    // The stored name of a combination: upper-cased, without its "SP "-style prefixes.
    static QString combinationName(const QString &receivedName);

signals:
    void instrumentSettingFinished();
    void mainInstrumentSettingFinished();
    void nightInstrumentSettingFinished();

private:
    MRVQuoteInstrumentManager() = default;

    struct State
    {
        // The instrument map as a vector in key order with a hash index: a load of 30000 entries
        // finds each by hash instead of some fifteen string comparisons down a tree.
        QVector<MRVInstrumentModel> instruments;
        QHash<QString, int> instrumentIndex; // instrument id to its position in instruments
        QList<MRVInstrumentModel> mainInstruments;
        QMap<QString, MRVInstrumentModel> nightInstruments;
    };
    // Inserts or replaces each record under its instrument id.
    static void insertInstruments(State &s, const QVector<MRVInstrumentModel> &records);
    void update(const std::function<void(State &)> &change);

    PublishedValue<State> m_state;
};
