#pragma once

#include "localctp/localmanager/closeandbackhandreturntype.h"
#include "localctp/localmanager/locbackhanddata.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvtradetypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class LOCTradeCommandBase;
class MRVQuoteMessageBase;

// Close-and-reverse of local accounts: closes one whole position of an instrument and direction at
// a price taken from a quote snapshot and, when asked, opens the same volume the other way once
// every closing order has finished without failure. The legs are followed through the data hub by
// trader id and custom number.
//
// Owned by the GUI thread, where the data hub lives: closeAndBackhand, the snapshot replies, the
// legs' completions and the listener operations all run there (the delayed-order timer hands its
// close-and-reverse over to the GUI thread), so the records need no lock.
class LOCComplicatedTradeManager : public QObject, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    static LOCComplicatedTradeManager *getInstance();
    ~LOCComplicatedTradeManager() override;

    // hour, minute, second, dayOfWeek and seq go into the legs' custom numbers; callers pass the
    // current time and a sequence that differs between the accounts of one batch.
    // The instrument comes as the order resolved it: its legs, exchange and tick are read from it.
    CloseAndBackhandReturnType closeAndBackhand(QString traderId, const MRVInstrumentResolution &instrument,
                                                MRVTradeDirectionType direction, int hour, int minute, int second,
                                                signed char dayOfWeek, signed char seq, bool backhandFlag);

    void orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                      MRVTraderDataManager::OrderChangeType kind) override;
    void orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int errorId,
                    QString errorText, const MRVOrderModel &order) override;
    // The local road reports a cancelled order only here.
    void orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order) override;

    // Ends the records of these accounts (of every account when the list is empty): a stop or a
    // logout ends the session they belong to, and a leg filling in a later one must not open the
    // old reverse at the old price. Each gets a log-view line starting with the reason. Any
    // thread; runs on the manager's.
    static void endRecordsOf(const QList<MRVHttpAccount> &accounts, const QString &reason);

    // Copies of the started records in start order (those past their snapshot), for diagnosis.
    QList<LOCBackhandData> backhandRecords() const;

private:
    enum class LegKind { Close, CloseToday, Reverse };

    explicit LOCComplicatedTradeManager(QObject *parent = nullptr);

    // attempt: 0 the first snapshot, 1 the backup after a first reply with an error, 2 the backup
    // after an unusable first reply.
    void requestSnapshot(LOCBackhandData *data, int attempt);
    void onSnapshotReply(LOCBackhandData *data, int attempt, MRVQuoteMessageBase *reply);
    void snapshotFailed(LOCBackhandData *data);
    void sendCloseOrders(LOCBackhandData *data);
    void sendReverseOrder(LOCBackhandData *data);
    void checkBackhandState(LOCBackhandData *data);
    LOCBackhandData *findBackhandData(const QString &traderId, int customNo) const;
    // Follows a leg's order report; a reverse-leg report also moves the record to state 4.
    void followOrder(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order, bool flagsOnEndOnly);
    // A login's order list: each awaited leg as the counter lists it; one it does not list ends
    // the record with a log line.
    void followLoginOrders(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders);
    void setState(LOCBackhandData *data, int state);
    void endRecords(const QStringList &traderIds, const QString &reason);
    static LOCBackhandLeg &leg(LOCBackhandData *data, LegKind kind);
    std::function<void(LOCTradeCommandBase *)> legCompletion(LOCBackhandData *data, LegKind kind);

    QList<LOCBackhandData *> m_records; // past their snapshot, never removed while the manager lives
    QList<LOCBackhandData *> m_waiting; // state 0: waiting for their snapshot
};
