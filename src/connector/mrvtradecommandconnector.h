#pragma once

#include "message/mrvmessagebase.h"
#include "connector/mrvcommandconnectorof.h"

// One trade-server request and its reply over a connection of its own. Created with new and never
// deleted by its creator: it deletes itself when the exchange is over. The completion function is
// called exactly once, with the decoded message (getDecodeResult tells whether the decode
// succeeded) or with null; the message is deleted after it returns.
class MRVTradeCommandConnector : public MRVCommandConnectorOf<MRVMessageBase>
{
    Q_OBJECT
public:
    explicit MRVTradeCommandConnector(QObject *parent = nullptr, bool workerMode = false);
    ~MRVTradeCommandConnector() override;

    // On true the connector owns itself, the message and the callback; on false (empty host, null
    // message or the program closing) nothing was started and the message stays with the caller.
    bool connectStart(const QString &host, int port, MRVMessageBase *message, Callback callback);

public slots:
    void slotConnectStart() { onConnectStart(); }
    void slotTradeConnected() { onConnected(); }
    void slotTradeDisconnected() { onDisconnected(); }
    void slotTradeConnectionReadyRead() { onReadyRead(); }
    void slotConnectionError(QAbstractSocket::SocketError error) { onConnectionError(error); }
};
