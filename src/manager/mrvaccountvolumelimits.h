#pragma once

#include "manager/mrvaccountcommandresult.h"
#include "manager/mrvtraderdatamanager.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvtradetypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <vector>

// The volumes an order window shows over its chosen accounts: the total lots a volume fans out to,
// the most each side may open from funds and margin rates, and what may be closed or reversed.
// Accounts are kept as ids and looked up in the data hub at each use, so accounts the hub dropped
// (a logout) simply stop counting. Margin rates are asked once per (account, product, hedge)
// through the account-command port and cached until clearMarginRates; commission rates once per
// (account, instrument), cached for good. GUI thread only.
class MRVAccountVolumeLimits : public QObject
{
    Q_OBJECT
public:
    struct MarginRateEntry
    {
        qint64 accountId = 0;
        QString instrumentId;
        QString productId;
        int hedgeType = 0;
        double longMarginRatioByMoney = -1;
        double longMarginRatioByVolume = -1;
        double shortMarginRatioByMoney = -1;
        double shortMarginRatioByVolume = -1;
        int state = 0; // 0 asked, 1 received, 2 failed
    };
    struct CommissionRateEntry
    {
        qint64 accountId = 0;
        QString instrumentId;
        double openRatioByMoney = -1;
        double openRatioByVolume = -1;
        double closeRatioByMoney = -1;
        double closeRatioByVolume = -1;
        double closeTodayRatioByMoney = -1;
        double closeTodayRatioByVolume = -1;
        int state = 0; // 0 asked, 1 received, 2 failed
    };

    explicit MRVAccountVolumeLimits(QObject *parent = nullptr);

    // The accounts ticked in the account table, in the hub's order.
    void loadCheckedAccounts();
    void setAccountIds(const QList<qint64> &accountIds)
    {
        m_openInputsValid = false;
        m_accountIds = accountIds;
    }
    QList<qint64> accountIds() const { return m_accountIds; }
    // The chosen accounts the hub still has, in order; readyAccounts only those in state 5.
    QList<MRVTraderDataManager::TraderData *> accounts() const;
    QList<MRVTraderDataManager::TraderData *> readyAccounts() const;

    // The instrument the maxima are for, as the window resolved it (its multiple, a combination's
    // legs); a refused resolution has no maxima.
    void setInstrument(const MRVInstrumentResolution &instrument);
    void clearInstrument() { setInstrument(MRVInstrumentResolution()); }
    QString instrumentId() const { return m_instrument.id(); }

    // One account's share of a volume: ratio (percent) times volume / 100, truncated.
    static int accountShare(int ratio, int volume);
    // The sum of the chosen accounts' shares.
    int totalVolume(int volume) const;
    static QString totalVolumeText(int total);
    // "<=N", or "<=——" for a negative (unknown) N.
    static QString limitText(int value);

    // Asks the rates this cache lacks for the instrument's product from the ready accounts; none
    // for a combination. Emits marginRatesChanged when a known entry already answers. Returns how
    // many queries went out.
    int queryMarginRates(const QString &instrumentId, MRVTradeHedgeType hedge);
    // Asks the commission rates this cache lacks for the instrument from the ready accounts; emits
    // commissionRatesChanged when a known entry already answers; returns how many queries went out.
    // The cache lives as long as this.
    int queryCommissionRates(const QString &instrumentId);
    // Both of the above in one walk of the accounts (a quote's rate pass): margin requests first,
    // then commission requests, then marginRatesChanged and commissionRatesChanged as each pass
    // would emit them. Returns how many of each went out.
    struct RateQueries
    {
        int margin = 0;
        int commission = 0;
    };
    RateQueries queryRates(const QString &instrumentId, MRVTradeHedgeType hedge);
    void clearMarginRates();
    const QList<MarginRateEntry> &marginRates() const { return m_marginRates; }
    int findMarginRateEntry(qint64 accountId, const QString &productId, int hedge) const;
    const QList<CommissionRateEntry> &commissionRates() const { return m_commissionRates; }
    int findCommissionRateEntry(qint64 accountId, const QString &instrumentId) const;

    // The margin and the commission of volume lots of the current instrument at lastPrice, at the
    // rates (long, open) of the first answered entry of the product or instrument: the lots' value
    // times the rate by money plus the lots times the rate by volume, since products are charged
    // and margined either way or both. -1 when no entry answered, it holds neither rate, or the
    // instrument is unknown. The lots' value is formed in float.
    double marginEstimate(float lastPrice, int volume) const;
    double commissionEstimate(float lastPrice, int volume) const;

    // Lots the ready accounts may open at a price: the sum of trunc(available / margin of one lot)
    // over the accounts whose rates arrived, one lot's margin being price x multiple x ratio by
    // money plus the ratio by volume; -1 when no account counts. An account does not count when
    // the price is not a valid price or its lot's margin is 0 or less.
    int openMaximum(double price, MRVTradeDirectionType direction) const;
    // Both sides in one walk: (buy at buyPrice, sell at sellPrice).
    QPair<int, int> openMaxima(double buyPrice, double sellPrice) const;
    // Closable (long, short) lots of the current instrument over the ready accounts; a
    // combination counts what both legs hold, (-1, -1) when no account holds both.
    QPair<int, int> closableVolumes() const;

    // Takes the port's answer to the request of an entry: it counts only when the road and the
    // server both report success (a request refused on the way carries the -1 placeholders).
    void takeMarginAnswer(qint64 accountId, const QString &productId, int hedge, const MRVAccountCommandResult &result);
    void takeCommissionAnswer(qint64 accountId, const QString &instrumentId, const MRVAccountCommandResult &result);

signals:
    // A margin answer arrived, or a request met rates already known: the open maxima may differ.
    void marginRatesChanged();
    // A commission answer arrived, or a request met rates already known.
    void commissionRatesChanged();

private:
    QList<qint64> m_accountIds;
    MRVInstrumentResolution m_instrument;
    // Lots x price x multiple in float, as the estimates form it; false when the instrument is
    // unknown (logged).
    bool lotsValue(float lastPrice, int volume, float *value) const;
    // The lots' value at a rate by money plus the lots at a rate by volume; a rate below 0 is none.
    // -1 for no instrument, an unknown one or neither rate.
    double estimateAt(float lastPrice, int volume, double byMoney, double byVolume) const;

    // The chosen accounts the hub still has, in order, without building a list; the ready ones only.
    template<typename F>
    void forEachAccount(F f) const;
    template<typename F>
    void forEachReadyAccount(F f) const;
    // One account's request for a missing entry (counted in sent when it went out); true when the
    // cache already holds the entry.
    bool askMarginRate(const MRVTraderDataManager::TraderData *td, const QString &instrumentId,
                       const QString &productId, MRVTradeHedgeType hedge, int *sent);
    bool askCommissionRate(const MRVTraderDataManager::TraderData *td, const QString &instrumentId, int *sent);

    // The account's first entry of the product, whatever its hedge: the one the open maxima count.
    const MarginRateEntry *firstProductEntry(qint64 accountId, const QString &productId) const;
    // What the open maxima take from one ready account with an answered rate.
    struct OpenInput
    {
        double available;
        double longRatioByMoney;
        double longRatioByVolume;
        double shortRatioByMoney;
        double shortRatioByVolume;

        static OpenInput of(double available, const MarginRateEntry &e)
        {
            return {available, e.longMarginRatioByMoney, e.longMarginRatioByVolume, e.shortMarginRatioByMoney,
                    e.shortMarginRatioByVolume};
        }
    };
    // One account's step of a margin walk: askMarginRate, and with keep its OpenInput; true when
    // the cache already held the entry.
    bool marginStep(const MRVTraderDataManager::TraderData *td, const QString &instrumentId,
                    const QString &productId, MRVTradeHedgeType hedge, bool keep, int *sent);
    // A rate walk of the current instrument keeps each ready account's OpenInput as it passes, so
    // that openMaxima, called from the marginRatesChanged the walk emits, sums these instead of
    // walking the accounts again. Only a walk that sent no request (nothing can have changed the
    // hub since) hands them over, and only for that emission.
    void emitMarginRatesChanged(bool openInputsKept);
    std::vector<OpenInput> m_openInputs;
    bool m_openInputsValid = false;

    QList<MarginRateEntry> m_marginRates;
    QList<CommissionRateEntry> m_commissionRates;
    // Account id -> positions of its entries, in order: a quote looks every account up.
    QHash<qint64, QList<int>> m_marginByAccount;
    QHash<qint64, QList<int>> m_commissionByAccount;
    // queryRates' accounts lacking a commission entry, kept to reuse its memory on every quote.
    std::vector<qint64> m_commissionMissing;
};
