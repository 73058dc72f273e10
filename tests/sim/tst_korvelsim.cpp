// korvel-sim as scripts/run starts it: one "name port" line per peer, the counter front among them.
#include "connector/mrvquotecommandconnector.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"

#include <algorithm>
#include <csignal>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sends one message and waits for `count` answers.
bool exchange(QTcpSocket &socket, const counterwire::Message &request, QList<counterwire::Message> &answers,
              int count)
{
    const std::string frame = counterwire::encode(request);
    socket.write(frame.data(), qint64(frame.size()));
    counterwire::Decoder decoder;
    answers.clear();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        counterwire::Message answer;
        while (answers.size() < count && decoder.next(answer) == counterwire::Decoder::Decoded)
            answers << answer;
        if (answers.size() == count)
            return true;
        if (!socket.waitForReadyRead(100))
            continue;
        const QByteArray bytes = socket.readAll();
        decoder.append(bytes.constData(), std::size_t(bytes.size()));
    }
    return false;
}

bool exchange(QTcpSocket &socket, const counterwire::Message &request, counterwire::Message &answer)
{
    QList<counterwire::Message> answers;
    if (!exchange(socket, request, answers, 1))
        return false;
    answer = answers.constFirst();
    return true;
}

// Ports free now, for a run on fixed ports.
QList<quint16> freePorts(int count)
{
    QList<std::shared_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_shared<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        ports << server->serverPort();
        held << server;
    }
    return ports;
}

// Starts korvel-sim with the arguments and reads its "name port" lines until the demo password
// (every peer runs) or its end; false when it ended first.
bool startSim(QProcess &process, const QStringList &arguments, QMap<QString, quint16> *ports)
{
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"), arguments);
    if (!process.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        while (process.canReadLine()) {
            const QStringList parts = QString::fromLatin1(process.readLine()).trimmed().split(QLatin1Char(' '));
            if (parts.size() == 2 && ports)
                ports->insert(parts[0], quint16(parts[1].toUInt()));
            if (parts.value(0) == QLatin1String("demo-password"))
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
    }
    return false;
}

} // namespace

class TestKorvelSim : public QObject
{
    Q_OBJECT
private slots:
    void printsTheCounterFrontBesideTheOthers();
    void counterReturnOrderSwitch();
    void endsWithoutLeavingATemporaryFolder_data();
    void endsWithoutLeavingATemporaryFolder();
    void restartsOnTheSamePortsAndRefusesASecondRun();
    void faultProxySwitchStandsInFrontOfAPeer();
    void quoteProxyCarriesTheLongConnection();
};

// The order of a fill's returns: a switch of korvel-sim, and a control message while it runs.
void TestKorvelSim::counterReturnOrderSwitch()
{
    QProcess refused;
    refused.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"),
                  {QStringLiteral("--counter-returns=sideways")});
    QVERIFY(refused.waitForFinished(20000));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(refused.readAllStandardError().contains("--counter-returns"));

    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"),
                  {QStringLiteral("--counter-returns=answer-between")});
    QVERIFY(process.waitForStarted());
    quint16 controlPort = 0;
    QByteArray printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += process.readAllStandardOutput()).contains("demo-password "), 20000);
    for (const QByteArray &line : printed.split('\n'))
        if (line.startsWith("counter-control "))
            controlPort = quint16(line.mid(16).trimmed().toUInt());
    QVERIFY(controlPort != 0);
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, controlPort);
    QVERIFY(control.waitForConnected(5000));
    counterwire::Message order, answer;
    order.type = sim::CounterFront::ControlSetReturnOrder;
    order.requestId = 1;
    order.setInt("Order", int(sim::CounterFront::ReturnOrder::TradesFirst));
    QVERIFY(exchange(control, order, answer));
    QCOMPARE(answer.type, quint16(sim::CounterFront::ControlAck));
    QCOMPARE(answer.requestId, 1);
    order.requestId = 2;
    order.setInt("Order", 7); // no such order: not taken, not acknowledged
    const std::string frame = counterwire::encode(order);
    control.write(frame.data(), qint64(frame.size()));
    order.requestId = 3;
    order.setInt("Order", int(sim::CounterFront::ReturnOrder::OrderFirst));
    QVERIFY(exchange(control, order, answer));
    QCOMPARE(answer.requestId, 3);
    process.terminate();
    QVERIFY(process.waitForFinished(20000));
}

void TestKorvelSim::endsWithoutLeavingATemporaryFolder_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("TERM (scripts/run)") << int(SIGTERM);
    QTest::newRow("INT") << int(SIGINT);
    QTest::newRow("HUP") << int(SIGHUP);
}

void TestKorvelSim::endsWithoutLeavingATemporaryFolder()
{
    QFETCH(int, signal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QDir folder(temporary.path());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"), QStringList());
    QVERIFY(process.waitForStarted());
    // The demo user's password is the last line it prints, once every peer runs.
    QByteArray printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += process.readAllStandardOutput()).contains("demo-password "), 20000);
    // The user centre's store lives there while it runs.
    QVERIFY(!folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestKorvelSim::printsTheCounterFrontBesideTheOthers()
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"), QStringList());
    QVERIFY(process.waitForStarted());
    QMap<QString, quint16> ports;
    // korvel-sim prints the other peers and the demo user too; these are the counter's and its neighbours'.
    const QStringList wanted{"counter", "counter-control", "quote", "trade"};
    const auto printedAll = [&] {
        return std::all_of(wanted.begin(), wanted.end(), [&](const QString &name) { return ports.contains(name); });
    };
    QElapsedTimer clock;
    clock.start();
    while (!printedAll() && clock.elapsed() < 20000) {
        if (!process.canReadLine() && !process.waitForReadyRead(200))
            continue;
        while (process.canReadLine()) {
            const QStringList parts = QString::fromLatin1(process.readLine()).split(QLatin1Char(' '));
            if (parts.size() == 2)
                ports.insert(parts[0], quint16(parts[1].trimmed().toUInt()));
        }
    }
    QVERIFY2(printedAll(), qPrintable(QStringList(ports.keys()).join(QLatin1Char(' '))));

    QTcpSocket library;
    library.connectToHost(QHostAddress::LocalHost, ports.value(QStringLiteral("counter")));
    QVERIFY(library.waitForConnected(5000));
    counterwire::Message hello, answer;
    hello.type = counterwire::Hello;
    hello.set("Variant", "halvard");
    QVERIFY(exchange(library, hello, answer));
    QCOMPARE(answer.type, quint16(counterwire::HelloAck));

    // The control channel scripts an error answer of the authentication ...
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, ports.value(QStringLiteral("counter-control")));
    QVERIFY(control.waitForConnected(5000));
    counterwire::Message fault;
    fault.type = sim::CounterFront::ControlSetFault;
    fault.setInt("Type", counterwire::Authenticate);
    fault.setInt("Kind", int(sim::CounterFront::FaultKind::ErrorAnswer));
    fault.setInt("ErrorID", 63);
    fault.set("ErrorMsg", "denied");
    QVERIFY(exchange(control, fault, answer));
    QCOMPARE(answer.type, quint16(sim::CounterFront::ControlAck));
    counterwire::Message authenticate;
    authenticate.type = counterwire::Authenticate;
    authenticate.requestId = 100;
    authenticate.set("BrokerID", "9999");
    authenticate.set("UserID", "880001");
    QVERIFY(exchange(library, authenticate, answer));
    QCOMPARE(answer.type, quint16(counterwire::RspAuthenticate));
    QCOMPARE(answer.requestId, 100);
    QCOMPARE(answer.integer("ErrorID"), 63LL);
    QCOMPARE(answer.text("ErrorMsg"), std::string("denied"));

    // ... and a statement that breaks off with an error after its first piece.
    counterwire::Message login;
    login.type = counterwire::UserLogin;
    login.requestId = 101;
    login.set("BrokerID", "9999");
    login.set("UserID", "880001");
    login.set("Password", "123456");
    QVERIFY(exchange(library, login, answer));
    QCOMPARE(answer.type, quint16(counterwire::RspUserLogin));
    QVERIFY(!answer.has("ErrorID"));
    fault.setInt("Type", counterwire::QrySettlementInfo);
    fault.setInt("Kind", int(sim::CounterFront::FaultKind::ErrorAfterPieces));
    fault.setInt("ErrorID", 5);
    fault.setInt("Pieces", 1);
    QVERIFY(exchange(control, fault, answer));
    counterwire::Message query;
    query.type = counterwire::QrySettlementInfo;
    query.requestId = 102;
    query.set("BrokerID", "9999");
    query.set("InvestorID", "880001");
    QList<counterwire::Message> answers;
    QVERIFY(exchange(library, query, answers, 2));
    QCOMPARE(answers.at(0).type, quint16(counterwire::RspQrySettlementInfo));
    QVERIFY(!answers.at(0).last);
    QVERIFY(!answers.at(0).has("ErrorID"));
    QVERIFY(!answers.at(0).text("Content").empty());
    QCOMPARE(answers.at(1).type, quint16(counterwire::RspQrySettlementInfo));
    QCOMPARE(answers.at(1).requestId, 102);
    QVERIFY(answers.at(1).last);
    QCOMPARE(answers.at(1).integer("ErrorID"), 5LL);
    QVERIFY(!answers.at(1).has("Content"));

    // ... and drops the library's session.
    counterwire::Message disconnect;
    disconnect.type = sim::CounterFront::ControlDisconnectAll;
    QVERIFY(exchange(control, disconnect, answer));
    QCOMPARE(answer.type, quint16(sim::CounterFront::ControlAck));
    QTRY_COMPARE(library.state(), QAbstractSocket::UnconnectedState);

    process.terminate();
    QVERIFY(process.waitForFinished(20000));
}

void TestKorvelSim::restartsOnTheSamePortsAndRefusesASecondRun()
{
    const QList<quint16> ports = freePorts(5);
    QCOMPARE(ports.size(), 5);
    const QStringList fixed{"--quote-port", QString::number(ports[0]), "--trade-port", QString::number(ports[1]),
                            "--counter-port", QString::number(ports[2]), "--usercentre-port",
                            QString::number(ports[3]), "--loginmenu-port", QString::number(ports[4])};
    QProcess first;
    QVERIFY(startSim(first, fixed, nullptr));
    // A second run on the first one's user-centre port, its other peers elsewhere, is refused:
    // the port is not shared between two runs.
    QProcess second;
    QVERIFY(!startSim(second, {"--usercentre-port", QString::number(ports[3]), "--loginmenu-port",
                               QString::number(freePorts(1).value(0))},
                      nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitCode(), 1);

    // Clients on every port when the run ends leave its side of each connection waiting.
    QList<std::shared_ptr<QTcpSocket>> clients;
    for (quint16 port : ports) {
        auto client = std::make_shared<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client->waitForConnected(5000));
        clients << client;
    }
    QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 20000);
    for (const auto &client : clients)
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    clients.clear();

    // Started again at once on the same ports, it starts.
    QProcess again;
    QMap<QString, quint16> printed;
    QVERIFY(startSim(again, fixed, &printed));
    QCOMPARE(printed.value(QStringLiteral("usercentre")), ports[3]);
    QCOMPARE(printed.value(QStringLiteral("quote")), ports[0]);
    ::kill(pid_t(again.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(again.state(), QProcess::NotRunning, 20000);
}

void TestKorvelSim::faultProxySwitchStandsInFrontOfAPeer()
{
    QProcess process;
    QMap<QString, quint16> ports;
    QVERIFY(startSim(process, {"--fault-proxy", "counter:silent-after-accept"}, &ports));
    QVERIFY(ports.contains(QStringLiteral("counter-direct")));
    QVERIFY(ports.value(QStringLiteral("counter")) != ports.value(QStringLiteral("counter-direct")));

    // Through the proxy the counter front hears nothing; directly it answers.
    counterwire::Message hello, answer;
    hello.type = counterwire::Hello;
    hello.set("Variant", "halvard");
    QTcpSocket direct;
    direct.connectToHost(QHostAddress::LocalHost, ports.value(QStringLiteral("counter-direct")));
    QVERIFY(direct.waitForConnected(5000));
    QVERIFY(exchange(direct, hello, answer));
    QCOMPARE(answer.type, quint16(counterwire::HelloAck));

    // A line on standard input heals the proxy: the next connection through it is answered.
    process.write("counter heal\n");
    QVERIFY(process.waitForBytesWritten(5000));
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    while (!answered && clock.elapsed() < 20000) {
        QTcpSocket proxied;
        proxied.connectToHost(QHostAddress::LocalHost, ports.value(QStringLiteral("counter")));
        if (!proxied.waitForConnected(5000))
            continue;
        const std::string frame = counterwire::encode(hello);
        proxied.write(frame.data(), qint64(frame.size()));
        answered = proxied.waitForReadyRead(1000);
    }
    QVERIFY(answered);

    // An unknown peer or fault is refused at the start.
    QProcess wrong;
    QVERIFY(!startSim(wrong, {"--fault-proxy", "trade:slow"}, nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(wrong.state(), QProcess::NotRunning, 20000);
    QCOMPARE(wrong.exitCode(), 1);
    ::kill(pid_t(process.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
}

// The quote login names the port of the long connection, which carries every push: with a proxy in
// front of the quote server it is the proxy's, so a silent or cut link can be tried on the pushes.
void TestKorvelSim::quoteProxyCarriesTheLongConnection()
{
    QProcess process;
    QMap<QString, quint16> ports;
    QVERIFY(startSim(process, {"--fault-proxy", "quote"}, &ports));
    QVERIFY(ports.value(QStringLiteral("quote")) != ports.value(QStringLiteral("quote-direct")));

    bool answered = false;
    quint16 longPort = 0;
    auto *connector = new MRVQuoteCommandConnector;
    QVERIFY(connector->connectStart(QStringLiteral("127.0.0.1"), ports.value(QStringLiteral("quote")),
                                    MRVQuoteLoginMessage::createDefault(), [&](MRVQuoteMessageBase *reply) {
                                        if (auto *login = qobject_cast<MRVQuoteLoginMessage *>(reply))
                                            longPort = login->getLongConnectionPort();
                                        answered = true;
                                    }));
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QCOMPARE(longPort, ports.value(QStringLiteral("quote")));
    ::kill(pid_t(process.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
}

QTEST_GUILESS_MAIN(TestKorvelSim)
#include "tst_korvelsim.moc"
