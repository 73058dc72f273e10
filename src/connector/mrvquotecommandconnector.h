#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "connector/mrvcommandconnectorof.h"

// One quote-server request and its reply over a connection of its own. Created with new and never
// deleted by its creator: it deletes itself when the exchange is over. The completion function is
// called exactly once, with the decoded message (getDecodeResult tells whether the decode
// succeeded) or with null; the message is deleted after it returns.
class MRVQuoteCommandConnector : public MRVCommandConnectorOf<MRVQuoteMessageBase>
{
    Q_OBJECT
public:
    explicit MRVQuoteCommandConnector(QObject *parent = nullptr, bool workerMode = false);
    ~MRVQuoteCommandConnector() override;

    // On true the connector owns itself, the message and the callback; on false (empty host, null
    // message or the program closing) nothing was started and the message stays with the caller.
    bool connectStart(const QString &host, int port, MRVQuoteMessageBase *message, Callback callback);

public slots:
    void slotConnectStart() { onConnectStart(); }
    void slotQuoteConnected() { onConnected(); }
    void slotQuoteDisconnected() { onDisconnected(); }
    void slotQuoteConnectionReadyRead() { onReadyRead(); }
    void slotConnectionError(QAbstractSocket::SocketError error) { onConnectionError(error); }
};
