#include "localctp/localmanager/loccomplicatedtrademanager.h"

#include "manager/mrvtraderdatamanager.h"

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
    if (!td)
        return CloseAndBackhandNoTraderData;
    if (td->status != TraderStatusConfirmed)
        return CloseAndBackhandNotLoggedIn;
    const int side = direction == TradeDirectionBuy ? 0 : 1;
    bool held = false;
    for (const MRVInvestorPositionModel &p : td->positions) {
        if (p.m_instrumentID == instrumentId && p.m_directionType == side) {
            held = p.m_position != 0;
            break;
        }
    }
    if (!held)
        return CloseAndBackhandNoPosition;
    // Confirmed in the hub, yet no local unit exists to send the legs through.
    return CloseAndBackhandNotLoggedIn;
}
