/*
 * Answers a close-and-reverse request from the data hub alone and sends no order. The checks run
 * from record to login state to position, and the first that fails decides the answer. A
 * combination is split into its two legs, which must be held on opposite sides.
 */
#include "localctp/localmanager/loccomplicatedtrademanager.h"

#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

LOCComplicatedTradeManager *LOCComplicatedTradeManager::getInstance()
{
    static LOCComplicatedTradeManager *instance = new LOCComplicatedTradeManager();
    return instance;
}

LOCComplicatedTradeManager::LOCComplicatedTradeManager(QObject *parent)
    : QObject(parent)
{
}

CloseAndBackhandReturnType LOCComplicatedTradeManager::closeAndBackhand(QString traderId, QString instrumentId,
                                                                        MRVTradeDirectionType direction, int, int,
                                                                        int, signed char, signed char, bool)
{
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(traderId.toLongLong());
    // An id that is not a number converts to 0, so it is looked up as account 0.
    if (!td)
        return CloseAndBackhandNoTraderData;
    if (td->status != TraderStatusConfirmed)
        return CloseAndBackhandNotLoggedIn;
    // Positions are matched by 0 for long and 1 for short; a direction other than buy counts as
    // short.
    const int side = direction == TradeDirectionBuy ? 0 : 1;
    // Gives the volume of the first row matching instrument and side, and 0 when no row matches.
    const auto heldVolume = [td](const QString &instrument, int dir) {
        for (const MRVInvestorPositionModel &p : td->positions) {
            if (p.m_instrumentID == instrument && p.m_directionType == dir)
                return p.m_position;
        }
        return 0;
    };
    if (MRVStringUtil::isCombinationInstrumentID(instrumentId)) {
        const auto legs = MRVQuoteInstrumentManager::getInstance()->getInstrumentModelOfCombination(instrumentId);
        if (legs.first.m_instrumentID.isEmpty()) {
            LOG(ERROR) << QStringLiteral("未能获取到组合合约为%1的对应合约基本信息").arg(instrumentId);
            return CloseAndBackhandNoPosition;
        }
        // Both legs are needed: a bought combination (side 0) takes the first leg long (0) and the
        // second short (1).
        if (heldVolume(legs.first.m_instrumentID, side) == 0 || heldVolume(legs.second.m_instrumentID, !side) == 0)
            return CloseAndBackhandNoPosition;
    } else if (heldVolume(instrumentId, side) == 0) {
        return CloseAndBackhandNoPosition;
    }
    // Confirmed in the hub, yet no local unit exists to send the legs through.
    return CloseAndBackhandNotLoggedIn;
}
