#pragma once

#include "manager/mrvaccountcommandresult.h"
#include "manager/mrvtraderdatamanager.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvtradetypes.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// The volumes an order window shows over its chosen accounts: the total lots a volume fans out to,
// the most each side may open from funds and margin rates, and what may be closed or reversed.
// Accounts are kept as ids and looked up in the data hub at each use, so accounts the hub dropped
// (a logout) simply stop counting. Margin rates are asked once per (account, product, hedge)
// through the account-command port and cached until clearMarginRates. GUI thread only.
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

    explicit MRVAccountVolumeLimits(QObject *parent = nullptr);

    // The accounts ticked in the account table, in the hub's order.
    void loadCheckedAccounts();
    void setAccountIds(const QList<qint64> &accountIds) { m_accountIds = accountIds; }
    QList<qint64> accountIds() const { return m_accountIds; }
    // The chosen accounts the hub still has, in order; readyAccounts only those in state 5.
    QList<MRVTraderDataManager::TraderData *> accounts() const;
    QList<MRVTraderDataManager::TraderData *> readyAccounts() const;

    // The instrument the maxima are for; combination legs come from the instrument manager.
    void setInstrument(const QString &instrumentId, bool combination);
    QString instrumentId() const { return m_instrumentId; }

    // One account's share of a volume: ratio (percent) times volume / 100, truncated.
    static int accountShare(int ratio, int volume);
    // The sum of the chosen accounts' shares.
    int totalVolume(int volume) const;
    static QString totalVolumeText(int total);
    // "<=N", or "<=——" for a negative (unknown) N.
    static QString limitText(int value);

    // Asks the rates this cache lacks for the instrument's product from the ready accounts; none
    // for a combination. Emits marginRatesChanged when a known entry already answers.
    void queryMarginRates(const QString &instrumentId, MRVTradeHedgeType hedge);
    void clearMarginRates() { m_marginRates.clear(); }
    const QList<MarginRateEntry> &marginRates() const { return m_marginRates; }
    int findMarginRateEntry(qint64 accountId, const QString &productId, int hedge) const;

    // Lots the ready accounts may open at a price: the sum of trunc(available / (price x multiple
    // x ratio by money)) over the accounts whose rates arrived; -1 when no account counts. An
    // account does not count when the price is not a valid price or its ratio is 0 or less.
    int openMaximum(double price, MRVTradeDirectionType direction) const;
    // Closable (long, short) lots of the current instrument over the ready accounts; a
    // combination counts what both legs hold, (-1, -1) when no account holds both.
    QPair<int, int> closableVolumes() const;

    // Takes the port's answer to the request of an entry: it counts only when the road and the
    // server both report success (a request refused on the way carries the -1 placeholders).
    void takeMarginAnswer(qint64 accountId, const QString &productId, int hedge, const MRVAccountCommandResult &result);

signals:
    // A margin answer arrived, or a request met rates already known: the open maxima may differ.
    void marginRatesChanged();

private:
    QList<qint64> m_accountIds;
    QString m_instrumentId;
    bool m_combination = false;
    QList<MarginRateEntry> m_marginRates;
};
