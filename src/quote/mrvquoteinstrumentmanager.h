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
#include <QSet>
#include <QStringList>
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

    // Each list is the server's whole list of the trading day: an id it no longer has is dropped
    // (the futures and the options each from their own list) and kept as no longer listed. The two
    // return the ids they dropped.
    QStringList setInstrumentModel(const QList<InstrumentExData> &instruments);
    QStringList setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options);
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
    // Listed once in this run and dropped by a later trading day's list (an ended contract): what
    // still stands on it (positions, held orders, rules, favourites) is shown, nothing new goes.
    bool isNoLongerListed(const QString &instrumentID) const;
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
        // Drops every record whose id fails keep; the ids dropped.
        QStringList retain(const std::function<bool(const QString &)> &keep);
        const MRVInstrumentModel *find(const QString &instrumentID) const;
    };
    struct State
    {
        InstrumentTable instruments;
        QList<MRVInstrumentModel> mainInstruments;
        InstrumentTable nightInstruments;
        QSet<QString> optionIds;    // the ids of instruments that came in the option list
        QSet<QString> noLongerListed;
    };
    void update(const std::function<void(State &)> &change);
    // Stores one whole list of futures or of options: the ids of that kind it lacks are dropped.
    QStringList storeList(int count, bool options, const std::function<MRVInstrumentModel(int)> &recordAt);
    // Notes the ids a list dropped, and forgets those it lists again.
    static void relist(State &s, const QSet<QString> &listed, const QStringList &dropped);

    PublishedValue<State> m_state;
};
