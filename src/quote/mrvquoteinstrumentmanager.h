#pragma once

#include "message/quote/instrumentexdata.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "quote/publishedvalue.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVector>
#include <functional>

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
    // Forgets every instrument and the main and night lists: the next loads start from nothing.
    void clear();

    MRVInstrumentModel getInstrumentModel(const QString &instrumentID, bool *found = nullptr) const;
    // An instrument's contract multiplier, 0 when it is not known; no copy of its record.
    int volumeMultiple(const QString &instrumentID) const;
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

    // Records by instrument id, kept in key order in a vector with a hash index: a load of thousands
    // of entries finds each by hash instead of some fifteen string comparisons down a tree.
    struct InstrumentTable
    {
        QVector<MRVInstrumentModel> records; // in key order
        QHash<QString, int> index;           // instrument id to its position in records

        // Inserts or replaces each of count records (recordAt gives the one at a list position)
        // under its instrument id.
        void insert(int count, const std::function<MRVInstrumentModel(int)> &recordAt);
        void remove(const QSet<QString> &ids);
        const MRVInstrumentModel *find(const QString &instrumentID) const;
    };
    struct State
    {
        InstrumentTable instruments;
        QList<MRVInstrumentModel> mainInstruments;
        InstrumentTable nightInstruments;
    };
    void update(const std::function<void(State &)> &change);
    // insert of the records whose numbers can be used; the others are refused and logged.
    static void insertChecked(InstrumentTable &table, int count,
                              const std::function<MRVInstrumentModel(int)> &recordAt);

    PublishedValue<State> m_state;
};
