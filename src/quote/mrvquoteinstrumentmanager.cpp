/*
 * Merges the instrument loads into one published state and answers look-ups by id, exchange or
 * kind from snapshots of it. Futures, combinations and options share one table and are told apart
 * by the form of their ids; their records pass a check before they enter it, while the main and
 * night lists are taken as they come. Loads add and replace, so an instrument that a later list
 * leaves out stays until clear, but the main list is replaced whole. A reader holds its snapshot
 * for as long as it uses a pointer or a loop into it.
 */
#include "quote/mrvquoteinstrumentmanager.h"

#include "quote/mrvquoterecordcheck.h"
#include "util/mrvstringutil.h"

#include <QStringView>
#include <algorithm>
#include <numeric>
#include <vector>
#include <easylogging++.h>

namespace {

// Both ids are compared by character code, so case counts: upper-case letters come before
// lower-case ones.
bool byExchangeThenId(const MRVInstrumentModel &a, const MRVInstrumentModel &b)
{
    if (a.m_exchangeID != b.m_exchangeID)
        return a.m_exchangeID < b.m_exchangeID;
    return a.m_instrumentID < b.m_instrumentID;
}

// Decides whether insert may leave a known record untouched. A change in a field not compared here
// would be skipped on reload, so a field added to instrumentRecord belongs here too. The integer
// comes first as the cheapest to compare.
bool sameInstrument(const MRVInstrumentModel &a, const MRVInstrumentModel &b)
{
    return a.m_volumeMultiple == b.m_volumeMultiple && a.m_instrumentID == b.m_instrumentID
        && a.m_exchangeID == b.m_exchangeID && a.m_productID == b.m_productID
        && a.m_instrumentName == b.m_instrumentName;
}

// Four strings in a row: swapped arguments still compile, so callers must keep the order exchange,
// product, instrument, name.
MRVInstrumentModel instrumentRecord(const QString &exchangeID, const QString &productID,
                                    const QString &instrumentID, const QString &name, int volumeMultiple)
{
    MRVInstrumentModel m;
    m.m_exchangeID = exchangeID;
    m.m_productID = productID;
    m.m_instrumentID = instrumentID;
    m.m_instrumentName = name;
    m.m_volumeMultiple = volumeMultiple;
    return m;
}

MRVInstrumentModel emptyInstrument()
{
    return MRVInstrumentModel();
}

} // namespace

MRVQuoteInstrumentManager *MRVQuoteInstrumentManager::getInstance()
{
    static MRVQuoteInstrumentManager *instance = new MRVQuoteInstrumentManager;
    return instance;
}

void MRVQuoteInstrumentManager::update(const std::function<void(State &)> &change)
{
    m_state.update(change);
}

QString MRVQuoteInstrumentManager::combinationName(const QString &receivedName)
{
    // Upper-casing first lets lower-case prefixes match: "spd a2301&a2305" becomes "SPD
    // A2301&A2305", which "SP " does not match because of the D, and "SPD " then cuts to
    // "A2301&A2305".
    QString name = receivedName.toUpper();
    for (const char *prefix : {"SP ", "SPD ", "SPC ", "IPS "})
        name.remove(QLatin1String(prefix));
    return name;
}

void MRVQuoteInstrumentManager::InstrumentTable::insert(int count,
                                                        const std::function<MRVInstrumentModel(int)> &recordAt)
{
    // Known ids are replaced in place (only when they differ, so that a reload of unchanged lists
    // leaves the vector shared with the published state); new ids are collected, a repeated new id
    // keeping its later record, and merged in key order at the end.
    QVector<MRVInstrumentModel> added;
    QHash<QString, int> addedIndex;
    for (int i = 0; i < count; ++i) {
        const MRVInstrumentModel m = recordAt(i);
        const auto known = index.constFind(m.m_instrumentID);
        if (known != index.constEnd()) {
            // at reads without detaching, while the operator[] below copies a vector that is still
            // shared. The record keeps its position, so index needs no change.
            if (!sameInstrument(records.at(*known), m))
                records[*known] = m;
            continue;
        }
        const auto again = addedIndex.constFind(m.m_instrumentID);
        if (again != addedIndex.constEnd()) {
            added[*again] = m;
            continue;
        }
        // Done before the append, so the size is the position the record is about to get.
        addedIndex.insert(m.m_instrumentID, added.size());
        added.append(m);
    }
    if (added.isEmpty())
        return;
    // The new records are sorted as positions, compared through views of their ids: ints move
    // instead of records, and a comparison reaches the text in one step.
    std::vector<QStringView> ids;
    // The views point into the strings of added, which must stay unchanged until the merge is
    // done.
    ids.reserve(size_t(added.size()));
    for (const MRVInstrumentModel &m : qAsConst(added))
        ids.emplace_back(m.m_instrumentID);
    std::vector<int> order(ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&ids](int a, int b) { return ids[size_t(a)] < ids[size_t(b)]; });
    // Both runs are in key order and share no id: one merge.
    QVector<MRVInstrumentModel> merged;
    merged.reserve(records.size() + added.size());
    int known = 0;
    // With a1, a3 in records and b1, a2 arriving, order is 1, 0: a1 goes before a2, then a3 before
    // b1, which gives a1, a2, a3, b1.
    for (int next : order) {
        while (known < records.size() && QStringView(records.at(known).m_instrumentID) < ids[size_t(next)])
            merged.append(records.at(known++));
        merged.append(added.at(next));
    }
    while (known < records.size())
        merged.append(records.at(known++));
    records = std::move(merged);
    // A new record shifts those behind it, so the positions are all worked out again.
    index.clear();
    index.reserve(records.size());
    for (int i = 0; i < records.size(); ++i)
        index.insert(records.at(i).m_instrumentID, i);
}

// Filters into a new vector in the old order, which keeps the key order that insert's merge relies
// on.
void MRVQuoteInstrumentManager::InstrumentTable::remove(const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return;
    QVector<MRVInstrumentModel> kept;
    kept.reserve(records.size());
    for (const MRVInstrumentModel &m : qAsConst(records)) {
        if (!ids.contains(m.m_instrumentID))
            kept.append(m);
    }
    // No id matched: the vector stays shared and index stays valid.
    if (kept.size() == records.size())
        return;
    records = std::move(kept);
    index.clear();
    index.reserve(records.size());
    for (int i = 0; i < records.size(); ++i)
        index.insert(records.at(i).m_instrumentID, i);
}

void MRVQuoteInstrumentManager::insertChecked(InstrumentTable &table, int count,
                                              const std::function<MRVInstrumentModel(int)> &recordAt)
{
    // Refused records stay out, and take an earlier record of their id with them: the instrument
    // cannot be ordered with a multiple it no longer has until a sound record arrives.
    MRVQuoteRecordCheck::Refusals refused(tr("合约"));
    QSet<QString> refusedIds;
    QVector<MRVInstrumentModel> sound;
    sound.reserve(count);
    for (int i = 0; i < count; ++i) {
        MRVInstrumentModel m = recordAt(i);
        const QString fault = MRVQuoteRecordCheck::faultOf(m);
        if (fault.isEmpty()) {
            // A sound record after a refused one of the same id lifts the refusal, so the table's
            // earlier record is left for insert to replace. The id is read here, before the move
            // below takes it out of m.
            refusedIds.remove(m.m_instrumentID);
            sound.append(std::move(m));
        } else {
            refused.add(m.m_instrumentID, fault);
            refusedIds.insert(m.m_instrumentID);
        }
    }
    table.remove(refusedIds);
    table.insert(sound.size(), [&sound](int i) { return sound.at(i); });
}

// The pointer goes into records: it holds only while the table is unchanged and, for a reader,
// while its snapshot lives.
const MRVInstrumentModel *MRVQuoteInstrumentManager::InstrumentTable::find(const QString &instrumentID) const
{
    const auto it = index.constFind(instrumentID);
    return it == index.constEnd() ? nullptr : &records.at(*it);
}

void MRVQuoteInstrumentManager::setInstrumentModel(const QList<InstrumentExData> &instruments)
{
    update([&](State &s) {
        insertChecked(s.instruments, instruments.size(), [&instruments](int i) {
            const InstrumentExData &e = instruments.at(i);
            const bool combination = MRVStringUtil::isCombinationInstrumentID(e.instrumentID);
            return instrumentRecord(e.exchangeID, e.productID, e.instrumentID,
                                    combination ? combinationName(e.instrumentName) : e.instrumentName,
                                    e.volumeMultiple);
        });
    });
    // Sent after the update, so that a slot reading the manager finds the new records.
    emit instrumentSettingFinished();
}

// Puts options into the same table as futures, with their names as received; unlike the other
// loads it sends no signal.
void MRVQuoteInstrumentManager::setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options)
{
    update([&](State &s) {
        insertChecked(s.instruments, options.size(), [&options](int i) {
            const MRVOptionInstrumentModel &o = options.at(i);
            return instrumentRecord(o.m_exchangeID, o.m_productID, o.m_instrumentID, o.m_instrumentName,
                                    o.m_volumeMultiple);
        });
    });
}

void MRVQuoteInstrumentManager::clear()
{
    // A fresh State drops records and index together, so they cannot disagree. No signal is sent.
    m_state.update([](State &s) { s = State(); });
}

void MRVQuoteInstrumentManager::setMainInstrumentModel(const QList<MRVInstrumentModel> &instruments)
{
    update([&](State &s) { s.mainInstruments = instruments; });
    emit mainInstrumentSettingFinished();
}

void MRVQuoteInstrumentManager::setNightInstrumentModel(const QList<MRVInstrumentModel> &instruments)
{
    update([&](State &s) {
        // Night records go straight to insert, without the check of insertChecked.
        s.nightInstruments.insert(instruments.size(), [&instruments](int i) { return instruments.at(i); });
    });
    emit nightInstrumentSettingFinished();
}

MRVInstrumentModel MRVQuoteInstrumentManager::getInstrumentModel(const QString &instrumentID, bool *found) const
{
    // Keeps the table alive while record points into it; the caller gets a copy.
    const auto state = m_state.get();
    const MRVInstrumentModel *record = state->instruments.find(instrumentID);
    if (found)
        *found = record != nullptr;
    return record ? *record : emptyInstrument();
}

int MRVQuoteInstrumentManager::volumeMultiple(const QString &instrumentID) const
{
    const auto state = m_state.get();
    const MRVInstrumentModel *record = state->instruments.find(instrumentID);
    return record ? record->m_volumeMultiple : 0;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getInstrumentModels() const
{
    return m_state.get()->instruments.records.toList();
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getInstrumentModelsWithoutOption() const
{
    QList<MRVInstrumentModel> result;
    const auto state = m_state.get(); // the snapshot outlives the loop over it
    for (const MRVInstrumentModel &m : state->instruments.records) {
        if (!MRVStringUtil::isOptionInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getInstrumentModelsOfExchange(const QString &exchangeID) const
{
    // Exchange ids match whatever their case, so one result may mix "DCE" and "dce"; the sort
    // below then groups them by spelling, upper case first, with ids in order inside each.
    const QString wanted = exchangeID.toUpper();
    QList<MRVInstrumentModel> result;
    const auto state = m_state.get();
    for (const MRVInstrumentModel &m : state->instruments.records) {
        if (m.m_exchangeID.toUpper() == wanted && !MRVStringUtil::isCombinationInstrumentID(m.m_instrumentID)
            && !MRVStringUtil::isOptionInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    std::sort(result.begin(), result.end(), byExchangeThenId);
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getCombinationInstrumentModelsOfExchange(
    const QString &exchangeID) const
{
    const QString wanted = exchangeID.toUpper();
    QList<MRVInstrumentModel> result;
    const auto state = m_state.get();
    for (const MRVInstrumentModel &m : state->instruments.records) {
        if (m.m_exchangeID.toUpper() == wanted && MRVStringUtil::isCombinationInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    std::sort(result.begin(), result.end(), byExchangeThenId);
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getCombinationInstrumentModels() const
{
    QList<MRVInstrumentModel> result;
    const auto state = m_state.get();
    for (const MRVInstrumentModel &m : state->instruments.records) {
        if (MRVStringUtil::isCombinationInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    // The table is ordered by id alone, so records of different exchanges are interleaved until
    // this sort.
    std::sort(result.begin(), result.end(), byExchangeThenId);
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getMainInstrumentModels() const
{
    return m_state.get()->mainInstruments;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getNightInstrumentModels() const
{
    return m_state.get()->nightInstruments.records.toList();
}

bool MRVQuoteInstrumentManager::isMainInstrument(const QString &instrumentID) const
{
    const auto state = m_state.get();
    for (const MRVInstrumentModel &m : state->mainInstruments) {
        if (m.m_instrumentID == instrumentID)
            return true;
    }
    return false;
}

// The outputs are written only on success; after false they hold what they held before.
bool MRVQuoteInstrumentManager::combinationLegs(const QString &combinationID, QString *leg1, QString *leg2)
{
    // Empty pieces are kept, so a blank at the end makes the last piece empty and the id is
    // refused below. A bare "a2301&a2305" gives one piece and is refused too.
    const QStringList pieces = combinationID.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (pieces.size() < 2) {
        LOG(ERROR) << QStringLiteral("合约id由空格分隔后长度小于等于1:%1").arg(combinationID);
        return false;
    }
    const QStringList legs = pieces.last().split(QLatin1Char('&'), Qt::KeepEmptyParts);
    // Exactly two: "a&b&c" gives three pieces and is refused, as is a last piece without "&".
    if (legs.size() != 2) {
        LOG(ERROR) << QStringLiteral("合约id由&分隔后长度不为2:%1").arg(combinationID);
        return false;
    }
    *leg1 = legs.at(0);
    *leg2 = legs.at(1);
    return true;
}

// Both legs or nothing: one missing leg gives two empty records, so a caller need test only one of
// the pair. The result does not tell a malformed id from an unlisted leg; only the log does.
QPair<MRVInstrumentModel, MRVInstrumentModel>
MRVQuoteInstrumentManager::getInstrumentModelOfCombination(const QString &combinationID) const
{
    const QPair<MRVInstrumentModel, MRVInstrumentModel> none(emptyInstrument(), emptyInstrument());
    QString leg1, leg2;
    if (!combinationLegs(combinationID, &leg1, &leg2))
        return none;
    bool found1 = false, found2 = false;
    const MRVInstrumentModel m1 = getInstrumentModel(leg1, &found1);
    const MRVInstrumentModel m2 = getInstrumentModel(leg2, &found2);
    if (found1 && found2)
        return qMakePair(m1, m2);
    // A 1 marks a leg that was found: "1--0" means the second one is missing.
    LOG(ERROR) << QStringLiteral("合约1和合约2未能完全获取instrument model：%1--%2").arg(found1 ? 1 : 0).arg(found2 ? 1 : 0);
    return none;
}
