#include "quote/mrvinstrumentquotefollower.h"

#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "connector/mrvquotecommandconnector.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QPointer>
#include <easylogging++.h>

namespace {

constexpr int LongConnected = MRVQuoteManager::QuoteManagerStatus_LongConnected;

QString trText(const char *text)
{
    return QCoreApplication::translate("OrderMainForm", text);
}

// Logs the outcome of giving a subscription back.
void logCancel(const QString &instrumentId, bool answered, int commandId, int errorId)
{
    if (!answered)
        LOG(ERROR) << trText("取消订阅simple行情操作失败.toBeAddedList size:%1").arg(1);
    else if (commandId == 0)
        LOG(INFO) << trText("无需进行任何操作");
    else if (commandId == 101 && errorId != 0)
        LOG(ERROR) << trText("取消订阅simple行情操作失败.%1").arg(instrumentId);
    else if (commandId == 101)
        LOG(INFO) << trText("取消订阅simple行情操作成功.%1").arg(instrumentId);
}

} // namespace

namespace {
MRVInstrumentQuoteFollower::SnapshotAsk &snapshotAsk()
{
    static MRVInstrumentQuoteFollower::SnapshotAsk ask;
    return ask;
}
} // namespace

void MRVInstrumentQuoteFollower::setSnapshotAsk(SnapshotAsk ask)
{
    snapshotAsk() = std::move(ask);
}

MRVInstrumentQuoteFollower::MRVInstrumentQuoteFollower(QObject *parent)
    : QObject(parent)
{
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    connect(manager, &MRVQuoteManager::signalStatusChanged, this,
            &MRVInstrumentQuoteFollower::slotQuoteManagerStatusChanged);
    connect(manager, &MRVQuoteManager::signalLinkDoubtChanged, this, &MRVInstrumentQuoteFollower::slotLinkDoubtChanged);
    listenToPushes();
    m_quoteStatus = manager->getStatus();
    m_registrationPending = m_quoteStatus != LongConnected;
    m_linkDoubtful = m_quoteStatus == LongConnected && !manager->isLinkLive();
}

const MRVInstrumentQuoteModel &MRVInstrumentQuoteFollower::lastQuote() const
{
    static const MRVInstrumentQuoteModel none;
    return m_linkDoubtful ? none : m_lastQuote;
}

MRVInstrumentQuoteFollower::~MRVInstrumentQuoteFollower()
{
    m_instrumentId.clear();
    releaseHeld(true);
}

bool MRVInstrumentQuoteFollower::acceptsPush(const QString &currentId, const MRVInstrumentQuoteModel &quote)
{
    if (currentId.isEmpty() || quote.m_instrumentCode != currentId)
        return false;
    return MRVStringUtil::isCombinationInstrumentID(quote.m_instrumentCode)
        || MRVStringUtil::isValidPrice(quote.m_lastPrice);
}

void MRVInstrumentQuoteFollower::follow(const QString &instrumentId)
{
    if (instrumentId.isEmpty() || instrumentId == m_instrumentId)
        return;
    listenToPushes();
    m_instrumentId = instrumentId;
    // The previous instrument's prices never stand for the new one, connected or not.
    m_lastQuote = MRVInstrumentQuoteModel();
    m_lastFromSnapshot = false;
    m_quotePending = true;
    m_registered = false;
    if (m_quoteStatus != LongConnected) {
        m_registrationPending = true;
        return;
    }
    releaseHeld(false);
    if (!m_held.contains(instrumentId))
        subscribeAfterCancels();
    requestSnapshot(instrumentId, false);
}

void MRVInstrumentQuoteFollower::subscribeAfterCancels()
{
    m_subscribeWaiting = m_cancelsInFlight > 0;
    if (!m_subscribeWaiting)
        subscribe(m_instrumentId);
}

void MRVInstrumentQuoteFollower::stop()
{
    m_instrumentId.clear();
    // A window that follows nothing shows no price: a later redraw must not bring the let-go
    // instrument's quote back.
    m_lastQuote = MRVInstrumentQuoteModel();
    m_lastFromSnapshot = false;
    m_subscribeWaiting = false;
    releaseHeld(false);
    m_registered = false;
}

void MRVInstrumentQuoteFollower::release()
{
    stop();
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    disconnect(manager, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, this,
               &MRVInstrumentQuoteFollower::slotInstrumentSimpleQuoteReceived);
    disconnect(manager, &MRVQuoteManager::signalOutOptionSimpleQuoteChanged, this,
               &MRVInstrumentQuoteFollower::slotInstrumentSimpleQuoteReceived);
}

void MRVInstrumentQuoteFollower::listenToPushes()
{
    // Options come on a signal of their own, pushes and registration snapshots alike.
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    connect(manager, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, this,
            &MRVInstrumentQuoteFollower::slotInstrumentSimpleQuoteReceived, Qt::UniqueConnection);
    connect(manager, &MRVQuoteManager::signalOutOptionSimpleQuoteChanged, this,
            &MRVInstrumentQuoteFollower::slotInstrumentSimpleQuoteReceived, Qt::UniqueConnection);
}

void MRVInstrumentQuoteFollower::releaseHeld(bool all)
{
    const QSet<QString> held = m_held;
    for (const QString &id : held) {
        if (id != m_instrumentId && (all || !m_inFlight.contains(id)))
            cancel(id);
    }
}

void MRVInstrumentQuoteFollower::subscribe(const QString &instrumentId)
{
    QPointer<MRVInstrumentQuoteFollower> self(this);
    // The answer may come on a connector's worker thread: it is handed to the GUI thread, where
    // the guarded pointer is read.
    auto done = [self, instrumentId](MRVQuoteMessageBase *reply) {
        const bool answered = reply != nullptr;
        const int commandId = answered ? reply->getCommandId() : -1;
        const int errorId = answered ? reply->getErrorID() : -1;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, instrumentId, answered, commandId, errorId] {
                if (self)
                    self->subscribeAnswered(instrumentId, answered, commandId, errorId);
            },
            Qt::QueuedConnection);
    };
    // Marked before the call: a subscription the manager needs not send answers at once (queued).
    m_held.insert(instrumentId);
    m_inFlight.insert(instrumentId);
    if (!MRVQuoteManager::getInstance()->registQuote(MRVQuoteRegistType_RegistSimple, true, {instrumentId}, done)) {
        m_held.remove(instrumentId);
        m_inFlight.remove(instrumentId);
    }
}

void MRVInstrumentQuoteFollower::cancel(const QString &instrumentId)
{
    m_held.remove(instrumentId);
    m_inFlight.remove(instrumentId);
    if (m_quoteStatus != LongConnected)
        return;
    QPointer<MRVInstrumentQuoteFollower> self(this);
    const int session = m_session;
    // Counted before the call: a cancel the manager needs not send answers at once (queued).
    ++m_cancelsInFlight;
    const bool sent = MRVQuoteManager::getInstance()->registQuote(
        MRVQuoteRegistType_CancelSimple, false, {instrumentId}, [self, instrumentId, session](MRVQuoteMessageBase *reply) {
            logCancel(instrumentId, reply != nullptr, reply ? reply->getCommandId() : -1,
                      reply ? reply->getErrorID() : -1);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, session] {
                    if (self)
                        self->cancelAnswered(session);
                },
                Qt::QueuedConnection);
        });
    if (!sent)
        --m_cancelsInFlight;
}

void MRVInstrumentQuoteFollower::cancelAnswered(int session)
{
    if (session != m_session || m_cancelsInFlight == 0)
        return;
    --m_cancelsInFlight;
    // Whatever the outcome, the waiting subscription goes now.
    if (m_cancelsInFlight == 0 && m_subscribeWaiting) {
        m_subscribeWaiting = false;
        if (!m_instrumentId.isEmpty() && m_quoteStatus == LongConnected && !m_held.contains(m_instrumentId))
            subscribe(m_instrumentId);
    }
}

void MRVInstrumentQuoteFollower::subscribeAnswered(const QString &instrumentId, bool answered, int commandId,
                                                   int errorId)
{
    const bool ok = answered && (commandId == 0 || (commandId == 101 && errorId == 0));
    if (!answered || (commandId == 101 && errorId != 0))
        LOG(ERROR) << trText("订阅simple行情操作失败.%1").arg(instrumentId);
    else if (commandId == 0)
        LOG(INFO) << trText("无需进行任何操作");
    else if (commandId == 101)
        LOG(INFO) << trText("订阅simple行情操作成功.%1").arg(instrumentId);
    const bool wasInFlight = m_inFlight.remove(instrumentId);
    if (instrumentId != m_instrumentId) {
        // The window moved on while this subscription was under way: it is not wanted any more.
        if (wasInFlight && m_held.contains(instrumentId))
            cancel(instrumentId);
        return;
    }
    if (commandId == 0 || commandId == 101 || !answered)
        m_registered = ok;
}

void MRVInstrumentQuoteFollower::requestSnapshot(const QString &instrumentId, bool backup)
{
    if (!backup)
        m_pushTakenSinceAsked = false;
    QPointer<MRVInstrumentQuoteFollower> self(this);
    if (const SnapshotAsk &ask = snapshotAsk()) {
        ask(instrumentId, backup, [self, instrumentId, backup](const MRVInstrumentQuoteModel *quote) {
            if (self)
                self->snapshotTaken(instrumentId, backup, quote);
        });
        return;
    }
    const qint32 session = MRVQuoteManager::getInstance()->getSessionId();
    MRVFetchQuoteMessageBase *message = backup ? static_cast<MRVFetchQuoteMessageBase *>(new MRVFetchBackupQuoteMessage(session))
                                               : static_cast<MRVFetchQuoteMessageBase *>(new MRVFetchQuoteMessage(session));
    message->addInstrument(instrumentId);
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    const bool started = connector->connectStart(
        quoteServerHost, quoteServerPort, message, [self, instrumentId, backup](MRVQuoteMessageBase *reply) {
            if (self)
                self->snapshotAnswered(instrumentId, backup, qobject_cast<MRVFetchQuoteMessageBase *>(reply));
        });
    if (!started) {
        delete message;
        delete connector;
        if (!backup)
            requestSnapshot(instrumentId, true);
    }
}

void MRVInstrumentQuoteFollower::snapshotAnswered(const QString &instrumentId, bool backup,
                                                  MRVFetchQuoteMessageBase *reply)
{
    if (reply && reply->getErrorID() != 0) {
        if (!backup) {
            LOG(ERROR) << trText("获取行情快照操作失败。试图获取backup快照信息.instrumentid:%1,errorid:%2")
                              .arg(instrumentId, QString::number(reply->getErrorID()));
            requestSnapshot(instrumentId, true);
        }
        return;
    }
    const bool usable = reply && !reply->quoteItems().isEmpty()
        && reply->quoteItems().first().instrumentID == m_instrumentId
        && !reply->quoteItems().first().quote.m_instrumentCode.isEmpty();
    const MRVInstrumentQuoteModel quote = usable ? reply->quoteItems().first().quote : MRVInstrumentQuoteModel();
    snapshotTaken(instrumentId, backup, usable ? &quote : nullptr);
}

void MRVInstrumentQuoteFollower::snapshotTaken(const QString &instrumentId, bool backup,
                                               const MRVInstrumentQuoteModel *quote)
{
    if (!quote || quote->m_instrumentCode.isEmpty() || instrumentId != m_instrumentId) {
        if (backup) {
            LOG(ERROR) << trText("获取行情backup快照操作失败");
        } else {
            LOG(ERROR) << trText("获取行情快照操作失败，试图获取backup行情数据");
            requestSnapshot(instrumentId, true);
        }
        return;
    }
    // The answer may be handled after pushes that came later than it was made, in the same
    // second too: a push taken since the question stands unless the snapshot is strictly newer.
    // Either way the window is told that the answer is in: what it does at the instrument's first
    // complete quote (the order price's word, the trigger price) must not hang on which of the two
    // came first.
    if (m_pushTakenSinceAsked
        && (m_lastQuote.m_updateTime < 0
            || MRVInstrumentQuoteModel::tradingDayPlace(quote->m_updateTime)
                   <= MRVInstrumentQuoteModel::tradingDayPlace(m_lastQuote.m_updateTime))) {
        emit snapshotApplied();
        return;
    }
    m_quotePending = false;
    if (m_lastQuote.merge(*quote)) {
        m_lastFromSnapshot = true;
        emit snapshotApplied();
    }
}

void MRVInstrumentQuoteFollower::slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus status)
{
    const int previous = m_quoteStatus;
    m_quoteStatus = status;
    if (status == LongConnected && previous != LongConnected && m_registrationPending) {
        m_registrationPending = false;
        if (!m_instrumentId.isEmpty()) {
            subscribe(m_instrumentId);
            // The server pushes nothing on a registration: a fresh snapshot, not the quote from
            // before the drop, is the first price shown again.
            requestSnapshot(m_instrumentId, false);
        } else {
            m_registered = false;
        }
    } else if (status != LongConnected && previous == LongConnected) {
        // The session is gone and with it the server's subscriptions and the manager's counts.
        m_held.clear();
        m_inFlight.clear();
        ++m_session;
        m_cancelsInFlight = 0;
        m_subscribeWaiting = false;
        m_registered = false;
        if (!m_instrumentId.isEmpty()) {
            m_registrationPending = true;
            // No price of a lost link is shown or traded as live: the windows blank until a
            // snapshot or push of the next session arrives.
            m_lastQuote = MRVInstrumentQuoteModel();
            m_lastFromSnapshot = false;
            m_quotePending = true;
            emit quoteUpdated();
        }
    }
}

void MRVInstrumentQuoteFollower::slotInstrumentSimpleQuoteReceived(MRVInstrumentQuoteModel quote)
{
    if (m_pushLogged)
        LOG(INFO) << trText("收到合约%1的行情推送").arg(quote.m_instrumentCode);
    if (!acceptsPush(m_instrumentId, quote))
        return;
    // The quote manager judged the push against its own quote and the server's clock and passes
    // on its whole quote: it stands as it is (also the first of a new trading day, earlier than the
    // one held), except over a snapshot of a later time, which was asked since.
    if (m_lastFromSnapshot && !m_lastQuote.merge(quote))
        return;
    m_lastQuote = quote;
    m_lastFromSnapshot = false;
    m_quotePending = false;
    m_pushTakenSinceAsked = true;
    emit quoteUpdated();
}

void MRVInstrumentQuoteFollower::slotLinkDoubtChanged(bool doubtful)
{
    if (m_linkDoubtful == doubtful)
        return;
    m_linkDoubtful = doubtful;
    // The window greys its prices while the link is doubtful and shows the held quote again when
    // frames come, in order, before any newer push.
    if (!m_instrumentId.isEmpty())
        emit quoteUpdated();
}
