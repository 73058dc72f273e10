/*
 * Turns the bytes of trade pushes into order, trade and position records. The small readers at the
 * top take one value each and move the shared reader forward, so the order of the assignments in
 * each read function is the wire format itself. Reading a list means calling the same function
 * again, and each call must stop exactly where the next record starts.
 */
#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

namespace {
// The reader hands its value back through a reference; this and the three helpers below turn that
// into a return value, so that a field can be read in one assignment.
qint8 int8(MRVByteBufReader &reader)
{
    qint8 v = 0;
    reader.readInt8(v);
    return v;
}

qint32 int32(MRVByteBufReader &reader)
{
    qint32 v = 0;
    reader.readInt32(v);
    return v;
}

double float64(MRVByteBufReader &reader)
{
    double v = 0;
    reader.readDouble(v);
    return v;
}

QString text(MRVByteBufReader &reader)
{
    QString v;
    reader.readString(v);
    return v;
}
} // namespace

MRVOrderModel MRVTradePushLayout::readOrder(MRVByteBufReader &reader, bool fullLayout)
{
    MRVOrderModel order;
    order.m_orderID = text(reader);
    order.m_instrumentCode = text(reader);
    order.m_directionType = int8(reader);
    order.m_offsetType = int8(reader);
    order.m_price = float64(reader);
    order.averagePrice = float64(reader);
    order.insertTime = text(reader);
    order.tradeTime = text(reader);
    order.tradeVolumn = int32(reader);
    order.volumn = int32(reader);
    order.volumnLeft = int32(reader);
    order.hedgeType = int8(reader);
    order.orderStatus = int8(reader);
    order.statusMessage = text(reader);
    // Any nonzero byte counts as true.
    order.isLocal = int8(reader) != 0;
    order.custom = int32(reader);
    order.sysID = text(reader);
    // The flag must match the push being read. Asking for the full layout on short records would
    // take these three fields from the bytes of the next order and shift the rest of the list.
    if (fullLayout) {
        order.conditionType = int8(reader);
        order.stopPrice = float64(reader);
        order.priceType = int8(reader);
    }
    return order;
}

MRVTradeModel MRVTradePushLayout::readTrade(MRVByteBufReader &reader)
{
    MRVTradeModel trade;
    trade.m_tradeID = text(reader);
    trade.m_instrumentCode = text(reader);
    // A trade has the exchange type ahead of the direction, a byte that the order layout lacks.
    trade.m_exchangeType = int8(reader);
    trade.m_directionType = int8(reader);
    trade.m_offsetType = int8(reader);
    trade.m_hedgeType = int8(reader);
    trade.m_price = float64(reader);
    trade.m_volumn = int32(reader);
    trade.m_tradeTime = text(reader);
    trade.m_tradeDay = text(reader);
    trade.m_orderID = text(reader);
    trade.m_sysID = text(reader);
    return trade;
}

MRVInvestorPositionModel MRVTradePushLayout::readPosition(MRVByteBufReader &reader)
{
    MRVInvestorPositionModel position;
    position.m_instrumentID = text(reader);
    position.m_directionType = int8(reader);
    position.m_price = float64(reader);
    position.m_position = int32(reader);
    // Yesterday's quantity comes before today's, while the two prices at the end come the other
    // way round. Each pair shares one type, so a swap would go unnoticed by the reader.
    position.m_ydPosition = int32(reader);
    position.m_tdPosition = int32(reader);
    position.m_hedgeType = int8(reader);
    position.m_closeProfit = float64(reader);
    position.m_positionProfit = float64(reader);
    position.m_commission = float64(reader);
    position.m_margin = float64(reader);
    position.m_positionCost = float64(reader);
    position.m_openCost = float64(reader);
    position.m_tdPrice = float64(reader);
    position.m_ydPrice = float64(reader);
    return position;
}

bool MRVTradePushLayout::refuseErrorCode(const char *className, qint32 errorCode,
                                         const QString &errorMessage)
{
    // Logs the class name, code and text, then returns false on every path, so a decode function
    // can return this call directly.
    LOG(ERROR) << QString::fromLatin1(className) + QStringLiteral("返回值errorCode错误，其值为")
                      + QString::number(errorCode) + QStringLiteral(",错误信息为:") + errorMessage;
    return false;
}
