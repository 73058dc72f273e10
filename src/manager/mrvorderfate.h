#pragma once

#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvaccountcommandresult.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

// What the terminal knows of an order it sent before the order's first report, on either road: the
// one place that says it, which every window keeping rows of its sends (the order window, the
// conditional-order list) shows. An order it holds no word of is one the delayed-order timer still
// holds. A report of the order ends its fate: the row then shows the order itself. GUI thread; the
// delayed-order timer and the local engine reach it by queued signals.
class MRVOrderFate : public QObject, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    enum Kind {
        Held,        // the delayed-order timer holds it
        Sent,        // sent (and accepted, if answered), no report yet
        Unanswered,  // no answer, or no report, within the road's bound: its state is unknown
        LinkDropped, // the account's link ended before its report: its state is unknown
    };

    static MRVOrderFate *instance();
    static QString text(Kind kind);

    Kind kindOf(const QString &accountId, int customNo) const;
    QString textOf(const QString &accountId, int customNo) const { return text(kindOf(accountId, customNo)); }

    // The order leaves for its road now.
    void sent(const QString &accountId, int customNo);
    // Its road's answer: a refusal ends its fate (the row shows the refusal), no answer makes it
    // unknown.
    void answered(const QString &accountId, int customNo, const MRVAccountCommandResult &result);
    // The road's bound for its first report passed.
    void unanswered(const QString &accountId, int customNo);

    // ITraderDataSingleAccountListener: an account leaving work ends its sent orders' links; a report
    // ends an order's fate.
    void statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status) override;
    void orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override;
    void orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int errorId,
                    QString errorText, const MRVOrderModel &order) override;

signals:
    // The text of the order's row changed.
    void changed(const QString &accountId, int customNo);

private:
    MRVOrderFate();
    using Key = QPair<QString, int>;
    void set(const Key &key, Kind kind);
    void forget(const QString &accountId, int customNo);

    QHash<Key, Kind> m_kinds; // orders with no report yet; absent: held
};
