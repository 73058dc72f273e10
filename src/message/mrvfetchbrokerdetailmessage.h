#pragma once

#include "model/mrvtradebrokerinfo.h"
#include "message/mrvmessagebase.h"

#include <QList>

// Fetches the trade server's broker list (command 102, session 0).
class MRVFetchBrokerDetailMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 102;

    explicit MRVFetchBrokerDetailMessage(qint32 sessionId = 0);

    QString toString() override;

    QList<MRVTradeBrokerInfo> brokers;
    // The sender listed more brokers than the 16-bit count can say (it wrapped round): what was
    // read is not the whole list.
    bool overCount = false;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
