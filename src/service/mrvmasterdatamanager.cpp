/*
 * Keeps the master data in plain lists behind one read-write lock: the add methods convert
 * user-centre records and append them, the getters return copies. Because adding never replaces,
 * loading the same records twice doubles them unless clear is called in between. The copies are
 * snapshots, so a caller can go through one without the lock while the lists change.
 */
#include "service/mrvmasterdatamanager.h"

#include "platform/randompick.h"

#include <QReadLocker>
#include <QWriteLocker>

MRVMasterDataManager *MRVMasterDataManager::instance()
{
    static MRVMasterDataManager *manager = new MRVMasterDataManager();
    return manager;
}

MRVMasterDataManager::MRVMasterDataManager(QObject *parent)
    : QObject(parent)
{
}

void MRVMasterDataManager::addTradeServers(const QList<MRVHttpMaster> &records)
{
    QWriteLocker lock(&m_lock);
    for (const MRVHttpMaster &r : records) {
        bool ok = false;
        // Text that is not a whole number gives port 0: "17001" becomes 17001, "17001x" becomes 0.
        // The server stays in the list either way.
        const int port = r.value2.toInt(&ok);
        m_tradeServers.append(TradeServer{r.value1, ok ? port : 0});
    }
    // Drawn anew over the whole list on each call, so a second call can change the chosen server.
    m_tradeServerIndex = RandomPick::index(m_tradeServers.size());
}

void MRVMasterDataManager::addCtpServerTypes(const QList<MRVHttpMaster> &records)
{
    // The order of the records matters: MRVBrokerInfoManager uses a type's position as the rank of
    // its group in the pickers.
    QWriteLocker lock(&m_lock);
    for (const MRVHttpMaster &r : records)
        m_ctpServerTypes.append(CtpServerType{r.value1, r.value2});
}

void MRVMasterDataManager::addAuthCtpServerTypes(const QList<MRVHttpMaster> &records)
{
    QWriteLocker lock(&m_lock);
    for (const MRVHttpMaster &r : records)
        m_authCtpServerTypes.append(r.value1);
}

void MRVMasterDataManager::addRelayCtpServerTypes(const QList<MRVHttpMaster> &records)
{
    QWriteLocker lock(&m_lock);
    for (const MRVHttpMaster &r : records)
        m_relayCtpServerTypes.append(r.value1);
}

void MRVMasterDataManager::addRiskCategories(const QList<MRVHttpMaster> &records)
{
    QWriteLocker lock(&m_lock);
    for (const MRVHttpMaster &r : records)
        m_riskCategories.append(RiskCategoryInfo{r.value1, r.value2});
}

MRVMasterDataManager::TradeServer MRVMasterDataManager::getTradeServer() const
{
    QReadLocker lock(&m_lock);
    // Must come before the index test, whose fallback calls first(), which is not allowed on an
    // empty list.
    if (m_tradeServers.isEmpty())
        return TradeServer();
    if (m_tradeServerIndex < 0 || m_tradeServerIndex >= m_tradeServers.size())
        return m_tradeServers.first();
    return m_tradeServers.at(m_tradeServerIndex);
}

int MRVMasterDataManager::getTradeServerIndex() const
{
    QReadLocker lock(&m_lock);
    return m_tradeServerIndex;
}

QList<MRVMasterDataManager::CtpServerType> MRVMasterDataManager::getCtpServerTypes() const
{
    QReadLocker lock(&m_lock);
    return m_ctpServerTypes;
}

QStringList MRVMasterDataManager::getAuthCtpServerTypes() const
{
    QReadLocker lock(&m_lock);
    return m_authCtpServerTypes;
}

QStringList MRVMasterDataManager::getRelayCtpServerTypes() const
{
    QReadLocker lock(&m_lock);
    return m_relayCtpServerTypes;
}

bool MRVMasterDataManager::isAuthCtpServerType(const QString &serverType) const
{
    QReadLocker lock(&m_lock);
    // Only the argument is upper-cased: "qs" finds a stored "QS", while a stored "qs" is never
    // matched.
    return m_authCtpServerTypes.contains(serverType.toUpper(), Qt::CaseSensitive);
}

bool MRVMasterDataManager::isRelayCtpServerType(const QString &serverType) const
{
    QReadLocker lock(&m_lock);
    return m_relayCtpServerTypes.contains(serverType.toUpper(), Qt::CaseSensitive);
}

QList<MRVMasterDataManager::RiskCategoryInfo> MRVMasterDataManager::getRiskCategories() const
{
    QReadLocker lock(&m_lock);
    return m_riskCategories;
}

void MRVMasterDataManager::clear()
{
    QWriteLocker lock(&m_lock);
    // Reset under the same lock as the lists, so no reader meets an old index beside emptied
    // servers.
    m_tradeServerIndex = -1;
    m_tradeServers.clear();
    m_ctpServerTypes.clear();
    m_authCtpServerTypes.clear();
    m_relayCtpServerTypes.clear();
    m_riskCategories.clear();
}
