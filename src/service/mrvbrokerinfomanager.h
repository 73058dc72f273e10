#pragma once

#include "model/mrvtradebrokerinfo.h"

#include <QChar>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <atomic>
#include <QString>

class QThread;

// The futures brokers the trade server knows, fetched once at start-up on the manager's own thread
// and read from any thread: a broker's record by id, the brokers grouped for the pickers, and the
// distinct trade servers of a group.
class MRVBrokerInfoManager : public QObject
{
    Q_OBJECT
public:
    struct BrokerServerInfo
    {
        QString defGroup;
        QString host;
        qint32 port = 0;
        qint32 commandPort = 0;
        QString serverText;
        // The same server: host and both ports (group and text are not compared).
        bool operator==(const BrokerServerInfo &o) const
        {
            return host == o.host && port == o.port && commandPort == o.commandPort;
        }
    };
    struct BrokerInfoByName
    {
        QString name;
        QList<MRVTradeBrokerInfo> brokers;
    };
    struct BrokerInfoByPinYin
    {
        QChar initial;
        QList<BrokerInfoByName> entries;
        QString defGroup;
    };

    static constexpr int defaultInitWaitMs = 60000;
    static constexpr int defaultDrainWaitMs = 100;

    static MRVBrokerInfoManager *getInstance();
    // The program's end: the manager's thread ends, a fetch still open on it is dropped without an
    // answer, and a start-up still waiting for it stops waiting (initBrokerInfo fails). Nothing
    // when no manager was made.
    static void endThreadAtExit();

    // Fetches the list and waits for it, the calling thread's events flowing meanwhile. True with at
    // least one broker.
    bool initBrokerInfo();
    // The last list the trade server sent held more brokers than its 16-bit count can say: the
    // terminal read only part of it, or none.
    bool listOverCount() const;

    MRVTradeBrokerInfo getBrokerInfo(QString brokerId) const;
    QList<BrokerInfoByPinYin> getBrokerInfoByPinYin() const;
    QList<BrokerServerInfo> getBrokerServerInfo(QString defGroup) const;

    // Tests shorten the waits of initBrokerInfo.
    void setWaitTimes(int initWaitMs, int drainWaitMs);
    // Re-reads the known groups from the master data (the constructor reads them once).
    void reloadKnownGroups();

signals:
    void signalRefreshFetchBroker();

public slots:
    void slotRefreshFetchBroker();

private:
    explicit MRVBrokerInfoManager(QObject *parent = nullptr);
    ~MRVBrokerInfoManager() override;
    friend struct MRVBrokerInfoManagerGuard;

    void handleReply(const QList<MRVTradeBrokerInfo> *brokers, bool overCount = false);

    QSemaphore m_semaphore;
    std::atomic<bool> m_ending{false}; // the program ends: no wait for the list goes on
    QThread *m_thread = nullptr;
    int m_initWaitMs = defaultInitWaitMs;
    int m_drainWaitMs = defaultDrainWaitMs;

    // A new list is built aside and swapped in under the lock, so readers see either the whole old
    // list or the whole new one.
    mutable QMutex m_mutex;
    QMap<QString, MRVTradeBrokerInfo> m_brokers;
    QMap<QString, QList<BrokerServerInfo>> m_groupServers;
    QMap<QString, int> m_knownGroups;
    bool m_overCount = false;
};

Q_DECLARE_METATYPE(MRVBrokerInfoManager::BrokerInfoByName)
