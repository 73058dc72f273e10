/*
 * Turns a list of account ids and one resolved instrument into the figures of an order window.
 * Each figure comes from a walk that resolves the ids to the hub's records; the open and closable
 * figures count confirmed accounts only. The rate queries append an entry per missing key and send
 * a request, and the answers fill that entry by key and emit a signal, after which the maxima and
 * estimates read the cached rates. The per-account hashes hold positions in the rate lists, so
 * entries are only appended and a list is emptied together with its hash.
 */
#include "manager/mrvaccountvolumelimits.h"

#include "manager/mrvaccountcommands.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <cmath>
#include <easylogging++.h>

MRVAccountVolumeLimits::MRVAccountVolumeLimits(QObject *parent)
    : QObject(parent)
{
}

void MRVAccountVolumeLimits::loadCheckedAccounts()
{
    // Inputs kept by a rate walk describe the previous accounts; without this, a slot that reloads
    // the accounts during the emission would get maxima for the old ones.
    m_openInputsValid = false;
    m_accountIds.clear();
    for (const MRVTraderDataManager::TraderData *td : MRVTraderDataManager::getInstance()->getCheckedTraderDatas())
        m_accountIds << td->account.id;
}

template<typename F>
void MRVAccountVolumeLimits::forEachAccount(F f) const
{
    // Every quote walks the accounts, so no list is built for it. The ids were loaded in the hub's
    // order of its ticked records, so one walk of those finds them; an id out of that order
    // (unticked since, or set otherwise) is looked up on its own.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QList<MRVTraderDataManager::TraderData *> &records = hub->traderDatas();
    int next = 0;
    // Skips unticked records but stays on the ticked one it finds; only a match moves past it.
    // With records 7 (ticked), 8 (unticked), 9 (ticked) and ids 7, 8, 9: 7 matches, 8 meets the
    // cursor at 9 and is looked up on its own, and 9 still matches without a look-up.
    auto nextTicked = [&records, &next]() -> MRVTraderDataManager::TraderData * {
        while (next < records.size() && !records.at(next)->checked)
            ++next;
        return next < records.size() ? records.at(next) : nullptr;
    };
    for (qint64 id : m_accountIds) {
        MRVTraderDataManager::TraderData *td = nextTicked();
        if (td && td->account.id == id)
            ++next;
        else
            td = hub->findTraderDataByAccountID(id);
        // An id without a record is passed over but stays in m_accountIds, so it counts again as
        // soon as the hub has a record for it.
        if (td)
            f(td);
    }
}

template<typename F>
void MRVAccountVolumeLimits::forEachReadyAccount(F f) const
{
    forEachAccount([&f](MRVTraderDataManager::TraderData *td) {
        // The status is read when the walk reaches the account, so an account that becomes
        // confirmed later counts from the next walk on.
        if (td->status == TraderStatusConfirmed)
            f(td);
    });
}

QList<MRVTraderDataManager::TraderData *> MRVAccountVolumeLimits::accounts() const
{
    QList<MRVTraderDataManager::TraderData *> out;
    out.reserve(m_accountIds.size());
    forEachAccount([&out](MRVTraderDataManager::TraderData *td) { out << td; });
    return out;
}

QList<MRVTraderDataManager::TraderData *> MRVAccountVolumeLimits::readyAccounts() const
{
    QList<MRVTraderDataManager::TraderData *> out;
    forEachReadyAccount([&out](MRVTraderDataManager::TraderData *td) { out << td; });
    return out;
}

void MRVAccountVolumeLimits::setInstrument(const MRVInstrumentResolution &instrument)
{
    // The kept inputs hold the rates of the previous instrument's product. The rate caches stay,
    // so returning to a product finds its rates without new requests.
    m_openInputsValid = false;
    m_instrument = instrument;
}

int MRVAccountVolumeLimits::accountShare(int ratio, int volume)
{
    // Integer division drops the fraction: 150 * 3 / 100 is 4, and 50 * 1 / 100 is 0. The product
    // is formed in int first, so ratio * volume has to fit an int.
    return ratio * volume / 100;
}

int MRVAccountVolumeLimits::totalVolume(int volume) const
{
    int total = 0;
    // Walks all chosen accounts, confirmed or not. Each share is truncated before it is added: two
    // accounts at 50 percent and volume 1 give 0 + 0 = 0, not 1.
    forEachAccount([&total, volume](const MRVTraderDataManager::TraderData *td) {
        total += accountShare(td->multiplier, volume);
    });
    return total;
}

QString MRVAccountVolumeLimits::totalVolumeText(int total)
{
    // The context name is part of the translation key; another name here would miss the entries
    // stored under OrderMainForm.
    return QCoreApplication::translate("OrderMainForm", "共%1手").arg(total);
}

QString MRVAccountVolumeLimits::limitText(int value)
{
    // 0 is a known limit and shows as "<=0"; only a negative value shows the dash.
    return value < 0 ? QStringLiteral("<=——") : QStringLiteral("<=%1").arg(value);
}

// Returns a position in m_marginRates, or -1. Entries still waiting or failed are found too, which
// is what keeps a key from being asked twice. The position holds until clearMarginRates.
int MRVAccountVolumeLimits::findMarginRateEntry(qint64 accountId, const QString &productId, int hedge) const
{
    const auto it = m_marginByAccount.constFind(accountId);
    if (it == m_marginByAccount.cend())
        return -1;
    for (int i : it.value()) {
        const MarginRateEntry &e = m_marginRates.at(i);
        if (e.productId == productId && e.hedgeType == hedge)
            return i;
    }
    return -1;
}

void MRVAccountVolumeLimits::clearMarginRates()
{
    m_openInputsValid = false;
    // Both go together, since the hash holds positions in the list. An answer still under way then
    // finds no entry and is dropped, unless the same key was asked again meanwhile.
    m_marginRates.clear();
    m_marginByAccount.clear();
}

bool MRVAccountVolumeLimits::askMarginRate(const MRVTraderDataManager::TraderData *td, const QString &instrumentId,
                                          const QString &productId, MRVTradeHedgeType hedge, int *sent)
{
    const qint64 accountId = td->account.id;
    // An entry in whatever state counts as known, so a failed request is not repeated until the
    // margin cache is cleared.
    if (findMarginRateEntry(accountId, productId, hedge) >= 0)
        return true;
    MarginRateEntry entry;
    entry.accountId = accountId;
    entry.instrumentId = instrumentId;
    entry.productId = productId;
    entry.hedgeType = hedge;
    // The entry is stored before the request leaves, so that an answer delivered during the call
    // already finds it.
    m_marginRates << entry;
    m_marginByAccount[accountId] << m_marginRates.size() - 1;
    MRVAccountCommands *port = MRVAccountCommands::forAccount(td->account);
    if (!port)
        return false;
    ++*sent;
    port->queryMarginRate(td->id, instrumentId, hedge, this,
                          [this, accountId, productId, hedge](const MRVAccountCommandResult &r) {
                              takeMarginAnswer(accountId, productId, hedge, r);
                          });
    return false;
}

int MRVAccountVolumeLimits::queryMarginRates(const QString &instrumentId, MRVTradeHedgeType hedge)
{
    if (m_instrument.isCombination() || instrumentId.isEmpty())
        return 0;
    const QString productId = MRVStringUtil::getProductIDFromInstrumentID(instrumentId);
    // Inputs are collected only for the current instrument, since openMaxima works with its price
    // multiple and product.
    const bool keep = instrumentId == m_instrument.id();
    m_openInputs.clear();
    bool known = false;
    int sent = 0;
    forEachReadyAccount([&](const MRVTraderDataManager::TraderData *td) {
        // The |= makes the step run for each account; a short-circuiting || would stop asking
        // after the first known entry.
        known |= marginStep(td, instrumentId, productId, hedge, keep, &sent);
    });
    if (known)
        emitMarginRatesChanged(keep && sent == 0);
    return sent;
}

// The pointer leads into m_marginRates and is good only until an entry is appended or the list is
// cleared, so use it at once and do not store it.
const MRVAccountVolumeLimits::MarginRateEntry *MRVAccountVolumeLimits::firstProductEntry(
    qint64 accountId, const QString &productId) const
{
    const auto byAccount = m_marginByAccount.constFind(accountId);
    if (byAccount == m_marginByAccount.cend())
        return nullptr;
    for (int i : byAccount.value()) {
        if (m_marginRates.at(i).productId == productId)
            return &m_marginRates.at(i);
    }
    return nullptr;
}

bool MRVAccountVolumeLimits::marginStep(const MRVTraderDataManager::TraderData *td, const QString &instrumentId,
                                        const QString &productId, MRVTradeHedgeType hedge, bool keep, int *sent)
{
    // One look-up of the account's entries serves the request check and the open maxima.
    const auto byAccount = m_marginByAccount.constFind(td->account.id);
    if (byAccount != m_marginByAccount.cend()) {
        bool first = true;
        for (int i : byAccount.value()) {
            const MarginRateEntry &e = m_marginRates.at(i);
            if (e.productId != productId)
                continue;
            // Takes the first entry of the product only, as firstProductEntry does, so both ways
            // to the open maxima agree. If that entry has no rates yet, a later one with another
            // hedge does not stand in for it.
            if (first && keep && e.state == 1)
                m_openInputs.push_back(OpenInput::of(td->funds.available, e));
            first = false;
            if (e.hedgeType == hedge)
                return true;
        }
    }
    // Reached when no entry has this hedge. The request appends to the list and hash read above,
    // so it has to wait until the loop over them has ended.
    return askMarginRate(td, instrumentId, productId, hedge, sent);
}

void MRVAccountVolumeLimits::emitMarginRatesChanged(bool openInputsKept)
{
    // The flag is up only while directly connected slots run inside the emit. A slot that runs
    // later finds it down, and openMaxima walks the accounts afresh.
    m_openInputsValid = openInputsKept;
    emit marginRatesChanged();
    m_openInputsValid = false;
}

void MRVAccountVolumeLimits::takeMarginAnswer(qint64 accountId, const QString &productId, int hedge,
                                              const MRVAccountCommandResult &result)
{
    const int i = findMarginRateEntry(accountId, productId, hedge);
    if (i < 0)
        return;
    // The reference is used up before the signal below, whose slots may append entries and move
    // the list's storage.
    MarginRateEntry &e = m_marginRates[i];
    if (result.code == 0 && result.returnCode == 0 && result.marginRate.errorCode == 0) {
        e.longMarginRatioByMoney = result.marginRate.longMarginRatioByMoney;
        e.longMarginRatioByVolume = result.marginRate.longMarginRatioByVolume;
        e.shortMarginRatioByMoney = result.marginRate.shortMarginRatioByMoney;
        e.shortMarginRatioByVolume = result.marginRate.shortMarginRatioByVolume;
        e.state = 1;
    } else {
        // The rates keep their initial -1, and state 2 keeps the entry out of the maxima and
        // estimates. The signal goes out for a failure as well.
        e.state = 2;
    }
    emit marginRatesChanged();
}

// Keyed by the exact instrument, without a hedge, whereas margin entries serve the whole product.
int MRVAccountVolumeLimits::findCommissionRateEntry(qint64 accountId, const QString &instrumentId) const
{
    const auto it = m_commissionByAccount.constFind(accountId);
    if (it == m_commissionByAccount.cend())
        return -1;
    for (int i : it.value()) {
        if (m_commissionRates.at(i).instrumentId == instrumentId)
            return i;
    }
    return -1;
}

bool MRVAccountVolumeLimits::askCommissionRate(const MRVTraderDataManager::TraderData *td,
                                              const QString &instrumentId, int *sent)
{
    const qint64 accountId = td->account.id;
    // Waiting and failed entries count as known here too, and as this cache is not cleared, each
    // account and instrument is asked at most once.
    if (findCommissionRateEntry(accountId, instrumentId) >= 0)
        return true;
    CommissionRateEntry entry;
    entry.accountId = accountId;
    entry.instrumentId = instrumentId;
    m_commissionRates << entry;
    m_commissionByAccount[accountId] << m_commissionRates.size() - 1;
    MRVAccountCommands *port = MRVAccountCommands::forAccount(td->account);
    if (!port)
        return false;
    ++*sent;
    port->queryCommissionRate(td->id, instrumentId, this,
                              [this, accountId, instrumentId](const MRVAccountCommandResult &r) {
                                  takeCommissionAnswer(accountId, instrumentId, r);
                              });
    return false;
}

int MRVAccountVolumeLimits::queryCommissionRates(const QString &instrumentId)
{
    if (m_instrument.isCombination() || instrumentId.isEmpty())
        return 0;
    bool known = false;
    int sent = 0;
    forEachReadyAccount([&](const MRVTraderDataManager::TraderData *td) {
        // Leaves the kept open inputs alone: commission rates play no part in the open maxima.
        known |= askCommissionRate(td, instrumentId, &sent);
    });
    if (known)
        emit commissionRatesChanged();
    return sent;
}

MRVAccountVolumeLimits::RateQueries MRVAccountVolumeLimits::queryRates(const QString &instrumentId,
                                                                       MRVTradeHedgeType hedge)
{
    RateQueries sent;
    if (m_instrument.isCombination() || instrumentId.isEmpty())
        return sent;
    const QString productId = MRVStringUtil::getProductIDFromInstrumentID(instrumentId);
    const bool keep = instrumentId == m_instrument.id();
    m_openInputs.clear();
    bool marginKnown = false;
    bool commissionKnown = false;
    // One walk for both rates and the open maxima; the commission requests still leave after all
    // margin requests, as two passes sent them.
    m_commissionMissing.clear();
    forEachReadyAccount([&](MRVTraderDataManager::TraderData *td) {
        marginKnown |= marginStep(td, instrumentId, productId, hedge, keep, &sent.margin);
        // Only looks here and notes the missing ids; asking at once would mix commission requests
        // in among the margin requests.
        if (findCommissionRateEntry(td->account.id, instrumentId) >= 0)
            commissionKnown = true;
        else
            m_commissionMissing.push_back(td->account.id);
    });
    if (!m_commissionMissing.empty()) {
        // Looked up again: a refused margin request may have run code that changed the hub.
        MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
        for (qint64 id : m_commissionMissing) {
            const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(id);
            // The status is tested again because it may have changed since the walk.
            // askCommissionRate also checks the cache once more, so an entry added meanwhile is
            // not asked twice.
            if (td && td->status == TraderStatusConfirmed)
                askCommissionRate(td, instrumentId, &sent.commission);
        }
    }
    // Either kind of request may have changed the hub, so the inputs are handed over only if none
    // was sent; otherwise openMaxima reads the accounts again.
    if (marginKnown)
        emitMarginRatesChanged(keep && sent.margin == 0 && sent.commission == 0);
    if (commissionKnown)
        emit commissionRatesChanged();
    return sent;
}

void MRVAccountVolumeLimits::takeCommissionAnswer(qint64 accountId, const QString &instrumentId,
                                                  const MRVAccountCommandResult &result)
{
    const int i = findCommissionRateEntry(accountId, instrumentId);
    // No entry for the key means there is nothing to fill, and no signal is sent.
    if (i < 0)
        return;
    CommissionRateEntry &e = m_commissionRates[i];
    if (result.code == 0 && result.returnCode == 0 && result.commissionRate.errorCode == 0) {
        const InstrumentCommissionRateData &c = result.commissionRate;
        e.openRatioByMoney = c.openRatioByMoney;
        e.openRatioByVolume = c.openRatioByVolume;
        e.closeRatioByMoney = c.closeRatioByMoney;
        e.closeRatioByVolume = c.closeRatioByVolume;
        e.closeTodayRatioByMoney = c.closeTodayRatioByMoney;
        e.closeTodayRatioByVolume = c.closeTodayRatioByVolume;
        e.state = 1;
    } else {
        e.state = 2;
    }
    emit commissionRatesChanged();
}

// Price 3500, 2 lots and multiple 10 give 70000. Float holds whole numbers exactly only up to
// 16777216, so larger values may be rounded. On false, *value is left as it was.
bool MRVAccountVolumeLimits::lotsValue(float lastPrice, int volume, float *value) const
{
    if (!m_instrument.instrumentFound) {
        LOG(ERROR) << QCoreApplication::translate("OrderMainForm", "未能找到合约%1的基本信息").arg(m_instrument.id());
        return false;
    }
    *value = lastPrice * float(volume) * float(m_instrument.instrument.m_volumeMultiple);
    return true;
}

double MRVAccountVolumeLimits::estimateAt(float lastPrice, int volume, double byMoney, double byVolume) const
{
    // Tested before lotsValue, so that having no instrument chosen does not log an error.
    if (m_instrument.id().isEmpty())
        return -1;
    float value = 0;
    if (!lotsValue(lastPrice, volume, &value) || (byMoney < 0 && byVolume < 0))
        return -1;
    // A value of 70000 at 0.1 by money with no rate by volume (-1) gives 7000; a rate of 3 by
    // volume on 2 lots would add 6. qMax keeps the -1 placeholder from lowering the sum.
    return double(value) * qMax(byMoney, 0.0) + double(volume) * qMax(byVolume, 0.0);
}

double MRVAccountVolumeLimits::marginEstimate(float lastPrice, int volume) const
{
    // The first answered entry of the product, whatever its account and hedge.
    const QString productId = MRVStringUtil::getProductIDFromInstrumentID(m_instrument.id());
    for (const MarginRateEntry &e : m_marginRates) {
        if (e.productId == productId && e.state == 1)
            return estimateAt(lastPrice, volume, e.longMarginRatioByMoney, e.longMarginRatioByVolume);
    }
    // Returns -1, but by way of estimateAt, so an unknown instrument is still logged when no rate
    // has arrived.
    return estimateAt(lastPrice, volume, -1, -1);
}

double MRVAccountVolumeLimits::commissionEstimate(float lastPrice, int volume) const
{
    for (const CommissionRateEntry &e : m_commissionRates) {
        // Needs this very instrument; a rate received for another contract of the same product
        // does not serve.
        if (e.instrumentId == m_instrument.id() && e.state == 1)
            return estimateAt(lastPrice, volume, e.openRatioByMoney, e.openRatioByVolume);
    }
    return estimateAt(lastPrice, volume, -1, -1);
}

int MRVAccountVolumeLimits::openMaximum(double price, MRVTradeDirectionType direction) const
{
    const QPair<int, int> both = openMaxima(price, price);
    return direction == TradeDirectionBuy ? both.first : both.second;
}

QPair<int, int> MRVAccountVolumeLimits::openMaxima(double buyPrice, double sellPrice) const
{
    if (m_instrument.id().isEmpty())
        return {-1, -1};
    if (!m_instrument.instrumentFound) {
        LOG(ERROR) << QCoreApplication::translate("OrderMainForm", "未能找到合约%1的基本信息").arg(m_instrument.id());
        return {-1, -1};
    }
    const double multiple = m_instrument.instrument.m_volumeMultiple;
    // Each side is judged alone, so an invalid buy price leaves the sell maximum intact.
    const bool buyValid = MRVStringUtil::isValidPrice(buyPrice) && multiple > 0;
    const bool sellValid = MRVStringUtil::isValidPrice(sellPrice) && multiple > 0;
    if (!buyValid && !sellValid)
        return {-1, -1};
    int buys = 0;
    int sells = 0;
    bool buyCounted = false;
    bool sellCounted = false;
    // One lot's margin; a rate below 0 (none received) counts as none.
    auto lotMargin = [multiple](double price, double byMoney, double byVolume) {
        return price * multiple * qMax(byMoney, 0.0) + qMax(byVolume, 0.0);
    };
    auto count = [&](const OpenInput &in) {
        const double buyLot = lotMargin(buyPrice, in.longRatioByMoney, in.longRatioByVolume);
        if (buyValid && buyLot > 0) {
            // Truncated per account, since funds of different accounts do not add up to a lot. At
            // price 3500, multiple 10 and ratio 0.1 a lot takes 3500, so 100000 available gives
            // 28; two such accounts give 56, though 200000 pooled would give 57.
            buys += int(std::trunc(in.available / buyLot));
            buyCounted = true;
        }
        const double sellLot = lotMargin(sellPrice, in.shortRatioByMoney, in.shortRatioByVolume);
        if (sellValid && sellLot > 0) {
            sells += int(std::trunc(in.available / sellLot));
            sellCounted = true;
        }
    };
    if (m_openInputsValid) {
        // Called from the rate walk's own signal: its accounts are at hand.
        for (const OpenInput &in : m_openInputs)
            count(in);
    } else {
        // One walk for both sides: a quote refreshes both.
        const QString productId = MRVStringUtil::getProductIDFromInstrumentID(m_instrument.id());
        forEachReadyAccount([&](const MRVTraderDataManager::TraderData *td) {
            const MarginRateEntry *entry = firstProductEntry(td->account.id, productId);
            if (entry && entry->state == 1)
                count(OpenInput::of(td->funds.available, *entry));
        });
    }
    // The flags tell 0, where accounts counted but cannot afford a lot, from -1, where no account
    // counted.
    return {buyCounted ? buys : -1, sellCounted ? sells : -1};
}

QPair<int, int> MRVAccountVolumeLimits::closableVolumes() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QList<MRVTraderDataManager::TraderData *> ready = readyAccounts();
    auto longOf = [](const MRVTraderDataManager::AccountPositionDataDetail &d) {
        return d.longTdPosition + d.longYdPosition;
    };
    auto shortOf = [](const MRVTraderDataManager::AccountPositionDataDetail &d) {
        return d.shortTdPosition + d.shortYdPosition;
    };
    if (!m_instrument.isCombination()) {
        int longs = 0;
        int shorts = 0;
        for (const MRVTraderDataManager::TraderData *td : ready) {
            const auto info = hub->getAccountPositionInfo(td->account.id, m_instrument);
            // An account without position info adds nothing, so a single instrument gives (0, 0)
            // when nothing is held, not (-1, -1).
            if (info.second) {
                longs += longOf(info.first);
                shorts += shortOf(info.first);
            }
        }
        return {longs, shorts};
    }
    // A combination without a resolved first leg has nothing to pair.
    if (m_instrument.legInstruments.first.m_instrumentID.isEmpty())
        return {-1, -1};
    const MRVInstrumentResolution first = m_instrument.leg(0);
    const MRVInstrumentResolution second = m_instrument.leg(1);
    int longs = 0;
    int shorts = 0;
    bool counted = false;
    for (const MRVTraderDataManager::TraderData *td : ready) {
        const auto firstInfo = hub->getAccountPositionInfo(td->account.id, first);
        const auto secondInfo = hub->getAccountPositionInfo(td->account.id, second);
        if (!firstInfo.second || !secondInfo.second)
            continue;
        // A long combination is long the first leg and short the second, and the smaller holding
        // limits it: 5 long and 3 short make 3. Pairing is done within each account, so legs held
        // in different accounts do not combine.
        longs += qMax(0, qMin(longOf(firstInfo.first), shortOf(secondInfo.first)));
        shorts += qMax(0, qMin(shortOf(firstInfo.first), longOf(secondInfo.first)));
        // Set even if the pairs come to 0, so accounts with info on both legs but no matching lots
        // give (0, 0).
        counted = true;
    }
    return counted ? qMakePair(longs, shorts) : qMakePair(-1, -1);
}
