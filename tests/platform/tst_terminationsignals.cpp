// A stop request reaches a terminal whose GUI thread is busy: with a grace period the process ends
// by itself, whatever the thread does, with the exit code of the signal that asked.
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char childSwitch[] = "KORVEL_BUSY_CHILD";

// The child installs the handlers as the start-up does, says so, and never returns to its event
// loop again, as a thread stuck in a long load.
[[noreturn]] void busyChild(int argc, char **argv, unsigned grace)
{
    QCoreApplication app(argc, argv);
    TerminationSignals termination;
    if (!termination.install(grace))
        std::_Exit(2);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    volatile unsigned long long spins = 0;
    for (;;)
        spins = spins + 1;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void busyProcessEndsAfterTheGrace_data();
    void busyProcessEndsAfterTheGrace();
};

void TestTerminationSignals::busyProcessEndsAfterTheGrace_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTerminationSignals::busyProcessEndsAfterTheGrace()
{
    QFETCH(int, signalNumber);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childSwitch), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    // The handlers are in place before the signal is sent.
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 60000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));
    ::kill(pid_t(child.processId()), signalNumber);
    // Without its own end the child would spin until the suite's time-out.
    const bool ended = child.waitForFinished(120000);
    if (!ended)
        child.kill();
    QVERIFY(ended);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + signalNumber);
}

int main(int argc, char **argv)
{
    if (!qgetenv(childSwitch).isEmpty())
        busyChild(argc, argv, 1);
    QCoreApplication app(argc, argv);
    TestTerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminationsignals.moc"
