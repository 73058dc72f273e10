/*
 * Builds the login request from the stored settings and reads the session id and port out of the
 * reply. The request fields are set once in the constructor, while the reply fields stay 0 until a
 * decode fills them.
 */
#include "message/quote/mrvquoteloginmessage.h"

#include "platform/settingsstore.h"

// Session id 0 goes into the header, because the reply to this very message is what supplies one.
MRVQuoteLoginMessage::MRVQuoteLoginMessage(qint8 clientType, const QString &username,
                                           const QString &password, const QString &macAddress)
    : MRVQuoteMessageBase(command, 0)
    , m_clientType(clientType)
    , m_username(username)
    , m_password(password)
    , m_macAddress(macAddress)
{
}

QString MRVQuoteLoginMessage::configuredUsername()
{
    return SettingsStore::value(QStringLiteral("quote/loginUser")).toString();
}

QString MRVQuoteLoginMessage::configuredPassword()
{
    return SettingsStore::value(QStringLiteral("quote/loginPassword")).toString();
}

// The object has no parent, so the caller owns it.
MRVQuoteLoginMessage *MRVQuoteLoginMessage::createDefault()
{
    return new MRVQuoteLoginMessage(0, configuredUsername(), configuredPassword(),
                                    placeholderMacAddress());
}

QString MRVQuoteLoginMessage::toString()
{
    // The password is masked: this text goes to log lines.
    return QStringLiteral("MRVQuoteLoginMessage clientType:%1 username:%2 password:%3 macAddress:%4")
        .arg(QString::number(m_clientType), m_username, QStringLiteral("***"), m_macAddress);
}

bool MRVQuoteLoginMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Read whatever the errorID: the quote manager judges it itself.
    m_replySessionId = readInt32(reader);
    // The port travels as a signed 16-bit value: 50000 arrives as -15536, and the cast restores
    // it.
    m_longConnectionPort = quint16(readInt16(reader));
    m_replyExtra = readInt32(reader);
    return true;
}

void MRVQuoteLoginMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // The order of these four writes is the body layout.
    writeInt8(writer, m_clientType);
    writeString(writer, m_username);
    writeString(writer, m_password);
    writeString(writer, m_macAddress);
}
