#pragma once

#include "message/mrvmessagebase.h"
#include "model/mrvinvestorpositionmodel.h"

// One position's new state.
class MRVTradePushPositionMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 opcode = 'I';

    explicit MRVTradePushPositionMessage(qint32 sessionId);

    QString toString() override;

    MRVInvestorPositionModel investorPositionModel;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    // Pushes are never sent: logs and writes nothing.
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
