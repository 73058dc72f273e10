#pragma once

#include "connector/mrvconnectiongate.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A peer that accepts every connection and never answers, until ended.
class HungPeer : public QTcpServer
{
public:
    HungPeer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (nextPendingConnection())
                ++m_accepted;
        });
    }
    int accepted() const { return m_accepted; }
    QString key() const { return MRVConnectionGate::peerKey(QStringLiteral("127.0.0.1"), serverPort()); }
    // Ends every connection it holds and refuses further ones.
    void end()
    {
        close();
        for (QTcpSocket *s : findChildren<QTcpSocket *>())
            s->abort();
    }

private:
    int m_accepted = 0;
};
