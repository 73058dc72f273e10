#pragma once

#include <QObject>
#include <QString>

// One local account's process unit. This build carries no local trading engine, so the manager
// never creates one; the class gives callers the unit's read side.
class LOCTradeProcessUnit : public QObject
{
    Q_OBJECT
public:
    explicit LOCTradeProcessUnit(QObject *parent = nullptr);

    QString getTraderId() const { return m_traderId; }
    // 0 not connected, 1 logging in, 2 confirmed, 3 disconnecting, 4 disconnected, 5 login failed.
    int getStatus() const { return m_status; }
    bool isStopped() const { return m_status == 0 || m_status == 4; }
    bool stopProcessUnit();

private:
    QString m_traderId;
    int m_status = 0;
};
