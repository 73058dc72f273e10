#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvinvestorpositionmodel.h"
#include <QList>

// The account's whole position list, after login.
class MRVTradePushInvestorPositionMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = '3';

    explicit MRVTradePushInvestorPositionMessage(qint32 sessionId);

    QString toString() override;

    qint32 errorCode = 0;
    QString errorMessage;
    QList<MRVInvestorPositionModel> positionList;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
