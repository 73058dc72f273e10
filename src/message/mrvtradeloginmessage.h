#pragma once

#include "message/mrvmessagebase.h"
#include "message/tradelogindata.h"

#include <QStringList>

// The login a cloud account's trader sends first on its long connection. It carries the account's
// password and authentication code: its text form leaves both out, and nothing logs its body.
class MRVTradeLoginMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 10;

    MRVTradeLoginMessage(qint8 clientType, const QString &accountName, const QString &accountPassword,
                         const QString &brokerId, qint8 reservedFlag, const QString &reservedText,
                         bool authFlag, const QString &appid, const QString &authcode,
                         const QString &productinfo, const QStringList &frontAddresses,
                         const QStringList &relayAddresses);

    QString toString() override;
    const TradeLoginData &getLoginData() const { return m_loginData; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;

private:
    qint8 m_clientType;
    QString m_accountName;
    QString m_accountPassword;
    QString m_brokerId;
    qint8 m_reservedFlag;
    QString m_reservedText;
    bool m_authFlag;
    QString m_appid;
    QString m_authcode;
    QString m_productinfo;
    QStringList m_frontAddresses;
    QStringList m_relayAddresses;
    TradeLoginData m_loginData;
};
