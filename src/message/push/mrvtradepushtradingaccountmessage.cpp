/*
 * Decodes the funds push into accountinfo. Two refusals are possible, one from the message's
 * errorID and one from the errorCode in the body, and either ends decoding before the funds block
 * is touched.
 */
#include "message/push/mrvtradepushtradingaccountmessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushTradingAccountMessage::MRVTradePushTradingAccountMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushTradingAccountMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushTradingAccountMessage的encode被调用！");
}

QString MRVTradePushTradingAccountMessage::toString()
{
    return QStringLiteral("MRVTradePushTradingAccountMessage errorCode:") + QString::number(errorCode)
        + QStringLiteral(" errorMessage:") + errorMessage + QStringLiteral(" accountinfo:")
        + accountinfo.toString();
}

bool MRVTradePushTradingAccountMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // With an errorID set the body is not read at all, so errorCode and errorMessage keep their
    // defaults.
    if (m_errorID != 0)
        return refuseErrorID();
    errorCode = readInt32(reader);
    errorMessage = readString(reader);
    if (errorCode != 0)
        return MRVTradePushLayout::refuseErrorCode(metaObject()->className(), errorCode, errorMessage);
    accountinfo.tradingDay = readString(reader);
    accountinfo.currencyID = readString(reader);
    // The list order is the wire order: deposit is read first and cashin last. Moving an entry
    // would put amounts into the wrong fields without a read error, since each one is a double.
    // The pointers let the loop write into accountinfo itself.
    for (double *amount : {&accountinfo.deposit, &accountinfo.withdraw, &accountinfo.preBalance,
                           &accountinfo.positionProfit, &accountinfo.closeProfit,
                           &accountinfo.commission, &accountinfo.fund, &accountinfo.currentMargin,
                           &accountinfo.frozenMargin, &accountinfo.frozenCash,
                           &accountinfo.frozenCommission, &accountinfo.available, &accountinfo.risk,
                           &accountinfo.cashin})
        *amount = readDouble(reader);
    return true;
}
