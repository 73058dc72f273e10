#pragma once

#include "message/mrvmessagebase.h"

#include <QList>
#include <QMetaType>

// 1: the status list replaces what the account held; any other wire byte gives 2.
enum PushAccountStatusType : int {
    PushAccountStatusType1 = 1,
    PushAccountStatusType2 = 2
};

// The account's trading permissions and warning; the trader keeps the newest timestamp only.
class MRVTradePushAccountStatusMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = '1';

    // One permission or warning entry; lists of it are merged by statusKind.
    struct AccountStatusData
    {
        int statusKind = 0;     // 1 open permission, 2 close permission, 3 warning
        qint8 statusFlag = 0;
        qint16 statusCode = 0;
        qint32 statusValue = 0; // kinds 1, 2: 0 forbidden, 1 partly, 2 allowed; kind 3: 0 none, 1 present
        QString statusText;
    };

    explicit MRVTradePushAccountStatusMessage(qint32 sessionId);

    QString toString() override;

    PushAccountStatusType pushtype = PushAccountStatusType2;
    qint64 timestamp = 0;
    QList<AccountStatusData> statusList;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};

Q_DECLARE_METATYPE(PushAccountStatusType)
Q_DECLARE_METATYPE(MRVTradePushAccountStatusMessage::AccountStatusData)
Q_DECLARE_METATYPE(QList<MRVTradePushAccountStatusMessage::AccountStatusData>)
