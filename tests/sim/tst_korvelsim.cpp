// korvel-sim as scripts/run starts it: one "name port" line per peer, the counter front among them.
#include "connector/mrvquotecommandconnector.h"
#include "connector/mrvtradecommandconnector.h"
#include "message/mrvtradeloginmessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"

#include <algorithm>
#include <csignal>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Sends one message and waits for `count` answers.
bool exchange(QTcpSocket &socket, const counterwire::Message &request, QList<counterwire::Message> &answers,
              int count)
{
    // The request is sent before anything is read, so an earlier answer still waiting in the
    // socket would be taken for this one's. Callers therefore ask for the exact number of answers
    // each request brings.
    const std::string frame = counterwire::encode(request);
    socket.write(frame.data(), qint64(frame.size()));
    // The decoder lives for one exchange only. A frame split over several reads is joined in it,
    // but bytes read beyond the last wanted answer go with it and never reach the next exchange.
    counterwire::Decoder decoder;
    answers.clear();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        counterwire::Message answer;
        // The count is tested before decoding, so no message beyond the wanted ones is taken out
        // of the decoder. When a frame is still incomplete the loop ends and more bytes are
        // fetched below.
        while (answers.size() < count && decoder.next(answer) == counterwire::Decoder::Decoded)
            answers << answer;
        if (answers.size() == count)
            return true;
        // The short wait keeps the 5 s limit close: a silent peer costs 100 ms a turn, and the
        // clock is looked at again after each one.
        if (!socket.waitForReadyRead(100))
            continue;
        const QByteArray bytes = socket.readAll();
        decoder.append(bytes.constData(), std::size_t(bytes.size()));
    }
    // On a timeout the list keeps the answers that did come, so it can hold fewer than `count`.
    return false;
}

// The form for requests with a single answer. On failure `answer` keeps its old content, so
// callers look at it only after a true result.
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
    // The listeners stay open until the function returns. If each were closed at once, the system
    // could hand out the same port twice in one list.
    QList<std::shared_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_shared<QTcpServer>();
        // Port 0 lets the system choose. One failed listen gives an empty list rather than a short
        // one, which the caller notices by comparing the size.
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
    // The buffered lines are read first and the process state is tested after them, so a last line
    // printed just before the end still counts. Running out of the 30 s gives false as well, with
    // the process perhaps still running.
    while (clock.elapsed() < 30000) {
        while (process.canReadLine()) {
            // A line "counter 40123" with its line end becomes the parts "counter" and "40123",
            // stored as port 40123 under "counter". Lines with another number of parts are passed
            // over.
            const QStringList parts = QString::fromLatin1(process.readLine()).trimmed().split(QLatin1Char(' '));
            if (parts.size() == 2 && ports)
                ports->insert(parts[0], quint16(parts[1].toUInt()));
            // value(0) gives an empty string for a missing part, so no line can break the test.
            // The password line comes after the ports, which makes the map complete at this
            // return.
            if (parts.value(0) == QLatin1String("demo-password"))
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
    }
    return false;
}

QString simProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim");
}

// Runs a command line to its end; its exit code (-1 when it did not end), its output in *out.
int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // False covers a program that could not be started as well as one still running after 30 s.
    // Both give -1, which none of the expected exit codes equals; the QProcess destructor ends a
    // program that still runs.
    if (!process.waitForFinished(30000))
        return -1;
    // Error output is appended to standard output, so a caller finds an "error: " line at the
    // front whichever stream carried it, as long as the other one stayed empty.
    if (out)
        *out = process.readAllStandardOutput() + process.readAllStandardError();
    // The exit code means nothing after a crash, so a program ended by a signal is reported as -1
    // too.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The documented client: korvel-sim --control PORT COMMAND...
int control(quint16 port, const QStringList &command, QByteArray *out = nullptr)
{
    return run(simProgram(), QStringList{QStringLiteral("--control"), QString::number(port)} + command, out);
}

// True only for an active refusal. A timeout or another socket error gives false like a successful
// connection, so the negated form says "not refused" and no more than that.
bool refusesConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The return value is not needed: the state and the error read below tell a refusal from a
    // timeout, which a plain false would not.
    socket.waitForConnected(5000);
    return socket.state() != QAbstractSocket::ConnectedState && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

// A logged-in library session at the counter front.
bool counterLogin(QTcpSocket &socket, quint16 port)
{
    // The socket belongs to the caller and must not be connected yet. It stays open after the
    // login, so later requests run in the same session.
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    counterwire::Message hello, login, answer;
    hello.type = counterwire::Hello;
    hello.set("Variant", "halvard");
    login.type = counterwire::UserLogin;
    login.requestId = 1;
    login.set("BrokerID", "9999");
    login.set("UserID", "880001");
    login.set("Password", "123456");
    // The order matters: the hello goes first and the login follows only once it is answered.
    // `answer` is used for both, so the ErrorID test sees the login's answer.
    return exchange(socket, hello, answer) && exchange(socket, login, answer) && !answer.has("ErrorID");
}

// The counter front's trading day, as its settlement confirmation dates it.
QString counterTradingDay(quint16 port)
{
    QTcpSocket socket;
    counterwire::Message confirm, answer;
    confirm.type = counterwire::SettlementInfoConfirm;
    confirm.requestId = 2;
    confirm.set("BrokerID", "9999");
    confirm.set("InvestorID", "880001");
    // The confirmation is sent only after a good login. Any failure gives an empty string, which
    // equals no date, so a caller that retries simply tries again with a new session.
    if (!counterLogin(socket, port) || !exchange(socket, confirm, answer))
        return QString();
    return QString::fromStdString(answer.text("ConfirmDate"));
}

// The types of the returns of one order that fills at once, from its insert until its order return
// after the fill has come as well as its trade.
QList<quint16> fillReturns(quint16 port, int orderRef)
{
    QTcpSocket socket;
    if (!counterLogin(socket, port))
        return {};
    // The query supplies an instrument the counter front knows. Only its first answer is used;
    // further ones would be skipped by the type filter in the loop below.
    counterwire::Message query, answer;
    query.type = counterwire::QryInstrument;
    query.requestId = 3;
    if (!exchange(socket, query, answer))
        return {};
    counterwire::Message insert;
    insert.type = counterwire::OrderInsert;
    insert.requestId = 4;
    insert.set("BrokerID", "9999");
    insert.set("InvestorID", "880001");
    insert.set("InstrumentID", answer.text("InstrumentID"));
    insert.set("OrderRef", std::to_string(orderRef));
    insert.set("Direction", "0");
    insert.set("CombOffsetFlag", "0");
    insert.set("CombHedgeFlag", "1");
    insert.set("OrderPriceType", "2");
    insert.set("TimeCondition", "3");
    insert.setDouble("LimitPrice", 999999.0);
    // With a volume of one a single trade completes the order, which is why the loop can take
    // VolumeTraded equal to 1 as the sign of the full fill.
    insert.setInt("VolumeTotalOriginal", 1);
    // exchange() does not fit here: it stops after a fixed number of messages, while this needs
    // every return up to the fill, in the order they come.
    const std::string frame = counterwire::encode(insert);
    socket.write(frame.data(), qint64(frame.size()));
    counterwire::Decoder decoder;
    QList<quint16> types;
    bool traded = false;
    bool filled = false;
    QElapsedTimer clock;
    clock.start();
    // Both signs are awaited because either may come first, depending on the return order set at
    // the counter front. On a timeout the list holds what came so far, and the caller checks that
    // a trade is in it.
    while (!(traded && filled) && clock.elapsed() < 45000) {
        counterwire::Message m;
        // The inner loop empties the decoder even after both signs were seen, so returns that came
        // in the same read are recorded too.
        while (decoder.next(m) == counterwire::Decoder::Decoded) {
            if (m.type != counterwire::RtnOrder && m.type != counterwire::RtnTrade)
                continue;
            types << m.type;
            traded = traded || m.type == counterwire::RtnTrade;
            // An order return sent before the fill has VolumeTraded 0: it is recorded in `types`
            // but does not end the wait.
            filled = filled || (m.type == counterwire::RtnOrder && m.integer("VolumeTraded") == 1);
        }
        if (socket.waitForReadyRead(100)) {
            const QByteArray bytes = socket.readAll();
            decoder.append(bytes.constData(), std::size_t(bytes.size()));
        }
    }
    return types;
}

// Lets a connector's answer come, for 20 s at most.
void waitForAnswer(const bool &answered)
{
    // `answered` is a reference to the caller's variable, which the connector's callback sets
    // while events are processed here. Nothing is returned, so after a timeout the caller goes on
    // with its starting values.
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The quote server's clock, as its heartbeat answer on a logged-in session's long connection reads it.
QDateTime quoteServerTime(quint16 port)
{
    // Both values start at zero and are filled by the login reply. If it never comes, the port
    // stays 0, the second connection fails and an invalid time is returned.
    qint32 session = 0;
    quint16 longPort = 0;
    bool answered = false;
    auto *connector = new MRVQuoteCommandConnector;
    if (!connector->connectStart(QStringLiteral("127.0.0.1"), port, MRVQuoteLoginMessage::createDefault(),
                                 [&](MRVQuoteMessageBase *reply) {
                                     // Any reply ends the wait, but only a login reply carries the
                                     // session and the port. Another kind leaves both at zero.
                                     if (auto *login = qobject_cast<MRVQuoteLoginMessage *>(reply)) {
                                         session = login->getReplySessionId();
                                         longPort = login->getLongConnectionPort();
                                     }
                                     answered = true;
                                 }))
        return QDateTime();
    waitForAnswer(answered);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, longPort);
    if (!socket.waitForConnected(5000))
        return QDateTime();
    // The request has nine bytes: the type 120 in byte 0, the session number in bytes 1 to 4 with
    // the high byte first, and zeros in bytes 5 to 8.
    QByteArray heartbeat(9, '\0');
    heartbeat[0] = char(120);
    qToBigEndian<qint32>(session, heartbeat.data() + 1);
    socket.write(heartbeat);
    QByteArray reply;
    // The answer is seven bytes of header and seven of time. TCP may deliver them in pieces, so
    // the reads are added up until 14 bytes are there or nothing comes for 5 s.
    while (reply.size() < 7 + 7 && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    if (reply.size() < 14 || quint8(reply.at(0)) != 120)
        return QDateTime();
    // The time starts after the header: two bytes of year, high byte first, then one each for
    // month, day, hour, minute and second. The bytes 7, 234, 12, 15, 10, 0, 0 read as 2026-12-15
    // 10:00:00, since 7 * 256 + 234 is 2026.
    const char *b = reply.constData() + 7;
    return QDateTime(QDate(qFromBigEndian<qint16>(b), b[2], b[3]), QTime(b[4], b[5], b[6]));
}

// The trade server's last settlement day, as its login answer names it: the trading day before its own.
QString tradeLastSettlementDay(quint16 port)
{
    QString day;
    bool answered = false;
    auto *connector = new MRVTradeCommandConnector;
    // Request and reply are of the same class: this object carries the account to the server, and
    // the callback reads the settlement day from another one that comes back.
    auto *login = new MRVTradeLoginMessage(0, QStringLiteral("80001001"), QStringLiteral("cloud-1001"),
                                           QStringLiteral("9999"), 0, QString(), false, QString(), QString(),
                                           QString(), {}, {});
    if (!connector->connectStart(QStringLiteral("127.0.0.1"), port, login, [&](MRVMessageBase *reply) {
            if (auto *answer = qobject_cast<MRVTradeLoginMessage *>(reply))
                day = answer->getLoginData().lastSettlementDate;
            answered = true;
        }))
        return QString();
    // The day stays empty when no login answer came in time, which no expected date equals.
    waitForAnswer(answered);
    return day;
}

// The user centre's trading day.
QString userCentreTradingDay(quint16 port)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/futurerurezar/serverstatus/getTradingStatus").arg(port))));
    // A network reply finishes from the event loop, so a spy made right after get() cannot miss
    // the signal. wait() runs that loop, for 10 s at most.
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(10000))
        return QString();
    // Each step gives an empty value when its part is missing, so a broken answer or one without
    // "data" ends as an empty string instead of an error.
    const QJsonObject data = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toObject();
    reply->deleteLater();
    return data.value(QStringLiteral("tradingDay")).toString();
}

} // namespace

// Each test starts its own korvel-sim and ends it again, so none relies on the state another one
// left. Qt Test runs the private slots in the order of their declaration and takes the rows for a
// test from the slot of the same name with _data.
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
    void controlChangesFaultsReturnOrderAndClockAtThePeers();
    void runLaunchIsChangedFromAnotherWindow();
};

// The order of a fill's returns: a switch of korvel-sim, and a control message while it runs.
void TestKorvelSim::counterReturnOrderSwitch()
{
    // A value the switch does not know must end the program with code 1 and an error naming the
    // switch, instead of running with a default order.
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
    // Output arrives in pieces, so each try adds to what was read before. Looking at the newest
    // piece alone could miss a word split over two reads.
    QTRY_VERIFY_WITH_TIMEOUT((printed += process.readAllStandardOutput()).contains("demo-password "), 20000);
    // The prefix "counter-control " is 16 characters long with its space, so mid(16) leaves just
    // the port number.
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
    // This one is written without exchange(), which would wait 5 s for an answer that must not
    // come.
    const std::string frame = counterwire::encode(order);
    control.write(frame.data(), qint64(frame.size()));
    order.requestId = 3;
    order.setInt("Order", int(sim::CounterFront::ReturnOrder::OrderFirst));
    QVERIFY(exchange(control, order, answer));
    // An answer to the refused request would have come first and shown id 2. Id 3 proves that it
    // got none and that the channel still works after it.
    QCOMPARE(answer.requestId, 3);
    process.terminate();
    QVERIFY(process.waitForFinished(20000));
}

void TestKorvelSim::endsWithoutLeavingATemporaryFolder_data()
{
    // The column name and type must match the QFETCH in the test, which runs once for each of
    // these rows.
    QTest::addColumn<int>("signal");
    QTest::newRow("TERM (scripts/run)") << int(SIGTERM);
    QTest::newRow("INT") << int(SIGINT);
    QTest::newRow("HUP") << int(SIGHUP);
}

// Ends korvel-sim by each signal in turn and checks that it leaves by itself and clears its
// temporary files.
void TestKorvelSim::endsWithoutLeavingATemporaryFolder()
{
    QFETCH(int, signal);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QDir folder(temporary.path());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child puts its temporary files into a folder made for this run, so whatever is found
    // there is its own and not another program's.
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"), QStringList());
    QVERIFY(process.waitForStarted());
    // The demo user's password is the last line it prints, once every peer runs.
    QByteArray printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += process.readAllStandardOutput()).contains("demo-password "), 20000);
    // The user centre's store lives there while it runs.
    QVERIFY(!folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // QProcess::terminate() sends SIGTERM only, so the signal of the row is sent to the process
    // directly.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
    // A process killed by an unhandled signal counts as a crash exit. A normal exit shows that
    // korvel-sim caught the signal and left through its own shutdown.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Hidden entries are listed too, so a leftover file whose name starts with a dot also fails
    // the test.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Uses two connections at once: `library` plays the trading client, and `control` tells the
// counter front how to treat its next requests.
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
        // Lines already buffered are read without waiting. The wait is only for when no full line
        // is there, and a fruitless one leads back to the time check.
        if (!process.canReadLine() && !process.waitForReadyRead(200))
            continue;
        while (process.canReadLine()) {
            const QStringList parts = QString::fromLatin1(process.readLine()).split(QLatin1Char(' '));
            if (parts.size() == 2)
                ports.insert(parts[0], quint16(parts[1].trimmed().toUInt()));
        }
    }
    // On failure the names that were printed are shown, so the missing one can be told from the
    // message.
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
    // The acknowledgement must be in before the client sends its request. The two go over separate
    // connections, so otherwise the authentication could arrive ahead of the fault meant for it.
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
    // The login succeeds although the authentication was just answered with an error: the fault
    // touches only the message type it was set for.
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
    // Two answers are expected with Pieces set to 1: one piece of the statement, not marked as
    // last, then the error that closes the query and carries no content.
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
    // The socket notices the closed connection only while events run, so the state is polled
    // instead of read once.
    QTRY_COMPARE(library.state(), QAbstractSocket::UnconnectedState);

    process.terminate();
    QVERIFY(process.waitForFinished(20000));
}

// Fixed ports are needed here, because a run that picks its own would never meet the ones used
// before.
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
    // Only the user centre's port clashes; the login menu gets a free one. startSim() is also
    // false after a timeout, so the checks below make sure that the second run ended by itself
    // with code 1.
    QVERIFY(!startSim(second, {"--usercentre-port", QString::number(ports[3]), "--loginmenu-port",
                               QString::number(freePorts(1).value(0))},
                      nullptr));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitCode(), 1);

    // Clients on every port when the run ends leave its side of each connection waiting.
    QList<std::shared_ptr<QTcpSocket>> clients;
    // The side that closes a TCP connection first keeps it in a waiting state for a while, and
    // that can block a new listener on the port. A client on each port brings this about for all
    // five.
    for (quint16 port : ports) {
        auto client = std::make_shared<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client->waitForConnected(5000));
        clients << client;
    }
    QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 20000);
    // Every client must see its connection closed by the ending run, so the closing side is
    // korvel-sim and not the test.
    for (const auto &client : clients)
        QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    clients.clear();

    // Started again at once on the same ports, it starts.
    QProcess again;
    QMap<QString, quint16> printed;
    QVERIFY(startSim(again, fixed, &printed));
    // Starting is not enough: the printed ports must be the requested ones, not others chosen in
    // their place.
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
    // With a proxy the plain name "counter" stands for the proxy's port, and "counter-direct" for
    // the counter front behind it. Clients that use the plain name go through the proxy without
    // knowing.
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
    // The line on standard input is not acknowledged, so the moment it takes effect is unknown.
    // Each turn opens a new connection, since healing is promised for the next connection and not
    // for one already accepted.
    while (!answered && clock.elapsed() < 20000) {
        QTcpSocket proxied;
        proxied.connectToHost(QHostAddress::LocalHost, ports.value(QStringLiteral("counter")));
        if (!proxied.waitForConnected(5000))
            continue;
        const std::string frame = counterwire::encode(hello);
        proxied.write(frame.data(), qint64(frame.size()));
        // Any byte within a second counts as an answer; the content was already checked on the
        // direct connection.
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
    // A peer named without a fault gets a proxy that passes everything on, so the login works from
    // the start.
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
    // The long connection's port equals the port of the login, so both run through the proxy. The
    // direct port here would let the pushes bypass it.
    QCOMPARE(longPort, ports.value(QStringLiteral("quote")));
    ::kill(pid_t(process.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
}

// The control port changes a running korvel-sim, each change seen where the terminal meets it.
void TestKorvelSim::controlChangesFaultsReturnOrderAndClockAtThePeers()
{
    QProcess process;
    QMap<QString, quint16> ports;
    QVERIFY(startSim(process, {"--fault-proxy", "trade", "--market-clock", "2026-12-15T10:00:00", "--push-interval", "50"},
                     &ports));
    const quint16 port = ports.value(QStringLiteral("control"));
    QVERIFY(port != 0);

    // What it cannot do is refused, and nothing changes.
    const QList<QStringList> refused{{"counter", "heal"}, {"trade", "slow"}, {"counter-returns", "sideways"},
                                     {"clock", "yesterday"}, {"clock", "rate", "-1"}, {"sideways"}};
    for (const QStringList &command : refused) {
        QByteArray said;
        QCOMPARE(control(port, command, &said), 1);
        QVERIFY2(said.startsWith("error: "), said.constData());
    }

    // A proxy's faults: refused while set, served once healed.
    QByteArray said;
    // control() returns once the client has ended, so the fault is confirmed before the port is
    // tried.
    QCOMPARE(control(port, {"trade", "refuse"}, &said), 0);
    QCOMPARE(said.trimmed(), QByteArray("ok trade refuse"));
    QVERIFY(refusesConnections(ports.value(QStringLiteral("trade"))));
    QCOMPARE(control(port, {"trade", "heal"}), 0);
    QVERIFY(!refusesConnections(ports.value(QStringLiteral("trade"))));

    // The counter front's order of a fill's returns.
    const quint16 counter = ports.value(QStringLiteral("counter"));
    int orderRef = 0;
    // Both orders are set in turn, so a counter front that ignored the command would fail one of
    // them. The order reference goes up to keep the two orders apart.
    for (const QString &order : {QStringLiteral("trades-first"), QStringLiteral("order-first")}) {
        QCOMPARE(control(port, {"counter-returns", order}), 0);
        const QList<quint16> returns = fillReturns(counter, ++orderRef);
        QVERIFY2(returns.contains(counterwire::RtnTrade), qPrintable(order));
        // For the types order, trade, order the trade is at 1 and the last order return at 2, so
        // the trade came first. For order, order, trade it is 2 against 1. The last order return
        // is taken because earlier ones may precede the fill.
        const bool tradeFirst = returns.indexOf(counterwire::RtnTrade) < returns.lastIndexOf(counterwire::RtnOrder);
        QCOMPARE(tradeFirst, order == QLatin1String("trades-first"));
    }

    // The clock: before the jump every peer is in Tuesday's day session ...
    const quint16 quote = ports.value(QStringLiteral("quote"));
    const quint16 trade = ports.value(QStringLiteral("trade"));
    const quint16 userCentre = ports.value(QStringLiteral("usercentre"));
    // Only the date is compared, because the clock has been running since the start.
    QCOMPARE(quoteServerTime(quote).date(), QDate(2026, 12, 15));
    // The trade server names the day before its own trading day: Monday the 14th while its day is
    // Tuesday the 15th.
    QCOMPARE(tradeLastSettlementDay(trade), QStringLiteral("20261214"));
    QCOMPARE(counterTradingDay(counter), QStringLiteral("20261215"));
    QCOMPARE(userCentreTradingDay(userCentre), QStringLiteral("20261215"));
    // ... it jumps to Friday just before the night session and runs a minute a second: within a few
    // seconds every peer is in Monday's trading day (at real time that would take two minutes).
    QCOMPARE(control(port, {"clock", "2026-12-18T19:58:00"}, &said), 0);
    // The match stops after "19:5", so a few seconds that pass before the reply do not matter.
    QVERIFY2(said.startsWith("ok clock 2026-12-18T19:5"), said.constData());
    QCOMPARE(control(port, {"clock", "rate", "60"}, &said), 0);
    QVERIFY2(said.contains(" rate 60 "), said.constData());
    // This wait comes first because the trading day changes at 20:00. Each try logs in anew and
    // asks for the time again, and once the hour has passed the other peers get 10 s each to
    // follow.
    QTRY_VERIFY_WITH_TIMEOUT(quoteServerTime(quote) >= QDateTime(QDate(2026, 12, 18), QTime(20, 0)), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(userCentreTradingDay(userCentre), QStringLiteral("20261221"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(counterTradingDay(counter), QStringLiteral("20261221"), 10000);
    // With Monday the 21st as its own day, the trade server names Friday the 18th: the weekend is
    // skipped.
    QTRY_COMPARE_WITH_TIMEOUT(tradeLastSettlementDay(trade), QStringLiteral("20261218"), 10000);
    // Without an argument the command changes nothing and only reports the clock with its trading
    // day.
    QCOMPARE(control(port, {"clock"}, &said), 0);
    QVERIFY2(said.contains(" trading day 20261221"), said.constData());

    ::kill(pid_t(process.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 20000);
}

// scripts/run starts korvel-sim as a background job of a script, without a terminal on its standard
// input: the documented scripts/sim-control reaches it all the same.
void TestKorvelSim::runLaunchIsChangedFromAnotherWindow()
{
    QTemporaryDir runDir;
    QVERIFY(runDir.isValid());
    const QString scripts = QStringLiteral(KORVEL_SOURCE_DIR "/scripts");
    QProcess launch;
    launch.setProgram(QStringLiteral("bash"));
    // After -c and the script, bash takes "run" as $0, the scripts folder as $1, the run folder as
    // $2 and the program as $3. The trap ends korvel-sim and exits with 0, and `wait` keeps the
    // shell alive while letting the trap run at once.
    launch.setArguments({QStringLiteral("-c"),
                         QStringLiteral("source \"$1/lib/demo.sh\"; sim_pid=; trap '[ -z \"$sim_pid\" ] || kill \"$sim_pid\"; exit 0' TERM; "
                                        "korvel_start_sim \"$2\" \"$3\" || exit 1; echo started; wait \"$sim_pid\""),
                         QStringLiteral("run"), scripts, runDir.path(), simProgram()});
    launch.start();
    QVERIFY(launch.waitForStarted());
    // The script ends korvel-sim when it is ended, also after a failed check here.
    const auto stop = qScopeGuard([&launch] {
        if (launch.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(launch.processId()), SIGTERM);
        launch.waitForFinished(20000);
    });
    QByteArray printed;
    // The wait also ends when the script gives up, so a failed start shows at once and not after
    // 40 s. The state check below tells the two apart.
    QTRY_VERIFY_WITH_TIMEOUT((printed += launch.readAllStandardOutput()).contains("started")
                                 || launch.state() == QProcess::NotRunning,
                             40000);
    QCOMPARE(launch.state(), QProcess::Running);

    QMap<QString, quint16> ports;
    // The script reports "started" only after korvel_start_sim has succeeded, so the list is read
    // after that and not before.
    QFile list(runDir.filePath(QStringLiteral("ports.txt")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            ports.insert(QString::fromLatin1(parts[0]), quint16(parts[1].toUInt()));
    }
    // A proxy stands in front of every peer, so each can be given faults.
    for (const char *peer : {"quote", "trade", "usercentre", "counter"})
        QVERIFY2(ports.contains(QLatin1String(peer) + QStringLiteral("-direct")), peer);

    // sim-control is a separate program, so it learns of this run through its environment: the
    // folder with the port list and the korvel-sim to use as client.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVEL_RUN_DIR"), runDir.path());
    environment.insert(QStringLiteral("KORVEL_SIM"), simProgram());
    const QString simControl = scripts + QStringLiteral("/sim-control");
    QByteArray said;
    QCOMPARE(run(simControl, {"counter", "refuse"}, &said, environment), 0);
    QVERIFY(refusesConnections(ports.value(QStringLiteral("counter"))));
    QCOMPARE(run(simControl, {"counter", "heal"}, &said, environment), 0);
    QVERIFY(!refusesConnections(ports.value(QStringLiteral("counter"))));
    // The exit code of the client comes through the script: 0 for done, 1 for a refused command,
    // here an unknown fault.
    QCOMPARE(run(simControl, {"counter", "slow"}, &said, environment), 1);

    ::kill(pid_t(launch.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(launch.state(), QProcess::NotRunning, 20000);
    // The 0 comes from the trap's own exit. A shell ended by the signal itself would not have left
    // normally.
    QCOMPARE(launch.exitCode(), 0);
    // Without a running demo it says so.
    QVERIFY(QFile::remove(list.fileName()));
    // Code 2 is kept apart from the 1 of a refused command, so a caller can tell "no demo" from
    // "wrong command".
    QCOMPARE(run(simControl, {"counter", "heal"}, &said, environment), 2);
}

// The tests need the event loop and the application's folder but no window, so a core application
// is enough and no display is required.
QTEST_GUILESS_MAIN(TestKorvelSim)
#include "tst_korvelsim.moc"
