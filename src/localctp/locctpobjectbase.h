#pragma once

#include "localctp/loccustomnumberbook.h"
#include "model/ctpconditionordertypes.h"
#include "model/loctradetypes.h"

#include <QString>
#include <QStringList>

#include <memory>

// What an order carries beside its record. customNo: the terminal's own number for it, which the
// rows and the data hub know it by (the order reference rises within the counter session instead);
// 0 reads the reference as that number. immediate: what does not fill at once is cancelled
// (immediate-or-cancel) instead of working for the day (or, for a conditional order, for its
// validity).
struct LOCOrderTerms
{
    int customNo = 0;
    bool immediate = false;
};

// The request side of a counter adapter, the same for the four counter variants. Every operation
// returns at once: true when the trader interface accepted the request, false when the adapter's
// state refused it or the interface did. Answers reach the owner's LOCTraderCallbackBase later.
// The owner keeps a pointer of the adapter's own class and deletes it through that pointer, so the
// destructor is not virtual (and not public here).
class LOCCTPObjectBase
{
public:
    virtual bool reqConnect(QString brokerID, QString userID, QString password, QString appID, QString authCode,
                            QString userProductInfo, QStringList frontAddresses) = 0;
    // Why the last reqConnect returned false, for the user: empty when it did not.
    virtual QString connectFailure() const { return QString(); }
    virtual void reqRelease() = 0;
    virtual bool reqUserLogin() = 0;
    virtual bool reqAuthenticate() = 0;
    virtual bool reqSettlementInfoConfirm() = 0;
    virtual bool reqQrySettlementInfo() = 0;
    virtual bool reqQryDayOrMonthSettlementInfo(const QString &tradingDay) = 0;
    virtual bool reqQryInstrument(const QString &instrumentID) = 0;
    virtual bool reqQryTradingAccount(const QString &investorID) = 0;
    virtual bool reqQryInvestorPosition(const QString &instrumentID) = 0;
    virtual bool reqQryInstrumentMarginRate(const QString &instrumentID, LOCTradeHedgeType hedge) = 0;
    virtual bool reqQryInstrumentCommissionRate(const QString &instrumentID) = 0;
    virtual bool reqQryOrder(const QString &investorID) = 0;
    virtual bool reqQryTrade(const QString &investorID) = 0;
    virtual bool reqOrderAction(const QString &orderKey, const QString &instrumentID) = 0;
    virtual bool reqOrderInsert(const QString &instrumentID, const QString &orderRef, LOCTradeDirectionType direction,
                                LOCTradeOffsetType offset, double price, int volume, LOCTradeOrderPriceType priceType,
                                LOCTradeHedgeType hedge, const LOCOrderTerms &terms) = 0;
    virtual bool reqCTPConditionOrderInsert(const QString &instrumentID, CTPConditionOrderDirection direction,
                                            CTPConditionOrderOffset offset,
                                            CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                                            CTPConditionOrderPriceInputMode priceInputMode, double limitPrice,
                                            int volume, CTPConditionOrderValidTimeRange validTimeRange,
                                            const QString &orderRef, CTPConditionTradeHedgeType hedge,
                                            const LOCOrderTerms &terms) = 0;

    // Where the adapter keeps the custom numbers of the orders it sends and finds those of the
    // orders the counter reports: the account's book, handed to every adapter of the account before
    // it connects; an adapter given none keeps one of its own.
    void setCustomNumbers(std::shared_ptr<LOCCustomNumberBook> book)
    {
        if (book)
            m_customNumbers = std::move(book);
    }
    const std::shared_ptr<LOCCustomNumberBook> &customNumbers() const { return m_customNumbers; }

    // Why the last refused request was refused, for the requester's log line; empty after one that
    // was accepted. Read on the thread that made the request, right after it.
    QString lastRefusal() const { return m_lastRefusal; }

protected:
    LOCCTPObjectBase() = default;
    ~LOCCTPObjectBase() = default;
    void setLastRefusal(const QString &reason) { m_lastRefusal = reason; }

private:
    std::shared_ptr<LOCCustomNumberBook> m_customNumbers = std::make_shared<LOCCustomNumberBook>();
    QString m_lastRefusal;
};
