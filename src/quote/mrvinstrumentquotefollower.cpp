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

namespace {
int secondsOf(int hhmmss)
{
    return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
}

// Seconds into the trading day, which begins with the night session at 20:00.
int tradingDaySeconds(int hhmmss)
{
    return secondsOf(MRVInstrumentQuoteModel::tradingDayPlace(hhmmss));
}

// How far a quote's time may lie ahead of the server's last clock: its heartbeat is an interval
// old at most, and the exchanges' clocks differ from it by a little.
constexpr int clockLead = 300;

int clockTime(const MRVQuoteServerStatusModel &clock)
{
    return clock.hour * 10000 + clock.minute * 100 + clock.second;
}

// The first quotes of a session: from its call auction, five minutes before the opening, to five
// minutes after it (night 21:00; day 09:00, financial futures 09:15 and 09:30).
bool fromASessionOpening(int hhmmss)
{
    const int t = secondsOf(hhmmss);
    for (int opening : {210000, 90000, 91500, 93000}) {
        const int o = secondsOf(opening);
        if (t >= o - 300 && t <= o + 300)
            return true;
    }
    return false;
}
} // namespace

bool MRVInstrumentQuoteFollower::startsNewTradingDay(int held, int newer, const QDate &heldDay,
                                                     const MRVQuoteServerStatusModel &now)
{
    if (held <= 0 || newer < 0 || newer >= 240000)
        return false;
    if (!now.hasClock()) {
        // No clock yet: only where the new day visibly starts, from after the day session's close
        // (15:00, 15:15 for treasury futures) and before the night to a session's opening.
        const bool heldAfterTheClose = held >= 150000 && held < 200000;
        return heldAfterTheClose && fromASessionOpening(newer);
    }
    // The server's day moved on since the held quote: its trading day, or, where the held quote
    // came before its first clock, its time has come round past the held one. A time of the new
    // day up to the clock is live; a later one is a replay of the previous day.
    const QDate today = serverTradingDay(now);
    const int clock = tradingDaySeconds(clockTime(now));
    const bool movedOn = heldDay.isValid() && today.isValid() ? today > heldDay
                                                              : clock + clockLead < tradingDaySeconds(held);
    return movedOn && tradingDaySeconds(newer) <= clock + clockLead;
}

bool MRVInstrumentQuoteFollower::aheadOfServerClock(int hhmmss, const MRVQuoteServerStatusModel &clock)
{
    if (!clock.hasClock() || hhmmss < 0 || hhmmss >= 240000)
        return false;
    return tradingDaySeconds(hhmmss) > tradingDaySeconds(clockTime(clock)) + clockLead;
}

QDate MRVInstrumentQuoteFollower::serverTradingDay(const MRVQuoteServerStatusModel &clock)
{
    if (!clock.hasClock())
        return QDate();
    QDate day(clock.year, clock.month, clock.day);
    if (!day.isValid())
        return QDate();
    if (clock.hour >= 20)
        day = day.addDays(1);
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    return day;
}

void MRVInstrumentQuoteFollower::follow(const QString &instrumentId)
{
    if (instrumentId.isEmpty() || instrumentId == m_instrumentId)
        return;
    listenToPushes();
    m_instrumentId = instrumentId;
    // The previous instrument's prices never stand for the new one, connected or not.
    m_lastQuote = MRVInstrumentQuoteModel();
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
    m_lastQuoteDay = QDate();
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
        m_lastQuoteDay = serverTradingDay(MRVQuoteManager::getInstance()->lastServerStatus());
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
    const MRVQuoteServerStatusModel clock = MRVQuoteManager::getInstance()->lastServerStatus();
    // Hours ahead of the server's clock: a replay of an earlier session, not the current quote.
    if (aheadOfServerClock(quote.m_updateTime, clock))
        return;
    if (!m_lastQuote.merge(quote)) {
        // Earlier in the trading day: a late quote, or the first of a new trading day (a window
        // left open overnight), which drops the held quote.
        if (!startsNewTradingDay(m_lastQuote.m_updateTime, quote.m_updateTime, m_lastQuoteDay, clock))
            return;
        m_lastQuote = MRVInstrumentQuoteModel();
        m_lastQuote.merge(quote);
    }
    m_quotePending = false;
    m_pushTakenSinceAsked = true;
    m_lastQuoteDay = serverTradingDay(clock);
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
