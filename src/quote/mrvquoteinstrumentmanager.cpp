#include "quote/mrvquoteinstrumentmanager.h"

#include "util/mrvstringutil.h"

#include <algorithm>
#include <easylogging++.h>

namespace {

bool byExchangeThenId(const MRVInstrumentModel &a, const MRVInstrumentModel &b)
{
    if (a.m_exchangeID != b.m_exchangeID)
        return a.m_exchangeID < b.m_exchangeID;
    return a.m_instrumentID < b.m_instrumentID;
}

bool sameInstrument(const MRVInstrumentModel &a, const MRVInstrumentModel &b)
{
    return a.m_volumeMultiple == b.m_volumeMultiple && a.m_instrumentID == b.m_instrumentID
        && a.m_exchangeID == b.m_exchangeID && a.m_productID == b.m_productID
        && a.m_instrumentName == b.m_instrumentName;
}

// Inserts unless the map already holds an equal entry: a reload of unchanged lists then leaves the
// map shared with the published state instead of copying all of it for nothing.
void insertChanged(QMap<QString, MRVInstrumentModel> &map, const MRVInstrumentModel &m)
{
    const auto it = map.constFind(m.m_instrumentID);
    if (it == map.constEnd() || !sameInstrument(*it, m))
        map.insert(m.m_instrumentID, m);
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
    auto next = std::make_shared<State>(*m_state.get());
    change(*next);
    m_state.publish(std::move(next));
}

QString MRVQuoteInstrumentManager::combinationName(const QString &receivedName)
{
    QString name = receivedName.toUpper();
    for (const char *prefix : {"SP ", "SPD ", "SPC ", "IPS "})
        name.remove(QLatin1String(prefix));
    return name;
}

void MRVQuoteInstrumentManager::setInstrumentModel(const QList<InstrumentExData> &instruments)
{
    update([&](State &s) {
        for (const InstrumentExData &e : instruments) {
            MRVInstrumentModel m;
            m.m_exchangeID = e.exchangeID;
            m.m_productID = e.productID;
            m.m_instrumentID = e.instrumentID;
            m.m_instrumentName = MRVStringUtil::isCombinationInstrumentID(e.instrumentID)
                ? combinationName(e.instrumentName)
                : e.instrumentName;
            m.m_volumeMultiple = e.volumeMultiple;
            insertChanged(s.instruments, m);
        }
    });
    emit instrumentSettingFinished();
}

void MRVQuoteInstrumentManager::setOptionInstrumentModel(const QList<MRVOptionInstrumentModel> &options)
{
    update([&](State &s) {
        for (const MRVOptionInstrumentModel &o : options) {
            MRVInstrumentModel m;
            m.m_exchangeID = o.m_exchangeID;
            m.m_productID = o.m_productID;
            m.m_instrumentID = o.m_instrumentID;
            m.m_instrumentName = o.m_instrumentName;
            m.m_volumeMultiple = o.m_volumeMultiple;
            insertChanged(s.instruments, m);
        }
    });
}

void MRVQuoteInstrumentManager::setMainInstrumentModel(const QList<MRVInstrumentModel> &instruments)
{
    update([&](State &s) { s.mainInstruments = instruments; });
    emit mainInstrumentSettingFinished();
}

void MRVQuoteInstrumentManager::setNightInstrumentModel(const QList<MRVInstrumentModel> &instruments)
{
    update([&](State &s) {
        for (const MRVInstrumentModel &m : instruments)
            s.nightInstruments.insert(m.m_instrumentID, m);
    });
    emit nightInstrumentSettingFinished();
}

MRVInstrumentModel MRVQuoteInstrumentManager::getInstrumentModel(const QString &instrumentID, bool *found) const
{
    const auto state = m_state.get();
    const auto it = state->instruments.constFind(instrumentID);
    const bool present = it != state->instruments.constEnd();
    if (found)
        *found = present;
    return present ? *it : emptyInstrument();
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getInstrumentModels() const
{
    return m_state.get()->instruments.values();
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getInstrumentModelsWithoutOption() const
{
    QList<MRVInstrumentModel> result;
    for (const MRVInstrumentModel &m : m_state.get()->instruments) {
        if (!MRVStringUtil::isOptionInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getInstrumentModelsOfExchange(const QString &exchangeID) const
{
    const QString wanted = exchangeID.toUpper();
    QList<MRVInstrumentModel> result;
    for (const MRVInstrumentModel &m : m_state.get()->instruments) {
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
    for (const MRVInstrumentModel &m : m_state.get()->instruments) {
        if (m.m_exchangeID.toUpper() == wanted && MRVStringUtil::isCombinationInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    std::sort(result.begin(), result.end(), byExchangeThenId);
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getCombinationInstrumentModels() const
{
    QList<MRVInstrumentModel> result;
    for (const MRVInstrumentModel &m : m_state.get()->instruments) {
        if (MRVStringUtil::isCombinationInstrumentID(m.m_instrumentID))
            result.append(m);
    }
    std::sort(result.begin(), result.end(), byExchangeThenId);
    return result;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getMainInstrumentModels() const
{
    return m_state.get()->mainInstruments;
}

QList<MRVInstrumentModel> MRVQuoteInstrumentManager::getNightInstrumentModels() const
{
    return m_state.get()->nightInstruments.values();
}

bool MRVQuoteInstrumentManager::isMainInstrument(const QString &instrumentID) const
{
    for (const MRVInstrumentModel &m : m_state.get()->mainInstruments) {
        if (m.m_instrumentID == instrumentID)
            return true;
    }
    return false;
}

bool MRVQuoteInstrumentManager::combinationLegs(const QString &combinationID, QString *leg1, QString *leg2)
{
    const QStringList pieces = combinationID.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (pieces.size() < 2) {
        LOG(ERROR) << QStringLiteral("合约id由空格分隔后长度小于等于1:%1").arg(combinationID);
        return false;
    }
    const QStringList legs = pieces.last().split(QLatin1Char('&'), Qt::KeepEmptyParts);
    if (legs.size() != 2) {
        LOG(ERROR) << QStringLiteral("合约id由&分隔后长度不为2:%1").arg(combinationID);
        return false;
    }
    *leg1 = legs.at(0);
    *leg2 = legs.at(1);
    return true;
}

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
    LOG(ERROR) << QStringLiteral("合约1和合约2未能完全获取instrument model：%1--%2").arg(found1 ? 1 : 0).arg(found2 ? 1 : 0);
    return none;
}
