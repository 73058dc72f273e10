// korvel-sim as scripts/run starts it: one "name port" line per peer, the counter front among them.
#include "sim/counterfront.h"
#include "sim/counterwire.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Sends one message and waits for one answer.
bool exchange(QTcpSocket &socket, const counterwire::Message &request, counterwire::Message &answer)
{
    const std::string frame = counterwire::encode(request);
    socket.write(frame.data(), qint64(frame.size()));
    counterwire::Decoder decoder;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        if (!socket.waitForReadyRead(100))
            continue;
        const QByteArray bytes = socket.readAll();
        decoder.append(bytes.constData(), std::size_t(bytes.size()));
        if (decoder.next(answer) == counterwire::Decoder::Decoded)
            return true;
    }
    return false;
}

} // namespace

class TestKorvelSim : public QObject
{
    Q_OBJECT
private slots:
    void printsTheCounterFrontBesideTheOthers();
};

void TestKorvelSim::printsTheCounterFrontBesideTheOthers()
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvel-sim"), QStringList());
    QVERIFY(process.waitForStarted());
    QMap<QString, quint16> ports;
    QElapsedTimer clock;
    clock.start();
    while (ports.size() < 4 && clock.elapsed() < 20000) {
        if (!process.canReadLine() && !process.waitForReadyRead(200))
            continue;
        while (process.canReadLine()) {
            const QStringList parts = QString::fromLatin1(process.readLine()).split(QLatin1Char(' '));
            if (parts.size() == 2)
                ports.insert(parts[0], quint16(parts[1].trimmed().toUInt()));
        }
    }
    // The user centre's lines may follow in the same read.
    for (const char *name : {"counter", "counter-control", "quote", "trade"})
        QVERIFY2(ports.value(QLatin1String(name)) != 0, name);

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

    // ... and drops the library's session.
    counterwire::Message disconnect;
    disconnect.type = sim::CounterFront::ControlDisconnectAll;
    QVERIFY(exchange(control, disconnect, answer));
    QCOMPARE(answer.type, quint16(sim::CounterFront::ControlAck));
    QTRY_COMPARE(library.state(), QAbstractSocket::UnconnectedState);

    process.kill();
    process.waitForFinished();
}

QTEST_GUILESS_MAIN(TestKorvelSim)
#include "tst_korvelsim.moc"
