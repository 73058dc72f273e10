#pragma once

#include "message/quote/mrvquotemessagebase.h"

// The quote-server login, sent on a command connection; the reply names the session id and the
// port of the long connection. The credentials are settings (quote/loginUser,
// quote/loginPassword); neither the body nor the password ever reaches a log line.
class MRVQuoteLoginMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 100;

    MRVQuoteLoginMessage(qint8 clientType, const QString &username, const QString &password,
                         const QString &macAddress);

    // The login the quote manager sends: client type 0, the configured credentials and the
    // placeholder address.
    static MRVQuoteLoginMessage *createDefault();
    static QString configuredUsername();
    static QString configuredPassword();
    // Twelve hexadecimal digits standing in for the machine's MAC address.
    static QString placeholderMacAddress() { return QStringLiteral("000000000000"); }

    QString toString() override;

    qint32 getReplySessionId() const { return m_replySessionId; }
    quint16 getLongConnectionPort() const { return m_longConnectionPort; }
    qint32 getReplyExtra() const { return m_replyExtra; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    qint8 m_clientType;
    QString m_username;
    QString m_password;
    QString m_macAddress;
    qint32 m_replySessionId = 0;
    quint16 m_longConnectionPort = 0;
    qint32 m_replyExtra = 0;
};
