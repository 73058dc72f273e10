#pragma once

#include "sim/marketclock.h"
#include "sim/marketfixture.h"
#include "sim/marketgenerator.h"
#include "sim/quoteserver.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

namespace sim {

// The market behind the simulated quote server: serves a fixture's reference lists, answers
// snapshots from a seeded random walk, keeps a clock that tests set and run, and pushes quotes at a
// configurable rate to the sessions that subscribed each instrument. Faults for the terminal's
// error paths are one call each.
class QuoteMarket : public QObject
{
    Q_OBJECT
public:
    explicit QuoteMarket(QuoteServer &server, const MarketFixture &fixture = MarketFixture::standard(),
                         quint32 seed = 20240101, QObject *parent = nullptr);

    const MarketFixture &fixture() const { return m_fixture; }
    MarketGenerator &generator() { return m_generator; }
    // Replaces the lists the server answers with (e.g. a capacity fixture or a trimmed one).
    void setFixture(const MarketFixture &fixture);

    // The server clock carried by heartbeat replies and written into quote pushes. A running clock
    // advances with real time from the value set; a stopped one stays where it was set. It is the
    // market clock the other peers of the run share (followQuoteMarket hands it on).
    void setClock(const QDateTime &time);
    void setClockRunning(bool running);
    void advanceClock(int seconds);
    QDateTime clock() const;
    const std::shared_ptr<MarketClock> &marketClock() const { return m_clock; }
    void setStatusFlag(qint8 flag) { m_statusFlag = flag; }

    // Pushes: one round moves every subscribed instrument one step and pushes the changed fields
    // to its subscribers. start() runs rounds every interval; pushRound() runs one now.
    void setPushIntervalMs(int ms);
    void start();
    void stop();
    int pushRound();
    // Pushes the whole current quote of one instrument to every session subscribed to it.
    int pushFull(const QString &id);
    // Sends a push frame for the id (given items) to every session subscribed to it.
    int pushItems(const QString &id, const PushItems &items);
    int pushedCount() const { return m_pushed; }
    // An instrument not traded yet today: its snapshots and pushes carry the no-value mark as the
    // last price, whatever the walk's last.
    void setUntraded(const QString &id, bool untraded);

    // Subscribers of an instrument (session ids), and the level a session holds for it (-1 none).
    QList<qint32> subscribers(const QString &id) const;
    int subscriptionLevel(qint32 sessionId, const QString &id) const;

    // Faults.
    // Aborts the long connection of every session (or of one); the terminal must log in again.
    int dropLongConnections(qint32 sessionId = 0);
    void setCommandFault(quint8 command, Fault fault, int delayMs = 0);
    void setCommandError(quint8 command, qint8 errorID);
    void clearFaults();
    // A push of a quote whose header carries an errorID, and one whose body is cut short.
    int pushWithError(const QString &id, qint8 errorID = 3);
    int pushShortBody(const QString &id);
    // A frame with an opcode no message class has.
    int pushUnknownOpcode(quint8 opcode = 99);

private:
    QuoteServerClock serverClock() const;
    void installReferenceData();
    ReplyFrame quoteFrame(int index, const PushItems &items) const;
    int sendToSubscribers(const QString &id, const ReplyFrame &frame);
    SnapshotRecord snapshotOf(int index) const;

    QuoteServer &m_server;
    MarketFixture m_fixture;
    MarketGenerator m_generator;
    std::shared_ptr<MarketClock> m_clock;
    qint8 m_statusFlag = 1;
    QTimer m_timer;
    int m_pushed = 0;
    QSet<QString> m_untraded;
};

} // namespace sim
