#pragma once

#include "model/mrvhttpmaster.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

// The master data loaded once from the user centre at start-up: the firm's trade servers (one of
// them chosen at random for the whole run), the CTP server types and the types that need
// authentication or a relay, and the risk categories. Filled on the GUI thread, read from any
// thread.
class MRVMasterDataManager : public QObject
{
    Q_OBJECT
public:
    struct TradeServer
    {
        QString host;
        qint32 port = 0;
    };
    struct CtpServerType
    {
        QString code; // e.g. "QS", "CUSTOM"
        QString name; // display name
    };
    struct RiskCategoryInfo
    {
        QString code;
        QString name;
    };

    static MRVMasterDataManager *instance();

    void addTradeServers(const QList<MRVHttpMaster> &records);
    void addCtpServerTypes(const QList<MRVHttpMaster> &records);
    void addAuthCtpServerTypes(const QList<MRVHttpMaster> &records);
    void addRelayCtpServerTypes(const QList<MRVHttpMaster> &records);
    void addRiskCategories(const QList<MRVHttpMaster> &records);

    // The chosen trade server; entry 0 when the chosen index is out of range, an empty host and
    // port 0 when there is none.
    TradeServer getTradeServer() const;
    int getTradeServerIndex() const;
    QList<CtpServerType> getCtpServerTypes() const;
    QStringList getAuthCtpServerTypes() const;
    QStringList getRelayCtpServerTypes() const;
    // Whether a server type's login needs authentication / goes through a relay: the type is
    // upper-cased and compared exactly, so the user centre keeps these entries in upper case.
    bool isAuthCtpServerType(const QString &serverType) const;
    bool isRelayCtpServerType(const QString &serverType) const;
    QList<RiskCategoryInfo> getRiskCategories() const;

    // Empties every list (tests; the terminal never refreshes its master data).
    void clear();

private:
    explicit MRVMasterDataManager(QObject *parent = nullptr);

    mutable QReadWriteLock m_lock;
    int m_tradeServerIndex = -1;
    QList<TradeServer> m_tradeServers;
    QList<CtpServerType> m_ctpServerTypes;
    QStringList m_authCtpServerTypes;
    QStringList m_relayCtpServerTypes;
    QList<RiskCategoryInfo> m_riskCategories;
};
