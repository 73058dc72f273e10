// korvel-sim: the simulated quote and trade servers, the CTP counter front and the user centre on loopback,
// for scripts/run and manual use.
#include "sim/counterfront.h"
#include "sim/faultproxy.h"
#include "sim/marketinstruments.h"
#include "sim/quotemarket.h"
#include "sim/simcontrol.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "sim/updatepackage.h"
#include "sim/updateserver.h"
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

#include <csignal>
#include <map>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket pair: the signal handler writes to end 0 and the event loop watches end 1. It
// is global because a signal handler is given no context of its own.
int quitPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and locks are not allowed. write() is
// permitted there, so the handler only leaves one byte and the notifier does the real work in the
// event loop.
void requestQuit(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[0], &byte, 1);
}

// scripts/run ends korvel-sim with a signal: turned into an ordinary end of the event loop, so that
// the peers stop and remove what they keep in the temporary folder.
void quitOnTerminationSignals(QCoreApplication &app)
{
    // Without the pair no handler is installed, so the signals keep the action they had and can
    // still end the process.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the socket stays readable; an enabled notifier would fire
        // again on each turn of the loop.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    // Lets system calls that a signal interrupts resume where the system supports it, instead of
    // failing with EINTR in code that does not expect it.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// The peers a fault proxy may stand in front of, by the name korvel-sim prints them with.
sim::FaultProxy::Wire proxyWire(const QString &peer, bool *known)
{
    *known = true;
    if (peer == QLatin1String("quote"))
        return sim::FaultProxy::Wire::Quote;
    if (peer == QLatin1String("trade"))
        return sim::FaultProxy::Wire::Trade;
    if (peer == QLatin1String("counter"))
        return sim::FaultProxy::Wire::Counter;
    *known = peer == QLatin1String("usercentre");
    // Raw comes back both for the user centre and for an unknown name, so the caller must check
    // known before using the result.
    return sim::FaultProxy::Wire::Raw;
}

using Proxies = std::map<QString, std::unique_ptr<sim::FaultProxy>>;

// Lines on standard input are control commands too, for korvel-sim started by hand in a terminal.
void readControlLines(QCoreApplication &app, sim::SimControl &control)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Holds the unfinished line between reads and is shared with the lambda, which outlives this
    // function. If "clo" arrives first and "ck" with a newline next, the command runs once, as
    // "clock".
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, pending, &control] {
        char buffer[512];
        // One read per activation: the notifier has just reported input, so this does not wait,
        // and anything beyond 512 bytes activates it again.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false); // end of input: nothing more to read
            return;
        }
        pending->append(buffer, int(n));
        int end;
        // A single read can bring several lines, so they are taken off the front until no newline
        // is left; the tail waits for more input.
        while ((end = pending->indexOf('\n')) >= 0) {
            // Decoding happens per complete line, so a UTF-8 character split between two reads is
            // whole again by the time it is converted.
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            // Standard output is the port list scripts/run reads: the answer goes to the log.
            if (!line.isEmpty())
                QTextStream(stderr) << "korvel-sim: " << control.execute(line) << '\n';
        }
    });
}

} // namespace

// Runs either as a client that sends one command to a running simulator, or as the simulator
// itself. The simulator starts its peers in order of dependence: quote and trade servers, counter
// front, their proxies, the market, the user centre, and last the control port. Each step that
// cannot listen returns 1 before the port list is printed, so a printed list means that these
// listeners are up.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-sim"));
    // The client: "--control PORT" first, the command after it as it is (a "-1" in it is no switch).
    const QStringList arguments = QCoreApplication::arguments();
    // value() yields an empty string past the end of the list, so a start without arguments simply
    // falls through to the server path.
    if (arguments.value(1) == QLatin1String("--control")) {
        bool ok = false;
        const uint port = arguments.value(2).toUInt(&ok);
        // At least four arguments are needed: program, switch, port and one command word. The
        // range check comes before the cast to quint16, which would turn 65537 into 1. For
        // "--control 5000 clock rate 2" the list has six entries and mid(3) joins to "clock rate
        // 2".
        if (!ok || port == 0 || port > 65535 || arguments.size() < 4) {
            QTextStream(stderr) << "korvel-sim: --control PORT COMMAND...\n";
            return 1;
        }
        // The result of send() becomes the exit code of the client process.
        return sim::SimControl::send(quint16(port), arguments.mid(3).join(QLatin1Char(' ')));
    }
    // Installed before any peer exists. A signal that comes during the setup below leaves its byte
    // in the socket, and the notifier picks it up once the event loop runs.
    quitOnTerminationSignals(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated Korvel servers on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption quotePort(QStringLiteral("quote-port"),
                                       QStringLiteral("Quote server port (0: any free port)."),
                                       QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption tradePort(QStringLiteral("trade-port"),
                                       QStringLiteral("Trade server port (0: any free port)."),
                                       QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption pushInterval(QStringLiteral("push-interval"),
                                          QStringLiteral("Milliseconds between quote push rounds."),
                                          QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption runningClock(QStringLiteral("market-clock"),
                                          QStringLiteral("Start of the market clock, yyyy-MM-ddThh:mm:ss in China time (default: now); every peer reads it."),
                                          QStringLiteral("time"));
    parser.addOption(pushInterval);
    parser.addOption(runningClock);
    parser.addOption(quotePort);
    parser.addOption(tradePort);
    const QCommandLineOption userCentrePort(QStringLiteral("usercentre-port"),
                                            QStringLiteral("User centre port (0: any free port)."),
                                            QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption loginMenuPort(QStringLiteral("loginmenu-port"),
                                           QStringLiteral("Login-menu port (0: any free port)."),
                                           QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption userCentreDb(QStringLiteral("usercentre-db"),
                                          QStringLiteral("User centre database file (default: a temporary one)."),
                                          QStringLiteral("file"));
    const QCommandLineOption demoPassword(QStringLiteral("demo-password"),
                                          QStringLiteral("Password of the demo user in a new database."),
                                          QStringLiteral("password"));
    const QCommandLineOption tokenLifetime(QStringLiteral("token-lifetime"),
                                           QStringLiteral("Milliseconds a user-centre token stays valid."),
                                           QStringLiteral("ms"), QStringLiteral("600000"));
    const QCommandLineOption counterFront(QStringLiteral("counter-front"),
                                          QStringLiteral("Front address of the CTP counter named by the user centre (default: the simulated counter front)."),
                                          QStringLiteral("address"));
    parser.addOptions({userCentrePort, loginMenuPort, userCentreDb, demoPassword, tokenLifetime, counterFront});
    const QCommandLineOption counterPort(QStringLiteral("counter-port"),
                                         QStringLiteral("Counter front port (0: any free port)."),
                                         QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(counterPort);
    const QCommandLineOption counterReturns(
        QStringLiteral("counter-returns"),
        QStringLiteral("Order of a fill's returns at the counter front: order-first (default), trades-first, or "
                       "answer-between (the trades, then the order return after the account's next query answer, 300 ms at most)."),
        QStringLiteral("order"), QStringLiteral("order-first"));
    parser.addOption(counterReturns);
    const QCommandLineOption announceUpdate(
        QStringLiteral("announce-update"),
        QStringLiteral("Announce a newer version whose package (only update-demo.txt, no program: the demo "
                       "Updater refuses it) is served over http on loopback; rewrites the user centre's update record."));
    const QCommandLineOption emptyLoginMenu(
        QStringLiteral("empty-login-menu"),
        QStringLiteral("Serve an empty login menu, so the login dialog shows the banner; rewrites the store's menu."));
    parser.addOptions({announceUpdate, emptyLoginMenu});
    const QCommandLineOption faultProxy(
        QStringLiteral("fault-proxy"),
        QStringLiteral("Put a fault proxy in front of a peer (quote, trade, usercentre or counter), with the faults "
                       "after the colon (see the README); the peer's line then prints the proxy's port, "
                       "\"<peer>-direct\" the peer's own. May be given for each peer."),
        QStringLiteral("peer[:faults]"));
    parser.addOption(faultProxy);
    const QCommandLineOption controlPort(QStringLiteral("control-port"),
                                         QStringLiteral("Control port (0: any free port), printed as \"control <port>\"."),
                                         QStringLiteral("port"), QStringLiteral("0"));
    // Only described here: main() takes it before the parser, as the first switch.
    const QCommandLineOption control(
        QStringLiteral("control"),
        QStringLiteral("Client, as the first switch: \"--control PORT COMMAND...\" sends the command to the "
                       "korvel-sim whose control port this is, prints its answer and ends (0: done, 1: refused, "
                       "2: no answer). Commands: \"PEER FAULTS\" (quote, trade, usercentre or counter, with a "
                       "fault proxy in front), \"counter-returns ORDER\", \"clock\", \"clock yyyy-MM-ddThh:mm:ss\", "
                       "\"clock rate X\"."),
        QStringLiteral("port"));
    parser.addOptions({controlPort, control});
    // Ends the process by itself for --help and for options it does not know, so the code below
    // sees only accepted switches.
    parser.process(app);
    // Reached only when --control was not the first switch, since the first-place form has already
    // returned above.
    if (parser.isSet(control)) {
        QTextStream(stderr) << "korvel-sim: --control comes first, before the command\n";
        return 1;
    }

    // Declared ahead of the peers and of simControl, so destroyed after them: simControl holds
    // plain pointers to these proxies, which this map owns.
    Proxies proxies;
    // Kept beside the proxies under the same names, because the faults are parsed now but applied
    // only when startProxy() has the proxy listening.
    std::map<QString, sim::FaultProxy::Faults> proxyFaults;
    for (const QString &value : parser.values(faultProxy)) {
        // The first colon separates the peer from its faults, and later colons stay in the faults:
        // "quote:a:b" splits into "quote" and "a:b".
        const QString peer = value.section(QLatin1Char(':'), 0, 0);
        bool known = false;
        const sim::FaultProxy::Wire wire = proxyWire(peer, &known);
        sim::FaultProxy::Faults faults;
        QString error;
        if (!known) {
            QTextStream(stderr) << "korvel-sim: no peer \"" << peer << "\" for a fault proxy\n";
            return 1;
        }
        if (!sim::FaultProxy::parse(value.section(QLatin1Char(':'), 1), &faults, &error)) {
            QTextStream(stderr) << "korvel-sim: unknown fault \"" << error << "\"\n";
            return 1;
        }
        // A peer named twice keeps the last proxy and faults given, as the assignment replaces the
        // earlier ones.
        proxies[peer] = std::make_unique<sim::FaultProxy>(wire);
        proxyFaults[peer] = faults;
    }
    // The port the terminal is to reach a peer on: its proxy's when one stands in front of it.
    const auto startProxy = [&proxies, &proxyFaults](const QString &peer, quint16 port) -> int {
        // Returns int rather than quint16 so that -1 can report a failed listen beside the whole
        // port range. A peer without a proxy gets its own port back unchanged; with a proxy, the
        // port passed in is the one behind it and the result is the one in front.
        const auto proxy = proxies.find(peer);
        if (proxy == proxies.end())
            return port;
        if (!proxy->second->listen(port))
            return -1;
        proxy->second->setFaults(proxyFaults[peer]);
        return proxy->second->port();
    };

    // The objects from here on build on one another, the market on the quote server and the trade
    // accounts on the trade server. Locals are destroyed in reverse order, so each goes before
    // what it was built on; keep that in mind when moving a declaration.
    sim::SimPeers peers;
    sim::SimPeers::Ports wanted;
    wanted.quote = static_cast<quint16>(parser.value(quotePort).toUInt());
    wanted.trade = static_cast<quint16>(parser.value(tradePort).toUInt());
    // With port 0 the real numbers exist only after this start, so the code below reads them back
    // from peers.ports() and not from wanted.
    if (!peers.start(wanted)) {
        QTextStream(stderr) << "korvel-sim: cannot listen on the requested ports\n";
        return 1;
    }
    // The counter front of the local accounts, with its control channel; the broker list's local
    // brokers point at it.
    sim::CounterFront counter;
    // The front and its control channel are separate listeners, and both must be up; the second is
    // not tried when the first fails.
    if (!counter.listen(static_cast<quint16>(parser.value(counterPort).toUInt())) || !counter.listenControl()) {
        QTextStream(stderr) << "korvel-sim: cannot listen on the counter port\n";
        return 1;
    }
    // Has no value until returnOrderNamed() accepts the name, so it may be used only after the
    // check below.
    sim::CounterFront::ReturnOrder returnOrder;
    if (!sim::SimControl::returnOrderNamed(parser.value(counterReturns), &returnOrder)) {
        QTextStream(stderr) << "korvel-sim: --counter-returns takes "
                            << sim::SimControl::returnOrderNames().join(QStringLiteral(", ")) << '\n';
        return 1;
    }
    counter.setReturnOrder(returnOrder);
    // The peers listen by now, so their real ports can be put behind the proxies. The user
    // centre's proxy has to wait until that server has started further down.
    const int quoteShown = startProxy(QStringLiteral("quote"), peers.ports().quote);
    const int tradeShown = startProxy(QStringLiteral("trade"), peers.ports().trade);
    const int counterShown = startProxy(QStringLiteral("counter"), counter.port());
    if (quoteShown < 0 || tradeShown < 0 || counterShown < 0) {
        QTextStream(stderr) << "korvel-sim: cannot listen for a fault proxy\n";
        return 1;
    }
    // From here on the terminal is told the shown ports, never the direct ones; a direct port
    // handed out here would let its traffic pass the proxy by.
    peers.brokerList().setServedPort(quint16(tradeShown));
    // The login answer names the port of the long connection, where the pushes flow: the proxy's,
    // so its faults reach the pushes too.
    peers.quote().setLongConnectionPort(quint16(quoteShown));
    peers.brokerList().setCounterFront(QStringLiteral("tcp://127.0.0.1:%1").arg(counterShown));
    // The live market behind the quote server: the fixture's lists, a running clock and pushes.
    sim::QuoteMarket market(peers.quote());
    // The market clock every peer reads, in China time: the time given, or the machine's now.
    const QDateTime start = parser.isSet(runningClock)
        ? QDateTime::fromString(parser.value(runningClock), Qt::ISODate)
        : QDateTime();
    // A missing time and one that does not parse both leave start invalid, so both fall back to
    // the machine's present time, converted to the market's zone.
    market.setClock(start.isValid() ? start : QDateTime::currentDateTimeUtc().toTimeZone(sim::MarketClock::zone()));
    market.setClockRunning(true);
    // The floor of 10 ms keeps the timing sane for small or unreadable values: 5 becomes 10, text
    // that is no number reads as 0 and becomes 10 too, and 500 stays 500. followQuoteMarket()
    // below gets the same value, so change both together.
    market.setPushIntervalMs(qMax(10, parser.value(pushInterval).toInt()));
    market.start();

    // The trade server trades for the user centre's cloud accounts, those added later and their fired time rules.
    sim::TradeAccounts tradeAccounts(peers.trade());
    // Both counters trade the quote server's market at its prices.
    sim::followQuoteMarket(market, tradeAccounts, counter, qMax(10, parser.value(pushInterval).toInt()));
    sim::UserCentreServer userCentre(parser.value(userCentreDb));
    // The user centre shares the market's clock instead of keeping its own, and simControl is
    // given the same one, so a "clock" command concerns them together.
    userCentre.setMarketClock(market.marketClock());
    if (parser.isSet(demoPassword))
        userCentre.setDemoPassword(parser.value(demoPassword));
    userCentre.setQuoteServer(QStringLiteral("127.0.0.1"), quint16(quoteShown));
    userCentre.setTradeServer(QStringLiteral("127.0.0.1"), quint16(tradeShown));
    // The option changes only the address that the user centre names; the broker list set up
    // earlier keeps pointing at the simulated front.
    userCentre.setCounterFront(parser.isSet(counterFront) ? parser.value(counterFront)
                                                          : QStringLiteral("tcp://127.0.0.1:%1").arg(counterShown));
    // Lifetimes under one second are raised to 1000 ms; the default of 600000 ms is ten minutes.
    userCentre.setTokenLifetimeMs(qMax(1000, parser.value(tokenLifetime).toInt()));
    // Clock, password, server addresses and token lifetime are set before this call, so the user
    // centre has them when it begins to serve.
    if (!userCentre.start(static_cast<quint16>(parser.value(userCentrePort).toUInt()),
                          static_cast<quint16>(parser.value(loginMenuPort).toUInt()))) {
        QTextStream(stderr) << "korvel-sim: cannot start the user centre\n";
        return 1;
    }
    // The switches for trying the update notice and the banner by hand.
    sim::UpdateServer updateServer(sim::UpdateServer::Http);
    // The server object exists in every run but starts only with this switch. It is a local of
    // main() and not of this block, so it keeps serving while the event loop runs.
    if (parser.isSet(announceUpdate)) {
        // Signed with the demo key, which the demo configuration of Updater trusts. It carries no
        // program of the signed version, so Updater downloads it and installs nothing.
        updateServer.setSigner(sim::UpdateSigner::demo(), QStringLiteral("99.0.0.0"));
        updateServer.setPackage(QStringLiteral("update.zip"),
                                sim::buildUpdatePackage({sim::UpdatePackageEntry::file(
                                    "update-demo.txt", "Korvel simulated update: a package without a program.\n")}));
        // Started before the database is touched: if it cannot listen, the program ends and the
        // update record stays as it was.
        if (!updateServer.start()) {
            QTextStream(stderr) << "korvel-sim: cannot start the update server\n";
            return 1;
        }
        const QString address = updateServer.url(QStringLiteral("/update.zip"));
        userCentre.withDatabase([&address](QSqlDatabase &db) {
            QSqlQuery q(db);
            // The values bind by position: value1 the announced version, value2 the package
            // address, value3 the notice text, which says that the package holds no program and
            // will not be installed. An UPDATE adds no row, so the record must already be there.
            q.prepare(QStringLiteral("UPDATE uc_master SET value1 = ?, value2 = ?, value3 = ?, value4 = ? "
                                     "WHERE type1 = 999 AND type2 = 2"));
            q.addBindValue(QStringLiteral("99.0.0.0"));
            q.addBindValue(address);
            q.addBindValue(QStringLiteral("模拟更新：更新包中没有程序，更新程序不会安装"));
            q.addBindValue(QStringLiteral("0"));
            q.exec();
        });
    }
    if (parser.isSet(emptyLoginMenu))
        userCentre.withDatabase([](QSqlDatabase &db) { QSqlQuery(db).exec(QStringLiteral("DELETE FROM uc_login_menu")); });
    // The last proxy, as the user centre's port is known only after its start. The login-menu port
    // has no proxy and is printed as it is.
    const int userCentreShown = startProxy(QStringLiteral("usercentre"), userCentre.port());
    if (userCentreShown < 0) {
        QTextStream(stderr) << "korvel-sim: cannot listen for a fault proxy\n";
        return 1;
    }
    sim::serveCloudAccounts(userCentre, tradeAccounts);
    sim::serveLocalAccounts(userCentre, counter);
    // Only peers with a proxy are entered, so a fault command has nothing to act on for the
    // others.
    sim::SimControl::Proxies controlled;
    for (const auto &proxy : proxies)
        controlled[proxy.first] = proxy.second.get();
    sim::SimControl simControl(controlled, counter, market.marketClock());
    if (!simControl.listen(static_cast<quint16>(parser.value(controlPort).toUInt()))) {
        QTextStream(stderr) << "korvel-sim: cannot listen on the control port\n";
        return 1;
    }

    // One line per peer, "name port", read by scripts/run; then the demo user of the user centre.
    QTextStream out(stdout);
    // Printed once the listeners are up, so a reader can connect to a port as soon as it sees the
    // line. These are the shown ports: the proxy's where there is one.
    out << "quote " << quoteShown << '\n' << "trade " << tradeShown << '\n';
    out << "counter " << counterShown << '\n' << "counter-control " << counter.controlPort() << '\n';
    out << "usercentre " << userCentreShown << '\n' << "loginmenu " << userCentre.loginMenuPort() << '\n';
    out << "control " << simControl.port() << '\n';
    // Must hold each name that proxyWire() accepts, because at() throws for a missing one. A new
    // peer therefore needs an entry here, a name there and its own startProxy() call.
    const std::map<QString, int> direct{{QStringLiteral("quote"), peers.ports().quote},
                                        {QStringLiteral("trade"), peers.ports().trade},
                                        {QStringLiteral("counter"), counter.port()},
                                        {QStringLiteral("usercentre"), userCentre.port()}};
    for (const auto &proxy : proxies)
        out << proxy.first << "-direct " << direct.at(proxy.first) << '\n';
    if (parser.isSet(announceUpdate)) {
        out << "update " << updateServer.port() << '\n';
        out << "update-key " << sim::UpdateSigner::demo().publicKey() << '\n';
    }
    out << "demo-user " << userCentre.demoUserName() << '\n' << "demo-password " << userCentre.demoPassword() << '\n';
    // The event loop may run for hours with nothing more printed; without the flush the list could
    // sit in the buffer while the reader waits for it.
    out.flush();
    // The notifier's lambda refers to simControl by reference, which holds because simControl
    // lives in main() until the loop has ended.
    readControlLines(app, simControl);
    // Returns after a termination signal too, through quit(), so the locals above are destroyed
    // normally and the peers can clean up.
    return app.exec();
}
