/*
 * Builds the login request from values fixed at construction and decodes the reply into
 * m_loginData, which callers get through getLoginData. The request is one run of fields: account
 * data, an optional authentication block, then two address lists. The reply starts with a result
 * code and a session id, and the code decides which fields follow, so they must be read in that
 * order.
 */
#include "message/mrvtradeloginmessage.h"

#include <easylogging++.h>

// The session id passed to the base is 0, as the login reply is what brings one, in newSessionID.
MRVTradeLoginMessage::MRVTradeLoginMessage(qint8 clientType, const QString &accountName,
                                           const QString &accountPassword, const QString &brokerId,
                                           qint8 reservedFlag, const QString &reservedText,
                                           bool authFlag, const QString &appid,
                                           const QString &authcode, const QString &productinfo,
                                           const QStringList &frontAddresses,
                                           const QStringList &relayAddresses)
    : MRVMessageBase(commandCode, 0, protocolVersion)
    , m_clientType(clientType)
    , m_accountName(accountName)
    , m_accountPassword(accountPassword)
    , m_brokerId(brokerId)
    , m_reservedFlag(reservedFlag)
    , m_reservedText(reservedText)
    , m_authFlag(authFlag)
    , m_appid(appid)
    , m_authcode(authcode)
    , m_productinfo(productinfo)
    , m_frontAddresses(frontAddresses)
    , m_relayAddresses(relayAddresses)
{
}

QString MRVTradeLoginMessage::toString()
{
    // Only the reply: the request's password and auth code never reach a text form.
    return QStringLiteral("MRVTradeLoginMessage ") + m_loginData.toString();
}

namespace {
// The count is one signed byte; the lists hold a handful of addresses, more are not sent.
void writeAddressList(MRVByteBufWriter &writer, const QStringList &list)
{
    // 127 is the largest value of a signed byte. With 130 addresses, 127 are sent and the warning
    // is logged; a larger count would turn negative in the cast and no longer match the strings
    // that follow.
    const int count = qMin(list.size(), 127);
    if (count < list.size())
        LOG(WARNING) << QStringLiteral("地址列表过长，只发送前%1个").arg(count);
    writer.writeInt8(static_cast<qint8>(count));
    for (int i = 0; i < count; ++i)
        writer.writeString(list.at(i));
}
} // namespace

void MRVTradeLoginMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeInt8(writer, m_clientType);
    writeString(writer, m_accountName);
    writeString(writer, m_accountPassword);
    writeString(writer, m_brokerId);
    writeInt8(writer, m_reservedFlag);
    writeString(writer, m_reservedText);
    // The byte 1 announces three more strings and the byte 0 none. The address lists start right
    // after, so flag and strings must change together.
    if (m_authFlag) {
        writeInt8(writer, 1);
        writeString(writer, m_appid);
        writeString(writer, m_authcode);
        writeString(writer, m_productinfo);
    } else {
        writeInt8(writer, 0);
    }
    writeAddressList(writer, m_frontAddresses);
    writeAddressList(writer, m_relayAddresses);
}

bool MRVTradeLoginMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // errorID is not looked at: the body says how the login went.
    m_loginData.loginResult = readInt32(reader);
    m_loginData.newSessionID = readInt32(reader);
    // Results of 0 or more bring the settlement fields, -20 an extra error code and text, and -10
    // a redirect, which is read only from version 2 on. With -10 and version 1, or with another
    // negative code such as -5, reading stops after the session id and the other fields stay
    // untouched.
    if (m_loginData.loginResult >= 0) {
        m_loginData.lastSettlementDate = readString(reader);
        m_loginData.lastSettlementTime = readString(reader);
        m_loginData.settlementInfo = readString(reader);
    } else if (m_loginData.loginResult == -20) {
        m_loginData.loginErrorIDExtra = readInt32(reader);
        m_loginData.loginMessageExtra = readString(reader);
    } else if (m_loginData.loginResult == -10 && m_version >= 2) {
        m_loginData.redirectHost = readString(reader);
        m_loginData.redirectPort = readInt32(reader);
        m_loginData.redirectCommandPort = readInt32(reader);
    }
    return true;
}
