/*
 * Runs one account's trading session: it dials the trade server, logs in, confirms the settlement
 * statement and then keeps orders, trades, positions and funds in step with the server's pushes.
 * Frames from the long connection go from the ready-read slot through a decoder to one handler per
 * opcode, which updates the kept state and emits through the trader manager. Requests travel over
 * separate command connections and carry the session id of the login. Quotes revalue positions and
 * funds between pushes, and a refresh timer sends those changes in batches. A period timer dials
 * again after a lost link while the keep-connected flag is set.
 */
#include "trade/mrvtrader.h"

#include "service/mrvaccountlinknotice.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvrelayservermanager.h"
#include "service/mrvusermanager.h"
#include "message/mrvframeheader.h"
#include "message/mrvqryinstrumentcommissionratemessage.h"
#include "message/mrvqryinstrumentmarginratemessage.h"
#include "message/mrvreqqrysettlementinfomessage.h"
#include "message/mrvrequestconditionorderinsertmessage.h"
#include "message/mrvrequestorderinsertmessage.h"
#include "message/mrvtradecloseandbackhandmessage.h"
#include "message/mrvtradeheartbeatmessage.h"
#include "message/mrvtradeinitmessage.h"
#include "message/mrvsettlementinfoconfirmmessage.h"
#include "message/mrvtradeorderactionmessage.h"
#include "message/quote/mrvquotemessagebase.h"
#include "message/push/mrvtradepushinvestorpositionmessage.h"
#include "message/push/mrvtradepushorderlistmessage.h"
#include "message/push/mrvtradepushordercancelmessage.h"
#include "message/push/mrvtradepushordermessage.h"
#include "message/push/mrvtradepushpositionmessage.h"
#include "message/push/mrvtradepushrisksendriskmessage.h"
#include "message/push/mrvtradepushtradelistmessage.h"
#include "message/push/mrvtradepushtrademessage.h"
#include "message/push/mrvtradepushtradingaccountmessage.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/mrvquotevaluation.h"
#include "trade/mrvtradermanager.h"
#include "util/mrvbytebufreader.h"
#include "util/mrvbytebufwriter.h"
#include "util/mrvdeferreddeletion.h"
#include "util/mrvexchangetime.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"
#include "connector/mrvtradecommandconnector.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QMutexLocker>
#include <QPointer>

#include <utility>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QtEndian>
#include <algorithm>

namespace {

// A stop or a refused login clears the logged-in flag before it closes the socket: what ends a
// logged-in connection with the flag still set was not asked for, and is said once.
void saidLinkDropped(bool &loggedIn, const QString &traderID, const QString &name)
{
    // The exchange reads and clears the flag in one step. The error slot, the disconnect slot and
    // an abort can all run for one broken link; whichever comes first reports the drop, and the
    // later ones find false.
    if (std::exchange(loggedIn, false))
        MRVAccountLinkNotice::linkDropped(traderID, name);
}

// The value -1 means that no default was set. A trader copies it when it is built and treats a
// value not above zero as "use the connector's configured time-out".
std::atomic<int> s_defaultCommandTimeoutMs{-1};
// Guards the whole interval set, so that a trader built while the defaults are being replaced
// copies five values that belong together.
QMutex s_intervalsMutex;
MRVTrader::Intervals s_defaultIntervals;

// Trades made from 20:00 on belong to the night session, the earliest part of the trading day.
int tradeSortKey(const QString &time)
{
    // Parts that are missing or not numeric count as 0, because value() gives an empty string for
    // an index out of range and toInt() gives 0 for it. A time without seconds therefore still
    // gets a key.
    const QStringList parts = time.split(QLatin1Char(':'));
    const int h = parts.value(0).toInt();
    const int m = parts.value(1).toInt();
    const int s = parts.value(2).toInt();
    int key = h * 10000 + m * 100 + s;
    // Moves the evening hours in front of midnight. 21:05:00 becomes 210500 - 240000 = -29500,
    // 00:30:00 is 3000 and 09:00:00 is 90000, so the keys rise in the order in which the trading
    // day runs.
    if (h >= 20)
        key -= 240000;
    return key;
}

QString positionKey(const QString &instrumentId, int direction)
{
    // Long and short positions in one instrument are separate entries, for example "X@0" and
    // "X@1". The quote code splits the key at the '@' again and skips a key that does not give
    // exactly two parts.
    return instrumentId + QLatin1Char('@') + QString::number(direction);
}

// How a quote registration ended, copied off the reply so it can travel to the trader's thread.
struct RegistOutcome
{
    // NoServerRequest means that the quote manager answered without asking the server; the callers
    // count it as accepted, like Success. NoMessage means that no reply came at all.
    enum Kind { NoMessage, NoServerRequest, Success, Refused, Other };
    Kind kind = NoMessage;
};

RegistOutcome outcomeOf(MRVQuoteMessageBase *message)
{
    RegistOutcome o;
    // A null reply keeps the initial kind, NoMessage, which the callers handle like a refusal.
    if (!message)
        return o;
    // Command id 0 marks a reply made without a server exchange. For a registration reply the
    // error id decides between success and refusal; other replies become Other, which the callers
    // ignore.
    if (message->getCommandId() == 0)
        o.kind = RegistOutcome::NoServerRequest;
    else if (message->getCommandId() == 101)
        o.kind = message->getErrorID() == 0 ? RegistOutcome::Success : RegistOutcome::Refused;
    else
        o.kind = RegistOutcome::Other;
    return o;
}
} // namespace

// Copies the time-out and the intervals that are the defaults at this moment. Changing the
// defaults later affects traders built afterwards, not this one.
MRVTrader::MRVTrader(const MRVHttpAccount &account, MRVTraderManager *traderManager, QObject *parent)
    : QObject(parent)
    , m_traderManager(traderManager)
    , m_traderID(QString::number(account.id))
    , m_accountInfo(account)
    , m_commandTimeoutMs(s_defaultCommandTimeoutMs.load())
{
    QMutexLocker lock(&s_intervalsMutex);
    m_heartbeatIntervalMs = s_defaultIntervals.heartbeatMs;
    m_periodCheckIntervalMs = s_defaultIntervals.periodCheckMs;
    m_refreshIntervalMs = s_defaultIntervals.refreshMs;
    m_refreshPositionWaitMs = s_defaultIntervals.refreshPositionWaitMs;
    m_heartbeatSilenceLimit = s_defaultIntervals.heartbeatSilenceLimit;
}

void MRVTrader::setDefaultIntervals(const Intervals &intervals)
{
    // The set is replaced as a whole under the lock that the constructor takes for reading it.
    QMutexLocker lock(&s_intervalsMutex);
    s_defaultIntervals = intervals;
}

MRVTrader::~MRVTrader()
{
    // Takes the slots off the socket, frees a pending login message and cancels the quote
    // subscriptions. The completion handler of that cancellation captures nothing of the trader,
    // so it may run after the trader is gone.
    resetConnection();
}

void MRVTrader::setDefaultCommandTimeoutMs(int ms)
{
    s_defaultCommandTimeoutMs = ms;
}

MRVHttpAccount MRVTrader::getAccountInfo() const
{
    // Hands out a copy, so that callers work on one consistent account without holding the lock
    // while updateAccountInfo may run.
    QMutexLocker lock(&m_accountMutex);
    return m_accountInfo;
}

QString MRVTrader::accountText() const
{
    QMutexLocker lock(&m_accountMutex);
    // A null string marks the cached text as out of date, which is not the same as an empty one.
    // The text is built at the first request after a change and reused for the log lines that
    // follow.
    if (m_accountText.isNull())
        m_accountText = m_accountInfo.toString();
    return m_accountText;
}

void MRVTrader::updateAccountInfo(const MRVHttpAccount &account)
{
    // Copies the settings that can change and leaves the id as it was, because m_traderID was
    // derived from it at construction. A link already logged in is not touched; the new name,
    // password and codes are read when the next login is sent.
    QMutexLocker lock(&m_accountMutex);
    m_accountInfo.clientType = account.clientType;
    m_accountInfo.customBrokerId = account.customBrokerId;
    m_accountInfo.accountName = account.accountName;
    m_accountInfo.accountPassword = account.accountPassword;
    m_accountInfo.brokerid = account.brokerid;
    m_accountInfo.appid = account.appid;
    m_accountInfo.authcode = account.authcode;
    m_accountInfo.productinfo = account.productinfo;
    m_accountInfo.memo = account.memo;
    // Must follow each change to m_accountInfo, otherwise accountText() would go on returning the
    // old text.
    m_accountText = QString();
}

bool MRVTrader::isConnectionActive() const
{
    // The state is atomic and may change between two reads; one copy makes the four comparisons
    // speak of the same state. States still on their way, and also a failed settlement
    // confirmation, count as active.
    const int s = m_status;
    return !(s == TraderStatusNotConnected || s == TraderStatusLoginFailed || s == TraderStatusDisconnected
             || s == TraderStatusConnectionError);
}

bool MRVTrader::isReconnectable() const
{
    // Differs from "not active" in one state: a refused login is inactive but not listed here, so
    // the period check does not repeat it with the same credentials.
    const int s = m_status;
    return s == TraderStatusNotConnected || s == TraderStatusDisconnected || s == TraderStatusConnectionError;
}

// ---- connection -----------------------------------------------------------------------------

bool MRVTrader::resolveServer()
{
    // Fills m_customBroker and m_brokerInfo, which the dialling, the login and the later command
    // connections read. Ids below 1 mean that the account uses a standard broker, found by its
    // brokerid; otherwise the server is looked up by the custom broker's server type.
    const MRVHttpAccount account = getAccountInfo();
    if (account.customBrokerId < 1) {
        m_customBroker = MRVHttpCustomBroker();
    } else {
        m_customBroker = MRVUserManager::instance()->findCustomBroker(account.customBrokerId);
        // The user manager's result is taken as "not found" when its id is 0.
        if (m_customBroker.id == 0) {
            LOG(ERROR) << QStringLiteral("未能找到customBrokerId为%1对应的自定义服务器信息").arg(account.customBrokerId);
            m_customBroker = MRVHttpCustomBroker();
        }
    }
    if (account.customBrokerId > 0) {
        const QList<MRVBrokerInfoManager::BrokerServerInfo> servers =
            MRVBrokerInfoManager::getInstance()->getBrokerServerInfo(m_customBroker.serverType);
        if (servers.isEmpty()) {
            LOG(ERROR) << QStringLiteral("无法查找defGroup的信息%1").arg(m_customBroker.serverType);
            return false;
        }
        // Of the servers known for the type the first one is used; there is no move to the next
        // one when dialling it fails.
        const MRVBrokerInfoManager::BrokerServerInfo &server = servers.first();
        m_brokerInfo = MRVTradeBrokerInfo();
        m_brokerInfo.brokerId = m_customBroker.brokerId;
        m_brokerInfo.brokerName = m_customBroker.serverName;
        m_brokerInfo.defGroup = m_customBroker.serverType;
        m_brokerInfo.auxText = QStringLiteral("0");
        // The socket dials the server of the type, not the custom broker's own trade addresses.
        // Those are kept beside it and go to the server inside the login message, split at the
        // commas.
        m_brokerInfo.host = server.host;
        m_brokerInfo.port = server.port;
        m_brokerInfo.commandPort = server.commandPort;
        m_brokerInfo.serverText = server.serverText;
        m_brokerInfo.isCustom = true;
        m_brokerInfo.customAddresses = m_customBroker.tradeAddress;
        return true;
    }
    m_brokerInfo = MRVBrokerInfoManager::getInstance()->getBrokerInfo(account.brokerid);
    // An empty broker id is how a failed look-up shows itself here. The caller has not yet made a
    // socket or changed the state at this point, so returning false leaves nothing to undo.
    if (m_brokerInfo.brokerId.isEmpty()) {
        LOG(ERROR) << QStringLiteral("未能找到brokerid为%1对应的服务器信息").arg(account.brokerid);
        return false;
    }
    return true;
}

QTcpSocket *MRVTrader::createSocket()
{
    // The socket has no parent, so whoever replaces or drops it must also delete it. Each place
    // that does so first cuts its signals to this trader, so that a late signal of an old socket
    // cannot act on its successor.
    auto *socket = new QTcpSocket();
    connect(socket, &QTcpSocket::connected, this, &MRVTrader::slotTradeConnected);
    connect(socket, &QTcpSocket::disconnected, this, &MRVTrader::slotTradeDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &MRVTrader::slotTradeConnectionReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this,
            &MRVTrader::slotTradeConnectionError);
    return socket;
}

bool MRVTrader::connectStart()
{
    // A start of a link that is up or on its way is nothing gone wrong: said, not an error.
    if (m_loggedIn) {
        LOG(INFO) << QStringLiteral("ID：%1账户的长连接状态正常，无需连接").arg(m_traderID);
        return false;
    }
    if (isConnectionActive()) {
        LOG(INFO) << QStringLiteral("ID：%1账户的长连接正在执行，无需连接").arg(m_traderID);
        return false;
    }
    // Clears what an earlier connection left behind, such as its socket, login message, quotes and
    // subscriptions, and moves the session number on. It has to come before the new socket is
    // made, since it would delete that one as well.
    resetConnection();
    // Works on a copy taken once, so the three checks below see the same version of the account.
    // An entry of blanks only counts as empty.
    const MRVHttpAccount account = getAccountInfo();
    if (account.accountName.trimmed().isEmpty()) {
        LOG(ERROR) << QStringLiteral("m_accountInfo的accountName值为空:") << account.toString();
        return false;
    }
    if (account.brokerid.trimmed().isEmpty()) {
        LOG(ERROR) << QStringLiteral("m_accountInfo的brokerid值为空:") << account.toString();
        return false;
    }
    if (account.accountPassword.trimmed().isEmpty()) {
        LOG(ERROR) << QStringLiteral("m_accountInfo的accountPassword值为空:") << account.toString();
        return false;
    }
    // The server look-ups come before the socket, so that a failure leaves the trader stopped
    // (and retried by the period check) instead of "connecting" for ever.
    if (!resolveServer())
        return false;

    m_socket = createSocket();
    // Does nothing when the signals are already connected, which is the case when the period check
    // starts the trader again after a lost link.
    connectToQuoteManager();
    // The state leaves "reconnectable" before the dial begins, so a period check that fires in the
    // meantime does not start a second connection.
    setStatus(TraderStatusConnecting);
    m_loggedIn = false;
    m_initListsReceived = false;
    m_quoteRegistPending = false;
    m_loginFailed = false;
    // Redirects are counted per start; a new start gets the full number again.
    m_redirectCount = 0;
    // Meant to run from its start on: a login that ends without an answer (time-out, a refused or
    // dropped link) is tried again by the period check until the user stops it; a refused login
    // is not (state 4 is not reconnectable).
    m_keepConnected = true;
    m_socket->connectToHost(m_brokerInfo.host, static_cast<quint16>(m_brokerInfo.port), QIODevice::ReadWrite,
                            QAbstractSocket::AnyIPProtocol);
    // Covers the dial as well as the wait for the login answer. It is ended by the answer, by an
    // error or by a reset, and is started again for each redirect.
    startLoginTimer();
    // Starts the two timers that stay when the link is lost: resetConnection leaves them alone,
    // and only that lets a dropped trader come back.
    startPeriodCheckTimer();
    startRefreshAccountSignalTimer();
    return true;
}

bool MRVTrader::connectStop()
{
    // A logged-in account is stopped also after the "QS" rule cleared its keep-connected flag, and
    // one still connecting or logging in is stopped too: the user's stop ends a trader in any state.
    if (!stoppable())
        return false;
    // Read before the flag is cleared, because the choice between closing and dropping the socket
    // below depends on it.
    const bool wasLoggedIn = m_loggedIn;
    killLoginTimer();
    m_loginUnansweredSaid = false;
    disconnectFromQuoteManager();
    killRefreshAccountSignalTimer();
    killPeriodCheckTimer();
    // Both this flag and the logged-in flag have to fall before the socket is closed. The
    // disconnect slot reads the latter to tell a drop from a stop, and the period check reads the
    // former to decide whether to dial again.
    m_keepConnected = false;
    m_loggedIn = false;
    m_initListsReceived = false;
    m_quoteRegistPending = false;
    m_loginFailed = false;
    killHeartbeatTimer();
    MRVAccountLinkNotice::linkStopped(m_traderID);
    // A trader that is waiting for its next attempt has no live link. It has been stopped by the
    // lines above all the same, but the result is false because no connection was closed.
    if (isConnectionActive() && m_socket) {
        // Set before the close. When the disconnect slot runs later and sets the same state again,
        // setStatus sees no change and sends no second signal.
        setStatus(TraderStatusDisconnected);
        const QAbstractSocket::SocketState state = m_socket->state();
        // A connection still being made has no link to close: close() only marks it to be closed
        // once made, and its refusal ("连接错误") or its connection would still reach this trader.
        // A login not yet answered is dropped at once, so that no late reply can log it in.
        if (!wasLoggedIn || state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
            resetConnection();
        else
            m_socket->close();
        return true;
    }
    return false;
}

bool MRVTrader::stopReconnecting()
{
    if (!isReconnecting())
        return false;
    // The return value is not used: in this state it is false although the stop has done its work.
    connectStop(); // no link to close: ends the timers and the keep-connected flag, says the stop
    setStatus(TraderStatusDisconnected);
    return true;
}

void MRVTrader::killStopTimers(const std::vector<MRVTrader *> &traders)
{
    // Goes through the traders once for each kind of timer, so the refresh timers of the whole
    // batch are gone before the first heartbeat timer is. The login timer is left to connectStop,
    // which then finds the other ids already at -1 and has nothing to kill for them.
    for (void (MRVTrader::*kill)() : {&MRVTrader::killRefreshAccountSignalTimer, &MRVTrader::killHeartbeatTimer,
                                      &MRVTrader::killPeriodCheckTimer}) {
        for (MRVTrader *t : traders) {
            if (t->stoppable())
                (t->*kill)();
        }
    }
}

void MRVTrader::resetConnection()
{
    // Drops what belongs to one connection but leaves the state, the keep-connected flag, the
    // period timer and the refresh timer as they are. The caller sets the state that fits its
    // reason.
    killLoginTimer();
    // Changes not yet sent are forgotten; they belonged to the session that ends here.
    m_accountChanged = false;
    m_positionChanged = false;
    killHeartbeatTimer();
    delete m_loginMessage;
    m_loginMessage = nullptr;
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        // The member is cleared and the signals are cut before the close. Closing can emit
        // disconnected at once, and with the slot still connected that would enter this method a
        // second time for the same socket.
        m_socket = nullptr;
        socket->disconnect(this);
        if (socket->isOpen())
            socket->close();
        // Deletion is put off because this can run inside a signal of that very socket, for
        // example from the disconnect slot; deleting it there would pull it away from under its
        // own code.
        MRVDeferredDeletion::deleteLater(socket);
    }
    // Works from the list of registered instruments, so it cancels only what this trader has asked
    // for.
    clearAllQuoteRegist();
    // The next login values its positions afresh: a quote of this session is no price of that one.
    m_instrumentQuoteMap.clear();
    // Marks the end of a session for work that is still waiting. The delayed position refresh
    // compares the number it remembered with this one and gives up when they differ.
    ++m_session;
}

void MRVTrader::abortConnection(const QString &reason)
{
    LOG(ERROR) << QStringLiteral("ID：%1账户的长连接中止:%2").arg(m_traderID, reason);
    // Comes before the resets below, since it needs the logged-in flag as it was; for a login that
    // never finished it says nothing.
    saidLinkDropped(m_loggedIn, m_traderID, getAccountInfo().accountName);
    m_initListsReceived = false;
    m_quoteRegistPending = false;
    m_loginFailed = false;
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        // Unlike close(), abort() throws away unsent bytes and ends the link at once, which suits
        // a peer that no longer answers. The signals are cut first, so the disconnect slot does
        // not run and cannot replace the state set below.
        socket->abort();
        socket->deleteLater();
    }
    // Finds no socket any more and clears the rest: timers, login message, quotes and
    // subscriptions.
    resetConnection();
    // Set last, when nothing of the old link is left. This state is reconnectable, so the next
    // period check dials again if the account is still meant to run.
    setStatus(TraderStatusConnectionError);
}

void MRVTrader::slotTradeConnected()
{
    // Per account, and said again by the line below: the verbose log's (--v=1), as the items are.
    VLOG(1) << QStringLiteral("connected。当前threadID:%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const MRVHttpAccount account = getAccountInfo();
    LOG(INFO) << QStringLiteral("连接成功,当前账户信息为:") + accountText();
    setStatus(TraderStatusLoggingIn);
    // Only one login can be pending. After a redirect this slot runs again for the new server and
    // builds a fresh message for it.
    delete m_loginMessage;
    m_loginMessage = nullptr;

    QStringList relays;
    // Ids above 0 name a relay. If the manager does not know the id, the login goes out without a
    // relay address rather than failing.
    if (account.relayServerId > 0) {
        bool found = false;
        const MRVHttpRelayServer relay = MRVRelayServerManager::instance()->getRelayServer(account.relayServerId, &found);
        if (found)
            relays.append(relay.serverAddress);
    }
    // Chooses the broker id and whether the authentication fields are sent. For a custom broker
    // both come from its own record; for a known standard broker the server group decides; without
    // broker data the account's having an appid decides.
    QString brokerId = account.brokerid;
    bool auth = false;
    QStringList frontAddresses;
    if (account.customBrokerId > 0) {
        brokerId = m_customBroker.brokerId;
        auth = needsAuthentication(m_customBroker.serverType);
        frontAddresses = m_customBroker.tradeAddress.split(QLatin1Char(','));
    } else if (!m_brokerInfo.brokerId.isEmpty()) {
        auth = needsAuthentication(m_brokerInfo.defGroup);
    } else {
        auth = !account.appid.isEmpty();
    }
    // The message stays in a member because the reply is decoded into the same object:
    // getMessageObjectProto hands it out for opcode 10. Without authentication the appid, the code
    // and the product text are sent empty, even if the account has them.
    m_loginMessage = new MRVTradeLoginMessage(90, account.accountName, account.accountPassword, brokerId, 0,
                                              QString(), auth, auth ? account.appid : QString(),
                                              auth ? account.authcode : QString(),
                                              auth ? account.productinfo : QString(), frontAddresses, relays);
    // The next step comes from outside: the reply, an error or disconnect of the socket, or the
    // login timer.
    sendMessage(m_loginMessage);
}

void MRVTrader::slotTradeDisconnected()
{
    LOG(INFO) << QStringLiteral("网络长连接终止,当前账户信息为:") + accountText();
    // A stop has cleared the flag already: the account is read only for a drop.
    if (m_loggedIn)
        saidLinkDropped(m_loggedIn, m_traderID, getAccountInfo().accountName);
    else if (!m_loginFailed && (m_status == TraderStatusConnecting || m_status == TraderStatusLoggingIn))
        sayLoginUnanswered();
    m_initListsReceived = false;
    m_quoteRegistPending = false;
    // Closing the socket after a refused login also ends here. The flag keeps the refusal visible,
    // whereas "disconnected" would be reconnectable and would have the refused login sent again.
    setStatus(m_loginFailed ? TraderStatusLoginFailed : TraderStatusDisconnected);
    // Last, because it gives up the socket whose signal is being handled; its deletion is
    // deferred.
    resetConnection();
}

void MRVTrader::slotTradeConnectionError(QAbstractSocket::SocketError error)
{
    LOG(ERROR) << QStringLiteral("长连接错误:%1").arg(int(error));
    killLoginTimer();
    // Has to be asked before the state changes below, since the state tells whether a dial or a
    // login was still waiting for its answer. After a refused login nothing more is said.
    if (!m_loggedIn && !m_loginFailed && (m_status == TraderStatusConnecting || m_status == TraderStatusLoggingIn))
        sayLoginUnanswered();
    saidLinkDropped(m_loggedIn, m_traderID, getAccountInfo().accountName);
    // Closing can run the disconnect slot at once, which sets the state to disconnected and clears
    // m_socket. That is why the socket is not used after this block and the flags and the state
    // are set again below.
    if (isConnectionActive() && m_socket) {
        setStatus(TraderStatusDisconnecting);
        m_socket->close();
    }
    m_loggedIn = false;
    m_initListsReceived = false;
    m_quoteRegistPending = false;
    m_loginFailed = false;
    // Final whichever way the close went. As a reconnectable state it leaves the next attempt to
    // the period check.
    setStatus(TraderStatusConnectionError);
}

void MRVTrader::slotTradeConnectionReadyRead()
{
    // One signal can stand for several frames, so the loop goes on until a frame is incomplete.
    // The member is read anew on each pass, because handling a frame can drop the socket or, on a
    // redirect, replace it.
    while (m_socket) {
        QTcpSocket *socket = m_socket;
        MRVFrameHeader header;
        // Looks at the header without taking it out of the stream. If the rest of the frame has
        // not arrived, nothing is consumed and the next signal starts again at the same header.
        const MRVFrameHeader::Status status = MRVFrameHeader::peek(socket, header);
        if (status == MRVFrameHeader::Status::NeedMore)
            return;
        // A length no frame of ours can have means the stream is out of step: nothing after it
        // can be trusted, so the connection is given up and rebuilt by the period check.
        if (status == MRVFrameHeader::Status::Invalid) {
            abortConnection(QStringLiteral("帧长度不正确:%1").arg(header.length));
            return;
        }
        const QByteArray frame = socket->read(header.frameSize());
        // Counted before the opcode is looked at, so a frame of any kind, even an unknown one,
        // shows that the link is alive. The heartbeat watch does not wait for heartbeat replies in
        // particular.
        m_heartbeatWatch.frameArrived();
        MRVMessageBase *message = getMessageObjectProto(header.opcode);
        if (!message) {
            LOG(ERROR) << QStringLiteral("无法获取opCode为%1的message解码对象").arg(header.opcode);
            // The frame has been read as a whole, so skipping it leaves the stream at the start of
            // the next header.
            continue;
        }
        // The reader points into the frame's own bytes, which therefore have to live until
        // decoding is done.
        MRVByteBufReader reader(frame.constData() + MRVFrameHeader::size, static_cast<quint32>(header.length));
        message->decodeResponse(header.opcode, header.headerFlag, header.errorID, reader);
        if (!message->getDecodeResult()) {
            LOG(ERROR) << QStringLiteral("message解码出现了失败。opcode:%1").arg(header.opcode);
            // A login message that is still pending belongs to the member and is freed with it
            // later; deleting it here would leave m_loginMessage pointing at freed memory.
            if (message != m_loginMessage)
                delete message;
            continue;
        }
        // Hands the message over for good; it is not to be used after this call.
        processMessageFromConnection(message);
    }
}

MRVMessageBase *MRVTrader::getMessageObjectProto(qint8 opcode)
{
    // Push messages are built with the session id of the current login.
    const qint32 session = m_loginData.newSessionID;
    // Opcodes are compared as unsigned bytes, some written as numbers and some as characters. A
    // new opcode needs a case here and one in processMessageFromConnection, with the same class in
    // both, since the casts there rely on this choice.
    switch (static_cast<quint8>(opcode)) {
    case 10:
        // Gives back the object that sent the login, so its reply ends up there. Without a pending
        // one a fresh object is made that serves for decoding only.
        if (m_loginMessage)
            return m_loginMessage;
        {
            const MRVHttpAccount account = getAccountInfo();
            return new MRVTradeLoginMessage(0, account.accountName, account.accountPassword, account.brokerid, 0,
                                            QString(), false, QString(), QString(), QString(), QStringList(),
                                            QStringList());
        }
    case 11: return new MRVTradeHeartbeatMessage(session);
    case '2': return new MRVTradePushTradingAccountMessage(session);
    case '3': return new MRVTradePushInvestorPositionMessage(session);
    case '4': return new MRVTradePushOrderListMessage(session);
    case '5': return new MRVTradePushTradeListMessage(session);
    case 'F': return new MRVTradePushOrderMessage(session);
    case 'G': return new MRVTradePushOrderCancelMessage(session);
    case 'H': return new MRVTradePushTradeMessage(session);
    case 'I': return new MRVTradePushPositionMessage(session);
    case '1': return new MRVTradePushAccountStatusMessage(session);
    case 'M': return new MRVTradePushRiskSendRiskMessage(session);
    default:
        LOG(ERROR) << "无法识别的messageid:" << int(opcode);
        return nullptr;
    }
}

bool MRVTrader::processMessageFromConnection(MRVMessageBase *message)
{
    // Takes over the message in every case. The login message goes to its handler before the
    // owning pointer is made, because that handler has to clear the member and delete the object
    // itself.
    const quint8 opcode = static_cast<quint8>(message->getOpcode());
    if (opcode == 10) {
        handleLoginReply(static_cast<MRVTradeLoginMessage *>(message));
        return true;
    }
    std::unique_ptr<MRVMessageBase> owned(message);
    switch (opcode) {
    // A heartbeat reply carries nothing to keep; that it arrived was noted when the frame was
    // read.
    case 11: return true;
    case '2': onFundsPush(message); return true;
    case '3': onPositionListPush(message); return true;
    case '4': onOrderListPush(message); return true;
    case '5': onTradeListPush(message); return true;
    case 'F': return onTradePushOrderMessage(static_cast<MRVTradePushOrderMessage *>(message));
    case 'G': return onTradePushOrderCancelMessage(static_cast<MRVTradePushOrderCancelMessage *>(message));
    case 'H': return onTradePushTradeMessage(static_cast<MRVTradePushTradeMessage *>(message));
    case 'I': return onTradePushPositionMessage(static_cast<MRVTradePushPositionMessage *>(message));
    case '1': return onAccountStatusPushMessage(static_cast<MRVTradePushAccountStatusMessage *>(message));
    case 'M': return onTradePushRiskSendRiskMessage(static_cast<MRVTradePushRiskSendRiskMessage *>(message));
    default:
        LOG(ERROR) << QStringLiteral("无法处理opCode为%1的message解码对象").arg(opcode);
        return false;
    }
}

void MRVTrader::handleLoginReply(MRVTradeLoginMessage *message)
{
    // Any answer ends the wait, a refusal as well. The flag after it is cleared so that a later
    // unanswered login is reported again.
    killLoginTimer();
    m_loginUnansweredSaid = false;
    // Copied out before the message is deleted below.
    const TradeLoginData data = message->getLoginData();
    // The member must not go on pointing at the object that is about to be deleted. A message that
    // was made only for decoding is deleted without touching the member.
    if (message == m_loginMessage)
        m_loginMessage = nullptr;
    delete message;
    const QString name = getAccountInfo().accountName;
    const int r = data.loginResult;
    const int s = data.newSessionID;

    // Success needs both a zero result and a session id. Zero with no session falls through to the
    // last text below and is treated as a failed login.
    if (r == 0 && s != 0) {
        // State, login data and flag all have to be in place before the confirmation is asked for:
        // checkRequest tests the flag and the state, and the request is built with the new session
        // id.
        setStatus(TraderStatusConfirming);
        MRVLogManager::getInstance()->addLog(LogInfo, tr("用户%1登录成功").arg(name));
        m_loginData = data;
        m_loggedIn = true;
        m_keepConnected = true;
        // The answer may come after the trader has been deleted; the guarded pointer is then null
        // and the reply is dropped.
        QPointer<MRVTrader> self(this);
        settlementInfoConfirm(false, [self](MRVMessageBase *reply) {
            if (self)
                self->onSettlementConfirmReply(reply);
        });
        return;
    }
    if (r == -10) {
        // Exactly maxRedirects redirects are followed and the next one ends the login. Without the
        // limit two servers that point at each other would keep the trader dialling.
        if (++m_redirectCount > maxRedirects) {
            refuseLogin(tr("用户%1登录失败，服务器重定向次数超过%2次").arg(name, QString::number(maxRedirects)));
            return;
        }
        // Overwrites the resolved server for the rest of this session, command port included, so
        // later requests follow to the new host too. The next connectStart resolves the server
        // from the account again.
        m_brokerInfo.host = data.redirectHost;
        m_brokerInfo.port = data.redirectPort;
        m_brokerInfo.commandPort = data.redirectCommandPort;
        if (m_socket) {
            // This code runs inside the old socket's ready-read signal, so the socket can only be
            // deleted later. Its signals are cut first, because its disconnect would otherwise be
            // taken for the loss of the new link.
            QTcpSocket *old = m_socket;
            old->disconnect(this);
            old->deleteLater();
        }
        m_socket = createSocket();
        m_socket->connectToHost(m_brokerInfo.host, static_cast<quint16>(m_brokerInfo.port), QIODevice::ReadWrite,
                                QAbstractSocket::AnyIPProtocol);
        // Gives the new server the full time for connecting and answering.
        startLoginTimer();
        return;
    }
    // Known result codes get their own text. Code -20 passes on the id and the message supplied by
    // the server, other non-zero codes are shown as numbers, and a zero without a session id gives
    // the hint about the network.
    QString text;
    if (r == -1)
        text = tr("用户%1登录失败，用户名或密码错误").arg(name);
    else if (r == -2)
        text = tr("用户%1登录失败，无法识别的期货公司代码").arg(name);
    else if (r == -3)
        text = tr("用户%1登录失败，无法连接CTP服务器").arg(name);
    else if (r == -4)
        text = tr("用户%1登录失败，已有现有的CTP登录").arg(name);
    else if (r == -20)
        text = tr("用户%1登录失败，错误消息为%2:%3")
                   .arg(name, QString::number(data.loginErrorIDExtra), data.loginMessageExtra);
    else if (r != 0)
        text = tr("用户%1登录失败，错误代码为%2").arg(name, QString::number(r));
    else
        text = tr("用户%1登录失败，请检查网络连接").arg(name);
    m_loginData = data;
    refuseLogin(text);
}

void MRVTrader::refuseLogin(const QString &userText)
{
    killLoginTimer();
    MRVLogManager::getInstance()->addLog(LogError, userText);
    // State and flag are set before the socket is closed, because the disconnect slot can run
    // inside close() and reads the flag to keep this state.
    setStatus(TraderStatusLoginFailed);
    m_loginFailed = true;
    delete m_loginMessage;
    m_loginMessage = nullptr;
    m_loggedIn = false;
    m_initListsReceived = false;
    m_quoteRegistPending = false;
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        if (socket->isOpen())
            socket->close(); // runs slotTradeDisconnected, which keeps state 4
        // Tells whether the disconnect slot has already run: it would have cleared the member
        // through resetConnection. If not, the socket is given up here, and the comparison
        // prevents it from being handed over for deletion twice.
        if (m_socket == socket) {
            m_socket = nullptr;
            socket->disconnect(this);
            socket->deleteLater();
        }
    }
    clearAllQuoteRegist();
}

void MRVTrader::onSettlementConfirmReply(MRVMessageBase *reply)
{
    // A confirmation that comes back after the connection was lost or replaced changes nothing.
    if (!m_loggedIn || m_status != TraderStatusConfirming)
        return;
    const QString name = getAccountInfo().accountName;
    // No reply means that the request was refused or got no answer. The state set here counts as
    // active and is not reconnectable, so the period check does not repeat the login, and requests
    // that need a confirmed state stay refused.
    if (!reply) {
        MRVLogManager::getInstance()->addLog(LogError, tr("用户%1结算单确认失败。未能收到确认响应").arg(name));
        setStatus(TraderStatusConfirmFailed);
        return;
    }
    if (auto *msg = dynamic_cast<MRVSettlementInfoConfirmMessage *>(reply))
        m_settlementInfoConfirmData = msg->confirmData;
    if (m_settlementInfoConfirmData.errorCode != 0) {
        MRVLogManager::getInstance()->addLog(
            LogError, tr("用户%1结算单确认失败。错误码返回%2").arg(name, QString::number(m_settlementInfoConfirmData.errorCode)));
        setStatus(TraderStatusConfirmFailed);
        return;
    }
    MRVLogManager::getInstance()->addLog(LogInfo, tr("用户%1结算单确认成功").arg(name));
    // From this state on orders are accepted. It has to be set before tradeInit below, which
    // refuses to run in any other state.
    setStatus(TraderStatusConfirmed);
    MRVAccountLinkNotice::linkUp(m_traderID, name);
    // Heartbeats start with the confirmation, not with the login; until then the heartbeat watch
    // is not running.
    startHeartbeatTimer();
    const QString id = m_traderID;
    // The handler takes a copy of the id instead of the trader, so it can still write its line
    // when the trader no longer exists.
    tradeInit(false, [id](MRVMessageBase *) { LOG(INFO) << QStringLiteral("traderID;%1 tradeinit处理返回。").arg(id); });
}

bool MRVTrader::sendMessage(MRVMessageBase *message)
{
    // The message is encoded into a local buffer. The socket copies the bytes when they are
    // written, so neither the buffer nor the message has to outlive this call, and a message on
    // the stack will do.
    MRVByteBufWriter writer;
    message->encodeRequest(writer);
    return writeBytesToConnection(writer.data(), static_cast<unsigned int>(writer.getWritePos()));
}

bool MRVTrader::writeBytesToConnection(const char *data, unsigned int length)
{
    // These two states are refused before the socket is looked at, so the log names the state as
    // the reason. In the other states an open socket decides.
    const int s = m_status;
    if (s == TraderStatusNotConnected || s == TraderStatusDisconnected) {
        LOG(ERROR) << QStringLiteral("ID：%1账户的状态无法写入。状态为:%2").arg(m_traderID).arg(s);
        return false;
    }
    if (!m_socket || !m_socket->isOpen()) {
        LOG(ERROR) << QStringLiteral("ID：%1账户的长连接对象无法写入").arg(m_traderID);
        return false;
    }
    const qint64 written = m_socket->write(data, length);
    if (written != qint64(length))
        LOG(ERROR) << QStringLiteral("请求写入%1字节，实际写入%2字节").arg(length).arg(written);
    return true;
}

bool MRVTrader::needsAuthentication(const QString &serverType) const
{
    return MRVMasterDataManager::instance()->isAuthCtpServerType(serverType);
}

// ---- timers ---------------------------------------------------------------------------------

int MRVTrader::startTimerChecked(int intervalMs, const char *failureText)
{
    // Qt wants a timer started and killed on the thread its object lives on, which holds for the
    // start and kill methods below too. A failed start gives an id of 0, which the kill methods
    // pass over and timerEvent never matches.
    const int id = startTimer(intervalMs, Qt::CoarseTimer);
    if (id <= 0)
        LOG(ERROR) << QString::fromUtf8(failureText).arg(m_traderID);
    return id;
}

void MRVTrader::startHeartbeatTimer()
{
    // The start methods kill their own timer first, so calling one twice restarts the timer
    // instead of leaving a second one running whose id is lost.
    killHeartbeatTimer();
    // Starts the count of silence afresh with the interval the timer uses; silence from an earlier
    // link is not carried over.
    m_heartbeatWatch.restart(m_heartbeatIntervalMs);
    m_heartbeatTimerID = startTimerChecked(m_heartbeatIntervalMs, "无法启动心跳定时器:%1");
}

void MRVTrader::startPeriodCheckTimer()
{
    killPeriodCheckTimer();
    m_periodCheckTimerID = startTimerChecked(m_periodCheckIntervalMs, "无法启动周期检查定时器:%1");
}

void MRVTrader::startRefreshAccountSignalTimer()
{
    killRefreshAccountSignalTimer();
    m_refreshAccountTimerID = startTimerChecked(m_refreshIntervalMs, "无法启动account刷新定时器:%1");
}

void MRVTrader::killHeartbeatTimer()
{
    if (m_heartbeatTimerID > 0)
        killTimer(m_heartbeatTimerID);
    // The id is reset because Qt may give the same number to another timer later, and a stale id
    // would then match or kill the wrong one.
    m_heartbeatTimerID = -1;
}

void MRVTrader::killPeriodCheckTimer()
{
    if (m_periodCheckTimerID > 0)
        killTimer(m_periodCheckTimerID);
    m_periodCheckTimerID = -1;
}

void MRVTrader::startLoginTimer()
{
    killLoginTimer();
    // A trader's own positive time-out comes first. With the default of -1 the login waits as long
    // as the command connectors are configured to.
    const int bound = m_commandTimeoutMs > 0 ? m_commandTimeoutMs : MRVCommandConnectorBase::configuredTimeoutMs();
    m_loginTimerID = startTimerChecked(bound, "无法启动登录定时器:%1");
}

void MRVTrader::killLoginTimer()
{
    if (m_loginTimerID > 0)
        killTimer(m_loginTimerID);
    m_loginTimerID = -1;
}

void MRVTrader::sayLoginUnanswered()
{
    // Says it once for a whole run of failures: when five attempts in a row get no answer, the
    // user sees one line. A login reply or a stop clears the flag.
    if (std::exchange(m_loginUnansweredSaid, true))
        return;
    MRVLogManager::getInstance()->addLog(LogError,
                                         tr("用户%1登录未收到应答，将重新连接").arg(getAccountInfo().accountName));
}

void MRVTrader::killRefreshAccountSignalTimer()
{
    if (m_refreshAccountTimerID > 0)
        killTimer(m_refreshAccountTimerID);
    m_refreshAccountTimerID = -1;
}

void MRVTrader::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    // The kill methods leave -1 behind, so the test for a positive id keeps a stopped timer from
    // matching.
    if (m_loginTimerID > 0 && id == m_loginTimerID) {
        // Qt timers repeat; this one is meant to fire once per attempt.
        killLoginTimer();
        if (m_loggedIn)
            return;
        // No answer within the command bound: the link is given up as "连接错误" and tried again
        // by the period check while the account is meant to run, never left "正在登录" for ever.
        sayLoginUnanswered();
        abortConnection(QStringLiteral("登录无应答"));
        return;
    }
    if (m_heartbeatTimerID > 0 && id == m_heartbeatTimerID) {
        if (!m_loggedIn)
            return;
        // A connection that stays silent over several heartbeats is half-open: nothing will
        // tell the socket, so it is given up here and rebuilt by the period check.
        if (m_heartbeatWatch.tick(m_heartbeatSilenceLimit)) {
            abortConnection(QStringLiteral("心跳无应答"));
            return;
        }
        // Encoded and written before sendMessage returns, so a local object is enough.
        MRVTradeHeartbeatMessage heartbeat(m_loginData.newSessionID);
        sendMessage(&heartbeat);
    } else if (m_periodCheckTimerID > 0 && id == m_periodCheckTimerID) {
        // Both conditions are needed: the flag says that the account is meant to run, and the
        // state says that no attempt is on its way and the login was not refused. A start that
        // fails is tried again on the next tick.
        if (m_keepConnected && isReconnectable())
            connectStart();
    } else if (m_refreshAccountTimerID > 0 && id == m_refreshAccountTimerID) {
        refreshAccountSignal();
    }
}

void MRVTrader::refreshAccountSignal()
{
    // While a delayed position send is waiting, the flags are left set, so changes that come in
    // now are sent on a later tick and not lost.
    if (m_inRefresh)
        return;
    // Many quotes between two ticks lead to a single signal with the latest funds.
    if (m_accountChanged) {
        m_accountChanged = false;
        sendTraderAccountChanged(m_accountModel, false);
    }
    if (!m_positionChanged)
        return;
    // Cleared before the wait begins. A quote that arrives during the wait sets it again and
    // causes another send afterwards, so its effect is not missed.
    m_positionChanged = false;
    m_inRefresh = true;
    // A timer, not a nested wait: every cloud trader lives on the manager's one thread, and nested
    // waits there would stack, each account's pause ending only after every later one.
    const int session = m_session;
    QTimer::singleShot(m_refreshPositionWaitMs, this, [this, session] {
        // Comes before the check of the session; otherwise a session that ended during the wait
        // would block refreshing for good.
        m_inRefresh = false;
        // A session that ended meanwhile has had its positions taken out of the hub.
        if (session != m_session || !m_loggedIn)
            return;
        // Read when the timer fires and not when it was set, so the list holds the values of that
        // moment.
        QList<MRVInvestorPositionModel> positions = m_positionMap.values();
        std::stable_sort(positions.begin(), positions.end());
        // Update type 1 stands for the whole list, as opposed to the single-position types 2, 3
        // and 4 sent from the position push.
        sendTraderPositionChanged(positions, 1);
    });
}

void MRVTrader::setStatus(int status)
{
    // Swaps and compares in one atomic step, so setting the same state twice sends one signal. The
    // stored state changes even when signals are switched off.
    const int old = m_status.exchange(status);
    if (old != status && signalsOn())
        emit m_traderManager->signalTraderStatusChanged(m_traderID, static_cast<MRVTraderStatus>(status));
}

// ---- requests -------------------------------------------------------------------------------

bool MRVTrader::startCommand(bool useWorkerThread, MRVMessageBase *message, ReplyHandler callback,
                             QObject *completionContext, bool query)
{
    // Starts one request on a connection of its own, apart from the long link. The query flag
    // chooses the connector's silence bound, and a completion context given by the caller is used
    // here only together with a worker thread.
    auto *connector = new MRVTradeCommandConnector(nullptr, useWorkerThread);
    if (m_commandTimeoutMs > 0)
        connector->setTimeoutMs(m_commandTimeoutMs);
    if (query)
        connector->setBound(MRVCommandConnectorBase::Bound::Silence);
    if (completionContext && useWorkerThread)
        connector->setCompletionContext(completionContext);
    // A request on the trader's own thread exchanges on the manager's command thread and still
    // completes here, as if it had never left.
    QThread *exchangeThread = !useWorkerThread && m_traderManager && thread() == m_traderManager->thread()
                                  ? m_traderManager->commandThread()
                                  : nullptr;
    if (exchangeThread) {
        connector->setExchangeThread(exchangeThread);
        connector->setCompletionContext(homeContext());
    }
    // Lets callers pass an empty callback without each completion having to test for it.
    auto forward = [callback](MRVMessageBase *reply) {
        if (callback)
            callback(reply);
    };
    // Uses the host and command port as they are now, after any redirect the login went through.
    // The connector and the message are deleted here only when the start fails.
    if (!connector->connectStart(m_brokerInfo.host, m_brokerInfo.commandPort, message, forward)) {
        // Nothing was started: the request ends here, without a reply, exactly once.
        delete message;
        delete connector;
        forward(nullptr);
    }
    // True also when nothing could be started; the caller learns of that through the null reply,
    // which has then already been delivered.
    return true;
}

bool MRVTrader::checkRequest(std::initializer_list<int> states, bool refusalTextA, bool nullOnNotLoggedIn,
                             const ReplyHandler &callback)
{
    // The two refusals differ. A trader that is not logged in answers with a null reply only if
    // the caller asked for that, while a wrong state always does when there is a callback. Callers
    // must not count on a callback after every false.
    if (!m_loggedIn) {
        LOG(ERROR) << QStringLiteral("ID：%1账户尚未登录完成").arg(m_traderID);
        if (nullOnNotLoggedIn && callback)
            callback(nullptr);
        return false;
    }
    // One copy serves both the search and the log text, so the line names the state that was
    // refused.
    const int s = m_status;
    if (std::find(states.begin(), states.end(), s) == states.end()) {
        const QString text = refusalTextA ? QStringLiteral("ID：%1账户的当前连接状态为未登录,状态为:%2")
                                          : QStringLiteral("ID：%1账户的当前连接状态还未确认,状态为:%2");
        LOG(ERROR) << text.arg(m_traderID).arg(s);
        if (callback)
            callback(nullptr);
        return false;
    }
    return true;
}

bool MRVTrader::tradeInit(bool useWorkerThread, ReplyHandler callback)
{
    // Makes its own checks instead of using checkRequest: a refusal is logged and returned as
    // false, and the callback is not called.
    if (!m_loggedIn) {
        LOG(ERROR) << QStringLiteral("ID：%1账户尚未登录完成").arg(m_traderID);
        return false;
    }
    if (m_status != TraderStatusConfirmed) {
        LOG(ERROR) << QStringLiteral("ID：%1账户的当前连接状态没有完成结算单确认,状态为:%2")
                          .arg(m_traderID)
                          .arg(m_status.load());
        return false;
    }
    return startCommand(useWorkerThread, new MRVTradeInitMessage(m_loginData.newSessionID), std::move(callback),
                        nullptr, true);
}

bool MRVTrader::settlementInfoConfirm(bool useWorkerThread, ReplyHandler callback)
{
    // Allowed only between login and confirmation. With both kinds of refusal answered by a null
    // reply, the login path always gets to hear the outcome.
    if (!checkRequest({TraderStatusConfirming}, true, true, callback))
        return false;
    return startCommand(useWorkerThread, new MRVSettlementInfoConfirmMessage(m_loginData.newSessionID),
                        std::move(callback));
}

bool MRVTrader::reqQrySettlementInfo(bool useWorkerThread, QuerySettlementInfoType type, QString tradeDay,
                                     ReplyHandler callback)
{
    // Also allowed while the confirmation is still open, so that the statement can be read before
    // it is accepted.
    if (!checkRequest({TraderStatusConfirming, TraderStatusConfirmed}, false, false, callback))
        return false;
    auto *message = new MRVReqQrySettlementInfoMessage(m_loginData.newSessionID);
    // The day is sent for daily and monthly statements; for other types it is left out, even if
    // the caller passed one.
    message->tradeDay = (type == QuerySettlementInfoDaily || type == QuerySettlementInfoMonthly) ? tradeDay : QString();
    return startCommand(useWorkerThread, message, std::move(callback), nullptr, true);
}

bool MRVTrader::qryInstrumentMarginRate(bool useWorkerThread, const QString &instrumentid, MRVTradeHedgeType hedge,
                                        ReplyHandler callback)
{
    // The first flag only picks the wording of the refusal in the log. A caller that is not logged
    // in gets false and no callback.
    if (!checkRequest({TraderStatusConfirming, TraderStatusConfirmed}, true, false, callback))
        return false;
    auto *message = new MRVQryInstrumentMarginRateMessage(m_loginData.newSessionID);
    message->instrumentid = instrumentid;
    message->hedgeType = hedge;
    return startCommand(useWorkerThread, message, std::move(callback), nullptr, true);
}

bool MRVTrader::qryInstrumentCommissionRate(bool useWorkerThread, const QString &instrumentid, ReplyHandler callback)
{
    // Needs the same states as the margin rate query, and a refusal behaves the same way.
    if (!checkRequest({TraderStatusConfirming, TraderStatusConfirmed}, true, false, callback))
        return false;
    auto *message = new MRVQryInstrumentCommissionRateMessage(m_loginData.newSessionID);
    message->instrumentid = instrumentid;
    return startCommand(useWorkerThread, message, std::move(callback), nullptr, true);
}

bool MRVTrader::reqOrderInsert(bool useWorkerThread, const QString &instrumentid, MRVTradeDirectionType direction,
                               MRVTradeOffsetType offset, double price, int volume, int custom,
                               MRVTradeOrderType orderType, MRVTradeHedgeType hedge, ReplyHandler callback)
{
    // Orders need the confirmed state; being logged in is not enough. The order's values go into
    // the message as given, with no check of price or volume here.
    if (!checkRequest({TraderStatusConfirmed}, false, false, callback))
        return false;
    auto *message = new MRVRequestOrderInsertMessage(m_loginData.newSessionID);
    message->instrumentid = instrumentid;
    message->direction = direction;
    message->offset = offset;
    message->price = price;
    message->volume = volume;
    message->custom = custom;
    message->orderType = orderType;
    message->hedge = hedge;
    return startCommand(useWorkerThread, message, std::move(callback));
}

bool MRVTrader::reqOrderAction(bool useWorkerThread, const QString &orderid, ReplyHandler callback)
{
    // The order is named by its id alone and need not be in this trader's own list.
    if (!checkRequest({TraderStatusConfirmed}, false, false, callback))
        return false;
    auto *message = new MRVTradeOrderActionMessage(m_loginData.newSessionID);
    message->orderid = orderid;
    return startCommand(useWorkerThread, message, std::move(callback));
}

bool MRVTrader::reqCTPConditionOrderInsert(bool useWorkerThread, const QString &instrumentid,
                                           CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                                           CTPConditionOrderPriceTriggerMode condition, double condPrice,
                                           CTPConditionOrderPriceInputMode priceType, double orderPrice, int volume,
                                           CTPConditionOrderValidTimeRange validtimerange, int customNo,
                                           ReplyHandler callback)
{
    // Takes two prices: condPrice belongs to the trigger condition and orderPrice to the order
    // that follows. The modes beside them go to the server unchanged.
    if (!checkRequest({TraderStatusConfirmed}, false, false, callback))
        return false;
    auto *message = new MRVRequestConditionOrderInsertMessage(m_loginData.newSessionID);
    message->instrumentid = instrumentid;
    message->direction = direction;
    message->offset = offset;
    message->condition = condition;
    message->condPrice = condPrice;
    message->priceType = priceType;
    message->orderPrice = orderPrice;
    message->volume = volume;
    message->validtimerange = validtimerange;
    message->customNo = customNo;
    return startCommand(useWorkerThread, message, std::move(callback));
}

bool MRVTrader::closeAndBackhand(bool useWorkerThread, const QString &instrumentid, MRVTradeDirectionType direction,
                                 bool backhandFlag, ReplyHandler callback)
{
    // A single request; closing and, with the flag set, opening the other side are left to the
    // server, unlike reqFollowOrder, which chains two requests from here.
    if (!checkRequest({TraderStatusConfirmed}, false, false, callback))
        return false;
    auto *message = new MRVTradeCloseAndBackhandMessage(m_loginData.newSessionID);
    message->instrumentid = instrumentid;
    message->direction = direction;
    message->backhandFlag = backhandFlag;
    return startCommand(useWorkerThread, message, std::move(callback));
}

bool MRVTrader::reqFollowOrder(bool useWorkerThread, const QString &orderid, const QString &instrumentid,
                               MRVTradeDirectionType direction, MRVTradeOffsetType offset, int volume, int custom,
                               MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int pricetype,
                               ReplyHandler callback)
{
    if (!checkRequest({TraderStatusConfirmed}, false, false, callback))
        return false;
    // Cancels the order and, once the cancel has succeeded, sends a new one at the current quote.
    // The caller's callback runs once: with the reply of the new order if one was sent, otherwise
    // with the cancel's reply or null.
    auto *cancel = new MRVTradeOrderActionMessage(m_loginData.newSessionID);
    cancel->orderid = orderid;
    // The second half reads the trader; it runs on the trader's thread and only while the trader
    // still exists. A trader removed in between hands the successful cancel back as it is.
    QPointer<MRVTrader> self(this);
    auto onCancel = [self, useWorkerThread, instrumentid, direction, offset, volume, custom, orderType, hedge,
                     pricetype, callback](MRVMessageBase *reply) {
        if (!reply) {
            if (callback)
                callback(nullptr);
            return;
        }
        auto *cancelReply = dynamic_cast<MRVTradeOrderActionMessage *>(reply);
        // Anything but a clean cancel ends the chain here. Sending the new order while the old one
        // may still stand could fill both.
        if (!cancelReply || cancelReply->result != 0 || reply->getErrorID() != 0 || !self) {
            if (callback)
                callback(reply);
            return;
        }
        // Only a live quote prices the order again: none of a lost or earlier quote session.
        const MRVInstrumentQuoteModel quote = MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(instrumentid);
        // With pricetype 0 a buy takes the best ask and a sell the best bid, so the order crosses
        // the spread. With another pricetype it is the reverse: a buy at ask 3502 and bid 3500
        // goes out at 3502 for type 0 and at 3500 for type 1.
        const bool takeAsk = (pricetype == 0) == (direction == TradeDirectionBuy);
        const double price = takeAsk ? double(quote.sell1Price) : double(quote.buy1Price);
        if (!MRVStringUtil::isValidPrice(price)) {
            // No usable quote on that side: the order stays cancelled rather than going out at
            // the no-value mark.
            MRVLogManager::getInstance()->addLog(
                LogError, tr("账号%1追单时%2没有有效的行情价格，已撤单但未重新下单")
                       .arg(self->getAccountInfo().accountName, instrumentid));
            if (callback)
                callback(reply);
            return;
        }
        // Reads the session id now and not when the cancel was sent, so the order carries the id
        // of the latest login.
        auto *insert = new MRVRequestOrderInsertMessage(self->m_loginData.newSessionID);
        insert->instrumentid = instrumentid;
        insert->direction = direction;
        insert->offset = offset;
        insert->price = price;
        insert->volume = volume;
        insert->custom = custom;
        insert->orderType = orderType;
        insert->hedge = hedge;
        // Hands the caller's callback on to the new order instead of calling it here, which keeps
        // it to one call. The manager serves as completion context, as it does for the cancel.
        self->startCommand(useWorkerThread, insert, callback, self->m_traderManager);
    };
    return startCommand(useWorkerThread, cancel, onCancel, m_traderManager);
}

// ---- list pushes ----------------------------------------------------------------------------

void MRVTrader::onFundsPush(MRVMessageBase *message)
{
    auto *push = static_cast<MRVTradePushTradingAccountMessage *>(message);
    // Every funds push of every account, all day: the verbose log's (--v=1).
    if (VLOG_IS_ON(1))
        VLOG(1) << QStringLiteral("MRVTradePushTradingAccountMessage的具体信息%1").arg(push->accountinfo.toString());
    // A push that carries an error has no funds block: keep the funds we have.
    if (push->getErrorID() != 0 || push->errorCode != 0) {
        LOG(ERROR) << QStringLiteral("ID：%1账户的资金推送带有错误,errorID:%2 errorCode:%3 errorMessage:%4")
                          .arg(m_traderID, QString::number(push->getErrorID()),
                               QString::number(push->errorCode), push->errorMessage);
        return;
    }
    const TradingAccountData &a = push->accountinfo;
    // Trading day and currency are taken until the initial lists are complete and then stay fixed
    // for the session's later funds pushes.
    if (!m_initListsReceived) {
        m_accountModel.tradingDay = a.tradingDay;
        m_accountModel.currencyID = a.currencyID;
    }
    m_accountModel.deposit = a.deposit;
    m_accountModel.withdraw = a.withdraw;
    m_accountModel.preBalance = a.preBalance;
    m_accountModel.positionProfit = a.positionProfit;
    m_accountModel.closeProfit = a.closeProfit;
    m_accountModel.commission = a.commission;
    m_accountModel.fund = a.fund;
    m_accountModel.currentMargin = a.currentMargin;
    m_accountModel.frozenMargin = a.frozenMargin;
    m_accountModel.frozenCash = a.frozenCash;
    m_accountModel.frozenCommission = a.frozenCommission;
    m_accountModel.available = a.available;
    m_accountModel.risk = a.risk;
    m_accountModel.cashin = a.cashin;
    // During the initial phase the server's figures are passed on unchanged. Later on, position
    // profit, fund, available and risk are worked out again from the positions held here, so a
    // push does not put them back to values older than the latest quotes.
    if (!m_initListsReceived) {
        sendTraderAccountChanged(m_accountModel, true);
    } else {
        recalculateAccountFunds();
        sendTraderAccountChanged(m_accountModel, false);
    }
}

void MRVTrader::onPositionListPush(MRVMessageBase *message)
{
    auto *push = static_cast<MRVTradePushInvestorPositionMessage *>(message);
    // The pushed list replaces what was held and the numbering starts again at 0, so positions
    // closed while the link was down do not linger.
    m_positionMap.clear();
    m_positionSequence = 0;
    for (const MRVInvestorPositionModel &p : push->positionList) {
        MRVInvestorPositionModel copy = p;
        // Records the order of arrival. The map is sorted by its key, and positions added by later
        // pushes go on counting from here.
        copy.m_sequence = m_positionSequence++;
        m_positionMap.insert(positionKey(copy.m_instrumentID, copy.m_directionType), copy);
    }
    sendTraderPositionInit(push->positionList);
}

void MRVTrader::onOrderListPush(MRVMessageBase *message)
{
    auto *push = static_cast<MRVTradePushOrderListMessage *>(message);
    // Replaces the list and the id set together. The set must hold exactly the ids in the list,
    // because findOrderIndex takes its word when an id is missing.
    m_orderList = push->orderList;
    m_orderIds.clear();
    for (const MRVOrderModel &o : qAsConst(m_orderList))
        m_orderIds.insert(o.m_orderID);
    sendTraderOrderInit(m_orderList);
}

void MRVTrader::onTradeListPush(MRVMessageBase *message)
{
    auto *push = static_cast<MRVTradePushTradeListMessage *>(message);
    QList<MRVTradeModel> trades = push->tradeList;
    // Latest trade first, which fits the later pushes that are put in front. The sort is stable,
    // so trades of the same second keep the order the server gave them.
    std::stable_sort(trades.begin(), trades.end(), [](const MRVTradeModel &a, const MRVTradeModel &b) {
        return tradeSortKey(a.m_tradeTime) > tradeSortKey(b.m_tradeTime);
    });
    m_tradeList = trades;
    // The trade list is taken as the last of the initial lists. From here on funds pushes are
    // recalculated, and a lost quote link leads to a new registration.
    m_initListsReceived = true;
    sendTraderTradeInit(m_tradeList);
    // Asked for directly, since the signal for a change that came before this trader was connected
    // to the quote manager would have been missed.
    m_quoteManagerStatus = MRVQuoteManager::getInstance()->getStatus();
    if (m_quoteManagerStatus == MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        updateQuoteRegist();
        forceRefreshPositionProfits();
    } else {
        // Without a quote link the subscription is only noted down; slotQuoteManagetStatusChanged
        // makes up for it when the link comes up.
        m_quoteRegistPending = true;
    }
}

// ---- single pushes --------------------------------------------------------------------------

int MRVTrader::findOrderIndex(const QString &orderId) const
{
    // The set answers for unknown ids at once, which spares a walk through the whole list for each
    // new order.
    if (!m_orderIds.contains(orderId))
        return -1;
    for (int i = 0; i < m_orderList.size(); ++i) {
        if (m_orderList.at(i).m_orderID == orderId)
            return i;
    }
    return -1;
}

void MRVTrader::prependOrder(const MRVOrderModel &order)
{
    // New orders go to the front, and the id goes into the set in the same step. An index found
    // earlier is no longer valid after this.
    m_orderList.prepend(order);
    m_orderIds.insert(order.m_orderID);
}

void MRVTrader::updateOrderFromPush(const MRVOrderModel &pushed, int index, bool withCondition)
{
    // Takes over what can change during an order's life and leaves the rest, such as id,
    // instrument and volume, as first reported. The index has to come from findOrderIndex and must
    // not be -1.
    MRVOrderModel &kept = m_orderList[index];
    kept.m_price = pushed.m_price;
    kept.averagePrice = pushed.averagePrice;
    kept.tradeTime = pushed.tradeTime;
    kept.volumnLeft = pushed.volumnLeft;
    kept.orderStatus = pushed.orderStatus;
    kept.statusMessage = pushed.statusMessage;
    // Cancel pushes switch this off, so the stop price already known stays in place.
    if (withCondition)
        kept.stopPrice = pushed.stopPrice;
    // Reported triggered, a conditional order is a plain order at the server from then on: its
    // later reports (not traded again) no longer mean that it waits for its trigger.
    if (pushed.orderStatus == 5)
        kept.conditionType = TradeContingentImmediately;
}

void MRVTrader::logOrderError(int source, const MRVOrderModel &order, const QString &errorMessage)
{
    const char *pattern = nullptr;
    switch (source) {
    case 1: pattern = "账号%1的下单发生错误(交易所报单)。%2 %3 %4 %5 %6。%7"; break;
    case 2: pattern = "账号%1的下单发生错误(CTP报单)。%2 %3 %4 %5 %6。%7"; break;
    case 3: pattern = "账号%1的下单发生错误(交易所校验)。%2 %3 %4 %5 %6。%7"; break;
    default: pattern = "账号%1的撤单发生错误(CTP)。%2 %3 %4 %5 %6。%7"; break;
    }
    // The numbers are filled in with one call taking all the texts, so a percent sign inside a
    // name or an error message is not taken for a place holder. The price is shown with six
    // significant digits: 123456.7 appears as 123457.
    const QString text = tr(pattern)
                             .arg(getAccountInfo().accountName, order.m_instrumentCode,
                                  order.m_directionType == 0 ? tr("买") : tr("卖"),
                                  order.m_offsetType == 0 ? tr("开仓") : tr("平仓"),
                                  QString::number(double(float(order.m_price)), 'g', 6),
                                  QString::number(order.volumn), errorMessage);
    MRVLogManager::getInstance()->addLog(LogError, text);
}

bool MRVTrader::onTradePushOrderMessage(MRVTradePushOrderMessage *message)
{
    const MRVOrderModel &o = message->orderModel;
    if (!message->isError) {
        // The first report of an order and its later ones arrive as the same message; whether the
        // id is known decides between update type 1 for a change and type 2 for a new row.
        const int i = findOrderIndex(o.m_orderID);
        if (i >= 0) {
            updateOrderFromPush(o, i);
            sendTraderOrderUpdate(m_orderList.at(i), 1);
        } else {
            prependOrder(o);
            sendTraderOrderUpdate(o, 2);
        }
        return true;
    }
    const int source = message->errorSource;
    switch (source) {
    // Errors from sources 2 and 3 are logged and passed on without touching the order list.
    case 2:
    case 3:
        logOrderError(source, o, message->errorMessage);
        sendTraderOrderError(static_cast<TradeOrderErrorSourceType>(source), message->errorCode,
                             message->errorMessage, o);
        break;
    // Here the order itself is updated too. The signal carries the kept row with the pushed
    // changes merged in, so it still has the fields the push does not overwrite.
    case 1: {
        MRVOrderModel report = o;
        const int i = findOrderIndex(o.m_orderID);
        if (i >= 0) {
            updateOrderFromPush(o, i);
            report = m_orderList.at(i);
        } else {
            LOG(ERROR) << QStringLiteral("无法找到对应的order进行取消设定,orderid=%1").arg(o.m_orderID);
            // An unknown order is added nevertheless, so that the row exists for later reports;
            // the signal then carries the order as it was pushed.
            prependOrder(o);
        }
        logOrderError(1, o, message->errorMessage);
        sendTraderOrderError(OrderErrorSourceExchangeOrder, message->errorCode, message->errorMessage, report);
        break;
    }
    case 4:
        // Also for an order the list no longer holds: a row kept from an earlier session asked.
        logOrderError(4, o, message->errorMessage);
        sendTraderOrderError(OrderErrorSourceCounterAction, message->errorCode, message->errorMessage, o);
        break;
    default:
        break;
    }
    return true;
}

bool MRVTrader::onTradePushOrderCancelMessage(MRVTradePushOrderCancelMessage *message)
{
    const MRVOrderModel &o = message->orderModel;
    const int i = findOrderIndex(o.m_orderID);
    // Unlike an order push, a cancel for an unknown id adds no row; it is logged and refused.
    if (i < 0) {
        LOG(ERROR) << QStringLiteral("无法找到对应的order进行撤销设定,orderid=%1").arg(o.m_orderID);
        return false;
    }
    // Passes false so that the stop price already kept is not replaced by what the cancel push
    // carries.
    updateOrderFromPush(o, i, false);
    sendTraderOrderAction(m_orderList.at(i));
    return true;
}

bool MRVTrader::onTradePushTradeMessage(MRVTradePushTradeMessage *message)
{
    // Put in front to keep the latest trade first, as the sorted initial list has it.
    m_tradeList.prepend(message->tradeModel);
    sendTraderTrade(message->tradeModel);
    return true;
}

bool MRVTrader::onTradePushPositionMessage(MRVTradePushPositionMessage *message)
{
    // A copy, because a new position gets its sequence number written into it. Pushes for known
    // positions change the entry in the map instead.
    MRVInvestorPositionModel p = message->investorPositionModel;
    const QString key = positionKey(p.m_instrumentID, p.m_directionType);
    LOG(INFO) << QStringLiteral("接收到了pushPositionMessage,instrumentID=%1, pos=%2").arg(p.m_instrumentID, QString::number(p.m_position));
    auto it = m_positionMap.find(key);
    if (it != m_positionMap.end()) {
        LOG(INFO) << QStringLiteral("原有的持仓类型:%1").arg(key);
        MRVInvestorPositionModel &e = it.value();
        // With the quantity unchanged only commission and margin are taken. The profits stay as
        // the latest quotes made them, where the server's figures could be older.
        if (p.m_position == e.m_position) {
            e.m_commission = p.m_commission;
            e.m_margin = p.m_margin;
        } else {
            // The quantity has changed, so costs, prices and profits are all taken from the push.
            // The profits are then worked out again from the last quote kept here, if there is
            // one.
            e.m_price = p.m_price;
            e.m_position = p.m_position;
            e.m_ydPosition = p.m_ydPosition;
            e.m_tdPosition = p.m_tdPosition;
            e.m_closeProfit = p.m_closeProfit;
            e.m_positionProfit = p.m_positionProfit;
            e.m_commission = p.m_commission;
            e.m_openCostProfit = p.m_openCostProfit;
            e.m_margin = p.m_margin;
            e.m_positionCost = p.m_positionCost;
            e.m_openCost = p.m_openCost;
            e.m_tdPrice = p.m_tdPrice;
            e.m_ydPrice = p.m_ydPrice;
            const auto q = m_instrumentQuoteMap.constFind(p.m_instrumentID);
            if (q != m_instrumentQuoteMap.constEnd()) {
                // Funds are summed again only when the valuation succeeded; without the
                // instrument's base data the server's profit stands.
                if (updatePositionPrice(&e, q->lastPrice))
                    recalculateAccountFunds();
            } else {
                LOG(ERROR) << QStringLiteral("无法找到对应的instrument的最新行情信息,instrumentid=%1").arg(p.m_instrumentID);
            }
        }
        if (p.m_position != 0) {
            sendTraderPositionChanged({e}, 3);
            return true;
        }
        // The entry's own quantity is already 0 at this point, so only the other direction can
        // keep the instrument open. If the long side goes to 0 while 2 short lots remain, the
        // subscription is still needed.
        bool stillOpen = false;
        for (const MRVInvestorPositionModel &other : qAsConst(m_positionMap)) {
            if (other.m_instrumentID == p.m_instrumentID && other.m_position > 0)
                stillOpen = true;
        }
        if (!stillOpen) {
            VLOG(1) << QStringLiteral("账号%1需要取消订阅simple行情:%2").arg(getAccountInfo().accountName, p.m_instrumentID);
            // The kept quote goes together with the subscription. Nothing would update it any
            // more, and a position opened later would be valued at an old price.
            m_instrumentQuoteMap.remove(p.m_instrumentID);
            registSingleQuote(p.m_instrumentID, false);
        }
        // Copied before the erase, since e refers to the entry inside the map and is invalid
        // afterwards. Type 4 then tells the receivers which position to remove.
        const QList<MRVInvestorPositionModel> removed{e};
        m_positionMap.erase(it);
        sendTraderPositionChanged(removed, 4);
        return true;
    }

    // Goes on from the numbering of the initial list, so positions added later sort after the
    // earlier ones where the sequence is used.
    p.m_sequence = m_positionSequence++;
    auto inserted = m_positionMap.insert(key, p);
    const auto q = m_instrumentQuoteMap.constFind(p.m_instrumentID);
    // The other direction may already have brought in a quote; the new position is then valued at
    // once and need not wait for the next one.
    if (q != m_instrumentQuoteMap.constEnd()) {
        if (updatePositionPrice(&inserted.value(), q->lastPrice))
            recalculateAccountFunds();
    }
    // Every held instrument is subscribed, also one whose quote is kept from the other side.
    if (!m_registeredInstrumentList.contains(p.m_instrumentID))
        registSingleQuote(p.m_instrumentID, true);
    sendTraderPositionChanged({inserted.value()}, 2);
    return true;
}

bool MRVTrader::onAccountStatusPushMessage(MRVTradePushAccountStatusMessage *message)
{
    const qint64 t = message->timestamp;
    const QString name = getAccountInfo().accountName;
    // Pushes must be strictly newer: an equal time stamp is refused as well, so a repeated push
    // changes nothing. A kept value of 0 means that none has come yet.
    if (m_accountStatusTimestamp > 0 && m_accountStatusTimestamp >= t) {
        LOG(ERROR) << QStringLiteral("账号%1收到了滞后的账户状态时间戳:%2,当前的账户状态时间戳为:%3")
                          .arg(name, QString::number(t), QString::number(m_accountStatusTimestamp));
        return false;
    }
    for (const auto &item : message->statusList) {
        bool merged = false;
        // One item is kept per status kind; a newer one replaces it in place. Kinds the push does
        // not mention keep their last value.
        for (auto &kept : m_accountStatusList) {
            if (kept.statusKind == item.statusKind) {
                kept = item;
                merged = true;
                break;
            }
        }
        if (!merged) {
            // One line per item; the push's own line below says it came.
            VLOG(1) << QStringLiteral("向账户%1中添加账户状态:%2").arg(name, QString::number(item.statusKind));
            m_accountStatusList.append(item);
        }
    }
    m_accountStatusTimestamp = t;
    // Sends the items of this push, not the merged list kept here.
    sendTraderAccountStatus(message->pushtype, t, message->statusList);
    return true;
}

bool MRVTrader::onTradePushRiskSendRiskMessage(MRVTradePushRiskSendRiskMessage *message)
{
    // The time is given in the exchange's zone, so the text does not depend on the zone the
    // computer is set to.
    const QString when =
        QDateTime::fromMSecsSinceEpoch(message->riskTime, MRVExchangeTime::zone()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    MRVLogManager::getInstance()->addLog(
        LogWarning, tr("用户%2收到了风控消息:%3。产生时间:%1。").arg(when, getAccountInfo().accountName, message->riskText));
    return true;
}

// ---- emitters -------------------------------------------------------------------------------

bool MRVTrader::signalsOn() const
{
    // Stops the signals only; the handlers go on updating their lists while the switch is off.
    return m_traderManager && m_traderManager->isSignalSwitchOn();
}

void MRVTrader::sendTraderAccountChanged(const MRVAccountModel &account, bool init)
{
    // The init flag tells the receivers whether these are funds from before the initial lists were
    // complete or a later update.
    if (signalsOn())
        emit m_traderManager->signalTraderAccountChanged(m_traderID, account, init);
}

void MRVTrader::sendTraderPositionInit(const QList<MRVInvestorPositionModel> &positionList)
{
    // Positions, orders and trades each have a signal for the full list, which receivers get
    // before the single updates of a session.
    if (signalsOn())
        emit m_traderManager->signalTraderPositionInit(m_traderID, positionList);
}

void MRVTrader::sendTraderOrderInit(const QList<MRVOrderModel> &orderList)
{
    if (signalsOn())
        emit m_traderManager->signalTraderOrderInit(m_traderID, orderList);
}

void MRVTrader::sendTraderTradeInit(const QList<MRVTradeModel> &tradeList)
{
    if (signalsOn())
        emit m_traderManager->signalTraderTradeInit(m_traderID, tradeList);
}

void MRVTrader::sendTraderOrderUpdate(const MRVOrderModel &om, int updateType)
{
    if (!signalsOn())
        return;
    emit m_traderManager->signalTraderOrderUpdate(m_traderID, om, updateType);
    // Asks for the log level first, because turning the model into text costs time on each push
    // even when the line would not be written.
    if (logLevelOn(el::Level::Info))
        LOG(INFO) << QStringLiteral("发送%1的OrderUpdate.om:%2,updateType:%3").arg(m_traderID, om.toString(), QString::number(updateType));
}

void MRVTrader::sendTraderOrderError(TradeOrderErrorSourceType errorType, int errorID, const QString &errMsg,
                                     const MRVOrderModel &om)
{
    if (!signalsOn())
        return;
    emit m_traderManager->signalTraderOrderError(m_traderID, errorType, errorID, errMsg, om);
    if (logLevelOn(el::Level::Info))
        LOG(INFO) << QStringLiteral("发送%1的OrderError.om:%2,errorType:%3,errorID:%4,errMsg:%5")
                         .arg(m_traderID, om.toString(), QString::number(int(errorType)), QString::number(errorID),
                              errMsg);
}

void MRVTrader::sendTraderOrderAction(const MRVOrderModel &om)
{
    if (!signalsOn())
        return;
    emit m_traderManager->signalTraderOrderAction(m_traderID, om);
    if (logLevelOn(el::Level::Info))
        LOG(INFO) << QStringLiteral("发送%1的OrderAction.om:%2").arg(m_traderID, om.toString());
}

void MRVTrader::sendTraderTrade(const MRVTradeModel &tm)
{
    if (!signalsOn())
        return;
    emit m_traderManager->signalTraderTrade(m_traderID, tm);
    if (logLevelOn(el::Level::Info))
        LOG(INFO) << QStringLiteral("发送%1的Trade.tm:%2").arg(m_traderID, tm.toString());
}

void MRVTrader::sendTraderPositionChanged(const QList<MRVInvestorPositionModel> &positionList, int updateType)
{
    if (!signalsOn())
        return;
    emit m_traderManager->signalTraderPositionChanged(m_traderID, positionList, updateType);
    // The whole list again (type 1) follows every revaluation by quotes, once a refresh per account
    // holding a position: verbose, as the quote lines are (off unless the program runs with --v=1).
    const auto line = [&] { return QStringLiteral("发送%1的持仓变化.type:%2").arg(m_traderID).arg(updateType); };
    if (updateType == 1) {
        VLOG(1) << line(); // braced: the macro is an if of its own
    } else {
        LOG(INFO) << line();
    }
}

void MRVTrader::sendTraderAccountStatus(PushAccountStatusType pushType, qint64 timestamp,
                                        const QList<MRVTradePushAccountStatusMessage::AccountStatusData> &statusList)
{
    if (!signalsOn())
        return;
    emit m_traderManager->signalTraderAccountStatus(m_traderID, pushType, timestamp, statusList);
    LOG(INFO) << QStringLiteral("发送%1的账户状态变化.type:%2.timestamp:%3").arg(m_traderID).arg(int(pushType)).arg(timestamp);
}

// ---- quote subscriptions --------------------------------------------------------------------

void MRVTrader::connectToQuoteManager()
{
    // A reconnect comes through here again. Without the flag each one would add another set of
    // connections, and a quote would be handled several times over.
    if (m_quoteSignalsConnected)
        return;
    m_quoteSignalsConnected = true;
    MRVQuoteManager *qm = MRVQuoteManager::getInstance();
    // The handles are kept so that exactly these three connections can be ended later, without
    // touching others made to the same object.
    m_quoteConnections[0] =
        connect(qm, &MRVQuoteManager::signalStatusChanged, this, &MRVTrader::slotQuoteManagetStatusChanged);
    m_quoteConnections[1] = connect(qm, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, this,
                                    &MRVTrader::slotInstrumentSimpleQuoteReceived);
    m_quoteConnections[2] = connect(qm, &MRVQuoteManager::signalOutOptionSimpleQuoteChanged, this,
                                    &MRVTrader::slotOptionSimpleQuoteChanged);
}

void MRVTrader::disconnectFromQuoteManager()
{
    if (!m_quoteSignalsConnected)
        return;
    m_quoteSignalsConnected = false;
    // A handle of a quote manager already gone disconnects nothing.
    for (QMetaObject::Connection &c : m_quoteConnections)
        disconnect(std::exchange(c, {}));
}

QObject *MRVTrader::homeContext() const
{
    // Gives queued completions an object whose thread they run on: the manager if there is one,
    // otherwise the application.
    return m_traderManager ? static_cast<QObject *>(m_traderManager) : QCoreApplication::instance();
}

// Subscribes (simple level) or cancels one position's instrument and keeps the list of
// registered instruments in step with what the quote manager accepted.
void MRVTrader::registSingleQuote(const QString &id, bool regist)
{
    const QString action = regist ? QStringLiteral("订阅simple行情") : QStringLiteral("取消订阅simple行情");
    QPointer<MRVTrader> self(this);
    // The list changes only when the answer has come, unlike in updateQuoteRegist, which changes
    // it before asking. The answer is queued, so the caller still sees the old list right after
    // this call.
    registQuoteOnThisThread(regist ? 50 : 0, regist, {id}, [self, id, regist, action](int kind) {
        if (!self)
            return;
        switch (kind) {
        // An answer that needed no server exchange counts as accepted as well, so the list takes
        // the change in both cases.
        case RegistOutcome::NoServerRequest:
        case RegistOutcome::Success:
            if (regist)
                self->m_registeredInstrumentList.append(id);
            else
                self->m_registeredInstrumentList.removeOne(id);
            // One line per instrument of every account's positions: the verbose log's (--v=1).
            if (kind == RegistOutcome::NoServerRequest) {
                VLOG(1) << QStringLiteral("无需进行任何操作:%1").arg(id);
            } else {
                VLOG(1) << action + QStringLiteral("操作成功:") + id;
            }
            break;
        case RegistOutcome::NoMessage:
        case RegistOutcome::Refused:
            LOG(ERROR) << action + QStringLiteral("操作失败:") + id;
            break;
        default:
            break;
        }
    });
}

void MRVTrader::registQuoteOnThisThread(int type, bool regist, const QStringList &ids,
                                        std::function<void(int)> completion)
{
    // The quote manager may answer on a connector thread; the outcome is copied off the reply
    // and handled on this trader's thread, where the registered list lives.
    QPointer<QObject> home = homeContext();
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    if (!quotes) // the application's end: no quotes any more
        return;
    quotes->registQuote(static_cast<MRVQuoteRegistType>(type), regist, ids,
                                                [home, completion](MRVQuoteMessageBase *reply) {
                                                    // Reduced to a number before the change of thread,
                                                    // so that the reply object is not needed any more
                                                    // when the completion runs.
                                                    const int kind = outcomeOf(reply).kind;
                                                    if (!home)
                                                        return;
                                                    QMetaObject::invokeMethod(
                                                        home.data(), [completion, kind] { completion(kind); },
                                                        Qt::QueuedConnection);
                                                });
}

bool MRVTrader::updateQuoteRegist()
{
    if (m_quoteManagerStatus != MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        VLOG(1) << "无需进行任何操作"; // per registration and account: verbose
        return false;
    }
    // Compares what is held with what is registered and sends only the difference. With A and B
    // held and B and C registered, A is subscribed, C is cancelled and B is left alone.
    QStringList positionInstruments;
    for (auto it = m_positionMap.constBegin(); it != m_positionMap.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('@'));
        if (parts.size() == 2)
            positionInstruments.append(parts.first());
    }
    QStringList toBeAdded;
    for (const QString &id : qAsConst(positionInstruments)) {
        if (!m_registeredInstrumentList.contains(id))
            toBeAdded.append(id);
    }
    QStringList toBeRemoved;
    for (const QString &id : qAsConst(m_registeredInstrumentList)) {
        if (!positionInstruments.contains(id))
            toBeRemoved.append(id);
    }
    QPointer<MRVTrader> self(this);
    auto addCompletion = [self, n = toBeAdded.size()](int kind) {
        switch (kind) {
        case RegistOutcome::NoMessage:
        case RegistOutcome::Refused:
            LOG(ERROR) << QStringLiteral("订阅simple行情操作失败.toBeAddedList size:%1").arg(n);
            break;
        case RegistOutcome::NoServerRequest:
            VLOG(1) << "无需进行任何操作"; // per registration and account: verbose
            break;
        case RegistOutcome::Success:
            LOG(INFO) << QStringLiteral("订阅simple行情操作成功.toBeAddedList size:%1").arg(n);
            break;
        default:
            break;
        }
        Q_UNUSED(self)
    };
    auto logCancel = [n = toBeRemoved.size()](int kind) {
        switch (kind) {
        case RegistOutcome::NoServerRequest:
            VLOG(1) << "无需进行任何操作"; // per registration and account: verbose
            break;
        case RegistOutcome::Success:
            LOG(INFO) << QStringLiteral("取消订阅simple行情操作成功.toBeRemovedList size:%1").arg(n);
            break;
        case RegistOutcome::NoMessage:
        case RegistOutcome::Refused:
            LOG(ERROR) << QStringLiteral("取消订阅simple行情操作失败.toBeRemovedList size:%1").arg(n);
            break;
        default:
            break;
        }
    };
    if (!toBeAdded.isEmpty() && toBeRemoved.isEmpty()) {
        // Entered before the request goes out, because handleQuote drops quotes of instruments
        // that are not in the list; a first quote that comes ahead of the answer would be lost.
        m_registeredInstrumentList.append(toBeAdded);
        registQuoteOnThisThread(50, true, toBeAdded, addCompletion);
    } else if (toBeAdded.isEmpty() && !toBeRemoved.isEmpty()) {
        // Taken out at once, so quotes still on their way for these instruments are ignored from
        // here on.
        for (const QString &id : qAsConst(toBeRemoved))
            m_registeredInstrumentList.removeAll(id);
        registQuoteOnThisThread(0, false, toBeRemoved, logCancel);
    } else {
        for (const QString &id : qAsConst(toBeRemoved))
            m_registeredInstrumentList.removeAll(id);
        // With work on both sides the cancel goes first and the subscription is sent from its
        // answer, whatever that answer was. If the trader is gone by then, nothing more is
        // subscribed for it.
        registQuoteOnThisThread(0, false, toBeRemoved, [self, logCancel, addCompletion, toBeAdded](int kind) {
            logCancel(kind);
            if (!self)
                return;
            self->m_registeredInstrumentList.append(toBeAdded);
            self->registQuoteOnThisThread(50, true, toBeAdded, addCompletion);
        });
    }
    return true;
}

void MRVTrader::clearAllQuoteRegist()
{
    if (m_registeredInstrumentList.isEmpty())
        return;
    // Without a quote link there is no one to send a cancel to, so the list is only forgotten.
    if (m_quoteManagerStatus != MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        m_registeredInstrumentList.clear();
        return;
    }
    // Emptied at once: a late answer must not empty the list the next session has filled.
    const QStringList cancelled = std::exchange(m_registeredInstrumentList, {});
    // Captures nothing of the trader, which matters because the destructor comes this way through
    // resetConnection.
    registQuoteOnThisThread(0, false, cancelled, [](int kind) {
        switch (kind) {
        case RegistOutcome::NoMessage:
        case RegistOutcome::Refused:
            LOG(ERROR) << "取消订阅simple行情操作失败";
            break;
        case RegistOutcome::NoServerRequest:
            VLOG(1) << "无需进行任何操作"; // per registration and account: verbose
            break;
        case RegistOutcome::Success:
            LOG(INFO) << "取消订阅simple行情操作成功";
            break;
        default:
            break;
        }
    });
}

void MRVTrader::slotQuoteManagetStatusChanged(MRVQuoteManager::QuoteManagerStatus status)
{
    // Only the change into or out of the connected state matters; steps between the other states
    // are just stored.
    const int old = m_quoteManagerStatus;
    m_quoteManagerStatus = status;
    if (status == MRVQuoteManager::QuoteManagerStatus_LongConnected && old != MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        // Set when the lists arrived before the quote link did, or when that link was lost. It is
        // cleared before registering, so one request serves one connection.
        if (m_quoteRegistPending) {
            m_quoteRegistPending = false;
            updateQuoteRegist();
        }
    } else if (status != MRVQuoteManager::QuoteManagerStatus_LongConnected && old == MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        if (m_initListsReceived && m_keepConnected) {
            m_quoteRegistPending = true;
            // With the list empty, the next registration sees each held instrument as missing and
            // subscribes it again. A list left full would make the difference come out empty.
            m_registeredInstrumentList.clear();
        }
    }
}

// ---- valuation ------------------------------------------------------------------------------

void MRVTrader::slotInstrumentSimpleQuoteReceived(const MRVInstrumentQuoteModel &quote)
{
    handleQuote(quote, false);
}

void MRVTrader::slotOptionSimpleQuoteChanged(const MRVInstrumentQuoteModel &quote)
{
    handleQuote(quote, true);
}

void MRVTrader::handleQuote(const MRVInstrumentQuoteModel &quote, bool option)
{
    // Quotes without a usable last price are dropped before they can reach the stored quotes or
    // the valuation.
    if (!MRVStringUtil::isValidPrice(quote.m_lastPrice))
        return;
    const QString id = quote.m_instrumentCode;
    // Each trader hears the quotes of all instruments through the shared quote manager; this keeps
    // the ones it has registered.
    if (!m_registeredInstrumentList.contains(id, Qt::CaseInsensitive))
        return;
    // Filled in by mergeQuote with the price to value at, while the quote itself goes into the
    // trader's own map.
    float price = 0;
    // The cloud road's rules: the settlement price always taken, an option valued like futures.
    const MRVQuoteValuation::Outcome outcome =
        MRVQuoteValuation::mergeQuote(m_instrumentQuoteMap, quote, option, MRVQuoteValuation::cloudRules(), &price);
    if (outcome == MRVQuoteValuation::Outcome::Added) {
        // An instrument's first quote for this account: per instrument, so verbose too.
        VLOG(1) << QStringLiteral("收到了推送行情(添加)。更新持仓合约%1的盈亏:%2").arg(id, QString::number(double(price)));
    } else {
        const bool changed = outcome == MRVQuoteValuation::Outcome::Changed;
        // Per quote and account: verbose (off unless the program runs with --v=1).
        VLOG(1) << (option ? QStringLiteral("接收到了%1的期权行情推送,更新flag为:%2")
                             : QStringLiteral("接收到了%1的行情推送,更新flag为:%2"))
                         .arg(id, QString::number(changed ? 1 : 0));
        // A quote that changes nothing relevant ends here, which spares the walk through the
        // positions.
        if (!changed)
            return;
    }
    if (updateInstrumentPrice(id, price)) {
        recalculateAccountFunds();
        // Sets flags instead of sending: the refresh timer gathers the quotes of one interval into
        // one signal each for positions and funds.
        m_positionChanged = true;
        m_accountChanged = true;
    }
}

bool MRVTrader::valuePosition(MRVInvestorPositionModel *p, float price, bool keepOptionValueWhenMissing)
{
    const QString &id = p->m_instrumentID;
    bool found = false;
    const MRVInstrumentModel instrument = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(id, &found);
    // Without the instrument's multiple nothing can be valued. The position is left as it was, and
    // false tells the caller not to recalculate.
    if (!found) {
        LOG(ERROR) << QStringLiteral("无法获取合约:%1的基本数据").arg(id);
        return false;
    }
    const double P = price;
    if (MRVStringUtil::isOptionInstrumentID(id)) {
        bool optionFound = false;
        const MRVOptionInstrumentModel option =
            MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModel(id, &optionFound);
        if (optionFound) {
            // Positive for a long position and negative for a short one: 2 lots at 50 with a
            // multiple of 10 give 1000 long and -1000 short.
            p->m_optionMarketValue = (p->m_directionType == 0 ? P : -P) * p->m_position * double(option.m_volumeMultiple);
        } else {
            LOG(ERROR) << QStringLiteral("无法获取期权合约:%1的基本数据").arg(id);
            // The caller decides: quotes set the value to 0 when the option's data are missing,
            // while a pushed position keeps what it had.
            if (!keepOptionValueWhenMissing)
                p->m_optionMarketValue = 0;
        }
    } else {
        p->m_optionMarketValue = 0;
    }
    // Money in double: price × volume × multiple leaves single precision's 24 bits quickly.
    const double M = instrument.m_volumeMultiple;
    const int Y = p->m_ydPosition;
    const int T = p->m_tdPosition;
    const int N = p->m_position;
    // Lots from earlier days are measured from m_ydPrice and today's from m_tdPrice. With a
    // multiple of 10 and a price of 3530, 1 old lot from 3500 gives 300 and 2 new lots from 3520
    // give 400, so m_positionProfit is 700.
    if (p->m_directionType == 0) {
        if (N == 0) {
            p->m_positionProfit = 0;
            p->m_openCostProfit = 0;
        } else {
            double s = 0;
            if (Y > 0)
                s += P * Y * M - p->m_ydPrice * Y * M;
            if (T > 0)
                s += P * T * M - p->m_tdPrice * T * M;
            p->m_positionProfit = s;
            // Measured against the opening cost over all lots: 3530 × 10 × 3 = 105900, less an
            // opening cost of 105000, gives 900. It can differ from the position profit, which
            // starts from the two prices above.
            p->m_openCostProfit = P * M * N - p->m_openCost;
        }
    } else if (p->m_directionType == 1) {
        // The short side mirrors the long one, with the signs turned round: a falling price brings
        // profit. Any other direction value leaves both profits untouched.
        if (N == 0) {
            p->m_positionProfit = 0;
            p->m_openCostProfit = 0;
        } else {
            double s = 0;
            if (Y > 0)
                s += p->m_ydPrice * Y * M - P * Y * M;
            if (T > 0)
                s += p->m_tdPrice * T * M - P * T * M;
            p->m_positionProfit = s;
            p->m_openCostProfit = p->m_openCost - P * M * N;
        }
    }
    return true;
}

bool MRVTrader::updateInstrumentPrice(const QString &instrumentId, float price)
{
    if (!MRVStringUtil::isValidPrice(price)) {
        LOG(ERROR) << QStringLiteral("新的价格不正确:%1，不对instrumentID:%2进行持仓更新")
                          .arg(QString::number(double(price), 'g', 6), instrumentId);
        return false;
    }
    if (m_positionMap.isEmpty())
        return false;
    bool result = false;
    for (auto it = m_positionMap.begin(); it != m_positionMap.end(); ++it) {
        // Goes on after a match, because the same instrument can be held long and short under two
        // keys.
        if (it->m_instrumentID != instrumentId)
            continue;
        if (valuePosition(&it.value(), price, false))
            result = true;
    }
    // True when at least one position was valued; the callers recalculate the funds and mark
    // changes only then.
    return result;
}

bool MRVTrader::updatePositionPrice(MRVInvestorPositionModel *position, float price)
{
    if (!MRVStringUtil::isValidPrice(price)) {
        LOG(ERROR) << QStringLiteral("新的价格不正确:%1，不对model的更新进行处理:%2")
                          .arg(QString::number(double(price), 'g', 6), position->toString());
        return false;
    }
    // Serves positions that a push has just changed or added, so an option value already present
    // is kept when the option's data cannot be found.
    return valuePosition(position, price, true);
}

void MRVTrader::recalculateAccountFunds()
{
    double s = 0;
    double v = 0;
    for (const MRVInvestorPositionModel &p : qAsConst(m_positionMap)) {
        // Options count with their market value and other positions with their profit. The two
        // sums stay apart, so an option's position profit does not enter the fund.
        if (MRVStringUtil::isOptionInstrumentID(p.m_instrumentID))
            v += p.m_optionMarketValue;
        else
            s += p.m_positionProfit;
    }
    MRVAccountModel &a = m_accountModel;
    a.positionProfit = s;
    a.extraAmount = v; // the option positions' market value
    // With a previous balance of 100000, position profit 500, close profit 200, commission 50 and
    // no cash-in, the fund is 100650. A margin of 20000 and a frozen margin of 1000 then leave
    // 79650 available, and the risk is 20000 / 100650, about 0.199.
    a.fund = a.preBalance + a.positionProfit + a.closeProfit - a.commission + a.cashin;
    a.available = a.fund - a.currentMargin - a.frozenCommission - a.frozenMargin - a.frozenCash;
    // No fund, no ratio: an infinite risk would read as a margin call.
    a.risk = a.fund == 0.0 ? 0.0 : a.currentMargin / a.fund;
    m_accountChanged = true;
}

void MRVTrader::forceRefreshPositionProfits()
{
    QStringList ids;
    for (auto it = m_positionMap.constBegin(); it != m_positionMap.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('@'));
        // An instrument held in both directions appears under two keys but is asked for once.
        if (parts.size() == 2 && !ids.contains(parts.first()))
            ids.append(parts.first());
    }
    // A snapshot from the quote server values every position at once after login, also those whose
    // instrument the terminal has not seen a push for yet. The answers come on this trader's thread.
    QPointer<MRVTrader> self(this);
    MRVQuoteValuation::fetchSnapshot(MRVAccountRoad::Cloud, ids, m_commandTimeoutMs,
                                     [self](const QList<FetchQuoteItem> &items, bool backup) {
                                         // The answer may come after the trader has been deleted;
                                         // false then reports that nobody took the items.
                                         if (!self)
                                             return false;
                                         self->valueSnapshot(items, backup);
                                         return true;
                                     });
}

void MRVTrader::valueSnapshot(const QList<FetchQuoteItem> &items, bool backup)
{
    // The shared valuation picks the price for each item and calls back with it. Each call values
    // the positions of one instrument in the same way a pushed quote does.
    const bool valued = MRVQuoteValuation::valueSnapshot(
        MRVAccountRoad::Cloud, items, backup,
        [this](const QString &id, float price, bool) { return updateInstrumentPrice(id, price); });
    if (valued) {
        // Only marks the changes, so the snapshot reaches the receivers through the refresh timer
        // like any quote.
        m_positionChanged = true;
        recalculateAccountFunds();
        m_accountChanged = true;
    }
}
