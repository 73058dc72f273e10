/*
 * Carries a conditional order under command 86: condition and condPrice describe the trigger,
 * priceType and orderPrice the price of the order itself.
 */
#pragma once

#include "message/mrvmessagebase.h"
#include "model/ctpconditionordertypes.h"

// A conditional order held by the counter until the last price meets the trigger.
class MRVRequestConditionOrderInsertMessage : public MRVMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 commandCode = 86;

    explicit MRVRequestConditionOrderInsertMessage(qint32 sessionId);

    QString toString() override;

    QString instrumentid;
    CTPConditionOrderDirection direction = ConditionDirectionBuy;
    CTPConditionOrderOffset offset = ConditionOffsetOpen;
    CTPConditionOrderPriceTriggerMode condition = ConditionTriggerGreater;
    double condPrice = 0.0;
    CTPConditionOrderPriceInputMode priceType = ConditionPriceOpponent;
    // Sent only when priceType maps to price code 0; for opponent, market and over-price a 0 goes
    // out instead.
    double orderPrice = 0.0;
    qint32 volume = 0;
    CTPConditionOrderValidTimeRange validtimerange = ConditionValidToday;
    qint32 customNo = 0;

    // Stays -1 until a reply has been decoded.
    qint32 result = -1;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &writer) override;
};
