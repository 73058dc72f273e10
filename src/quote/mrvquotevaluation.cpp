#include "quote/mrvquotevaluation.h"

#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "connector/mrvquotecommandconnector.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QtGlobal>
#include <QtNumeric>

#include <algorithm>

namespace {

// Sends one snapshot request; done receives the items of a reply that read, nothing otherwise.
void requestSnapshot(MRVAccountRoad road, bool backup, const QStringList &ids, int timeoutMs,
                     std::function<void(const QList<FetchQuoteItem> &)> done)
{
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    MRVFetchQuoteMessageBase *message = backup
        ? static_cast<MRVFetchQuoteMessageBase *>(new MRVFetchBackupQuoteMessage(quotes->getSessionId()))
        : static_cast<MRVFetchQuoteMessageBase *>(new MRVFetchQuoteMessage(quotes->getSessionId()));
    for (const QString &id : ids)
        message->addInstrument(id);
    auto *connector = new MRVQuoteCommandConnector(nullptr, road == MRVAccountRoad::Local);
    if (timeoutMs > 0)
        connector->setTimeoutMs(timeoutMs);
    // No reply (the connection failed), a refusal or a body that did not read: the pushes value
    // the positions later. A refused connector goes by itself and never calls back.
    const bool started = connector->connectStart(
        quotes->getQuoteHost(), quotes->getQuotePort(), message, [done = std::move(done)](MRVQuoteMessageBase *reply) {
            auto *snapshot = qobject_cast<MRVFetchQuoteMessageBase *>(reply);
            if (snapshot && snapshot->getErrorID() == 0 && snapshot->getDecodeResult())
                done(snapshot->quoteItems());
        });
    if (!started)
        delete message;
}

} // namespace

void MRVQuoteValuation::fetchSnapshot(MRVAccountRoad road, const QStringList &ids, int timeoutMs,
                                      SnapshotAnswer answer)
{
    if (ids.isEmpty())
        return;
    requestSnapshot(road, false, ids, timeoutMs, [road, ids, timeoutMs, answer](const QList<FetchQuoteItem> &items) {
        if (!answer(items, false))
            return;
        QStringList missing;
        for (const QString &id : ids) {
            const bool found = std::any_of(items.cbegin(), items.cend(), [&id](const FetchQuoteItem &item) {
                return item.quote.m_instrumentCode == id;
            });
            if (!found)
                missing << id;
        }
        if (missing.isEmpty())
            return;
        if (road == MRVAccountRoad::Local)
            LOG(INFO) << QStringLiteral("获取行情快照操作失败，获取backup行情数据。合约数量为%1").arg(missing.size());
        else
            LOG(ERROR) << QStringLiteral("获取行情快照操作失败，试图获取backup行情数据。合约数量为%1").arg(missing.size());
        // Started here, on the thread of the snapshot's answer: the cloud trader's, or a worker
        // thread of the local road, where the backup request gets a thread of its own again.
        requestSnapshot(road, true, missing, timeoutMs, [answer](const QList<FetchQuoteItem> &backupItems) {
            if (!backupItems.isEmpty())
                answer(backupItems, true);
        });
    });
}

bool MRVQuoteValuation::valueSnapshot(MRVAccountRoad road, const QList<FetchQuoteItem> &items, bool backup,
                                      const std::function<bool(const QString &, float, bool)> &value)
{
    const bool local = road == MRVAccountRoad::Local;
    const QString line = backup ? QStringLiteral("直接获取backup行情。更新持仓合约%1的盈亏:%2")
                                : QStringLiteral("直接获取行情。更新持仓合约%1的盈亏:%2");
    bool valued = false;
    int quoted = 0;
    for (const FetchQuoteItem &item : items) {
        const MRVInstrumentQuoteModel &q = item.quote;
        if (q.m_instrumentCode.isEmpty())
            continue;
        const bool option = local && MRVStringUtil::isOptionInstrumentID(q.m_instrumentCode);
        const float price = valuationPrice(q.m_instrumentCode, q.m_lastPrice, q.m_settlementPrice, q.m_updateTime,
                                           option, false);
        // Per instrument and account: verbose (--v=1); the answer's one line below says how many.
        VLOG(1) << line.arg(q.m_instrumentCode, QString::number(double(price)));
        ++quoted;
        if (value(q.m_instrumentCode, price, option))
            valued = true;
    }
    if (quoted > 0) {
        LOG(INFO) << (backup ? QStringLiteral("直接获取backup行情。更新了%1个持仓合约的盈亏")
                             : QStringLiteral("直接获取行情。更新了%1个持仓合约的盈亏"))
                         .arg(quoted);
    }
    return valued;
}

bool MRVQuoteValuation::priceMoved(float stored, float received)
{
    return !qFuzzyCompare(stored, received);
}

double MRVQuoteValuation::shownPrice(const MRVInstrumentQuoteModel &liveQuote)
{
    if (liveQuote.m_instrumentCode.isEmpty())
        return qQNaN();
    const double price = valuationPrice(liveQuote.m_instrumentCode, liveQuote.m_lastPrice, liveQuote.m_settlementPrice,
                                        liveQuote.m_updateTime,
                                        MRVStringUtil::isOptionInstrumentID(liveQuote.m_instrumentCode), false);
    return MRVStringUtil::isValidPrice(price) ? price : qQNaN();
}

double MRVQuoteValuation::livePrice(const QString &instrumentId)
{
    return shownPrice(MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(instrumentId));
}

bool MRVQuoteValuation::heldQuotesLive(const QList<MRVInvestorPositionModel> &positions)
{
    const MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    for (const MRVInvestorPositionModel &p : positions) {
        if (p.m_position > 0 && !quotes->isQuoteLive(p.m_instrumentID))
            return false;
    }
    return true;
}

float MRVQuoteValuation::valuationPrice(const QString &instrumentId, float last, float settlement, int updateTime,
                                        bool option, bool logSwitch)
{
    // Only a settlement price that exists replaces the last one: the no-value mark (1e8) would
    // leave the positions unvalued outside trading hours.
    if (settlement <= 1 || !MRVStringUtil::isValidPrice(settlement))
        return last;
    bool inTradingTime = true;
    if (option) {
        bool found = false;
        const MRVOptionInstrumentModel model =
            MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModel(instrumentId, &found);
        if (!found || model.m_instrumentID.isEmpty())
            return last;
        // An option trades in its underlying product's sessions.
        const QString productId = model.m_underlyingProductID.isEmpty() ? model.m_productID : model.m_underlyingProductID;
        inTradingTime = MRVQuoteProductManager::getInstance()->isInTradingTime(productId, updateTime);
    } else {
        // The product list keys products as the exchange spells them ("rb", "SR"); the id derived
        // from the instrument is upper-cased, so it serves only an instrument the list lacks.
        bool found = false;
        const MRVInstrumentModel model =
            MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentId, &found);
        const QString productId = found && !model.m_productID.isEmpty()
            ? model.m_productID
            : MRVStringUtil::getProductIDFromInstrumentID(instrumentId);
        inTradingTime = MRVQuoteProductManager::getInstance()->isInTradingTime(productId, updateTime);
    }
    if (inTradingTime)
        return last;
    // Per instrument and account, and no fault: verbose (--v=1).
    if (logSwitch)
        VLOG(1) << QStringLiteral("在非运行时段收到了推送行情。改变持仓合约%1更新价格为结算价:%2")
                       .arg(instrumentId, QString::number(double(settlement)));
    return settlement;
}

MRVQuoteValuation::Outcome MRVQuoteValuation::mergeQuote(QMap<QString, MRVQuotePriceData> &records,
                                                         const MRVInstrumentQuoteModel &quote, bool option,
                                                         const Rules &rules, float *price)
{
    const QString id = quote.m_instrumentCode;
    auto it = records.find(id);
    if (it == records.end()) {
        records.insert(id, MRVQuotePriceData::fromQuote(quote));
        *price = valuationPrice(id, quote.m_lastPrice, quote.m_settlementPrice, quote.m_updateTime, option, option);
        return Outcome::Added;
    }
    MRVQuotePriceData &r = it.value();
    // A settlement price equal to the one stored counts as a change: it confirms the price the
    // positions are valued at outside trading time.
    const bool changed = (option && rules.optionOnEveryPrice)
        ? (quote.m_lastPrice > 0 || quote.m_settlementPrice > 0)
        : ((quote.m_lastPrice > 0 && priceMoved(r.lastPrice, quote.m_lastPrice))
           || (quote.m_settlementPrice > 0 && !priceMoved(r.settlementPrice, quote.m_settlementPrice)));
    r.mergeQuote(quote);
    if (!rules.settlementOnlyAbovePrice0 || quote.m_settlementPrice > 0)
        r.settlementPrice = quote.m_settlementPrice;
    if (!changed)
        return Outcome::Unchanged;
    *price = valuationPrice(id, r.lastPrice, r.settlementPrice, quote.m_updateTime, option, true);
    return Outcome::Changed;
}
