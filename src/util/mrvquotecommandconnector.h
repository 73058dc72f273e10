#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "util/mrvcommandconnectorof.h"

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

public slots:
    void slotConnectStart() { onConnectStart(); }
    void slotQuoteConnected() { onConnected(); }
    void slotQuoteDisconnected() { onDisconnected(); }
    void slotQuoteConnectionReadyRead() { onReadyRead(); }
    void slotConnectionError(QAbstractSocket::SocketError error) { onConnectionError(error); }

protected:
    void logRefusal(const QString &text) const override;
};
