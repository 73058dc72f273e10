#include "platform/settingsstore.h"
#include "support/testworkspace.h"
#include "util/mrvfileversion.h"
#include "util/mrvstartupvalues.h"

#include <QCoreApplication>
#include <QtTest>

class TestStartupValues : public QObject
{
    Q_OBJECT
private slots:
    // Has to stay ahead of the slot that loads other values into the globals.
    void builtInValues();
    void quoteServerComesFromTheSettings();
    void fileVersion();
};

void TestStartupValues::builtInValues()
{
    QCOMPARE(quoteServerHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(quoteServerPort, 20000);
    QCOMPARE(timeCondOrderDefaultTime, QStringLiteral("09:00:00"));
}

void TestStartupValues::quoteServerComesFromTheSettings()
{
    TestWorkspace workspace;
    loadStartupValues();
    QCOMPARE(quoteServerHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(quoteServerPort, 20000);
    SettingsStore::setValue(QLatin1String(StartupKeys::quoteServerHost), QStringLiteral("10.1.2.3"));
    SettingsStore::setValue(QLatin1String(StartupKeys::quoteServerPort), 21000);
    loadStartupValues();
    QCOMPARE(quoteServerHost, QStringLiteral("10.1.2.3"));
    QCOMPARE(quoteServerPort, 21000);
}

void TestStartupValues::fileVersion()
{
    const QString version = getFileVersion(QCoreApplication::applicationFilePath());
    QCOMPARE(version, QStringLiteral(KORVEL_VERSION ".0"));
    TestWorkspace workspace;
    QFile plain(workspace.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // Closed without a write, the file exists with no content; it and the missing path must both
    // give an empty string.
    plain.close();
    QCOMPARE(getFileVersion(plain.fileName()), QString());
    QCOMPARE(getFileVersion(workspace.filePath(QStringLiteral("missing.exe"))), QString());
}

QTEST_GUILESS_MAIN(TestStartupValues)
#include "tst_mrvstartupvalues.moc"
