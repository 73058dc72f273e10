/*
 * Turns the crash reports left in the working folder into message boxes at start-up. Installation
 * hands the program version to the signal handler first, then scans the folder. Each report name
 * sorting after the one remembered in the settings is opened, its head parsed line by line and
 * formatted as box text. The newest name shown is stored once the loop is over, so a run that ends
 * while a box is open shows those reports again.
 */
#include "form/shell/mrvcrashreport.h"

#include "custom/mrvmessagebox.h"
#include "platform/crashhandler.h"
#include "platform/privatefiles.h"
#include "platform/programversion.h"
#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace {

const QString lastShownKey = QStringLiteral("crashReport/lastShown");

// The value of "name: value" in the report's head.
QString headValue(const QList<QByteArray> &lines, const char *name)
{
    // The colon and space belong to the match, so a name that merely begins another one does not
    // match it.
    const QByteArray prefix = QByteArray(name) + ": ";
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            return QString::fromLatin1(line.mid(prefix.size()).trimmed());
        // The head ends here; a later line that looks like a field is not taken for one.
        if (line == "frames:")
            break;
    }
    return QString();
}

} // namespace

void MRVCrashReport::install()
{
    // Static, so the pointer handed to the handler stays valid for the rest of the run.
    static const QByteArray version = ProgramVersion::text().toLatin1();
    CrashHandler::install(version.constData());
    showNewReports(QDir::currentPath());
}

QString MRVCrashReport::boxText(const QByteArray &report)
{
    const QList<QByteArray> lines = report.split('\n');
    const quint32 signal = headValue(lines, "signal").toUInt();
    // Read as signed, then reinterpreted, since codes can be negative: -6 becomes 4294967290 and
    // prints as fffffffa.
    const quint32 code = quint32(headValue(lines, "code").toInt());
    QString address = headValue(lines, "address");
    bool ok = false;
    // Base 16 accepts a 0x prefix, and formatting again drops it: 0x7F10 prints as 7f10. A missing
    // or unreadable address prints as 0.
    const quint64 addressValue = address.toULongLong(&ok, 16);
    address = QString::number(ok ? addressValue : 0, 16);
    QString text = QStringLiteral("ErrorCode%1  ErrorAddr：%2  ErrorFlag:%3 ErrorPara:%4")
                       .arg(QString::number(signal, 16), address, QString::number(code, 16), QStringLiteral("0"));
    // The numbers above are the Windows box's; the signal's name and, for one another process
    // sent, its sender say what happened.
    text += QStringLiteral("\nSignal:") + signalName(int(signal));
    const QString sender = headValue(lines, "sender");
    if (!sender.isEmpty())
        text += QStringLiteral("  Sender:") + sender;
    return text;
}

QString MRVCrashReport::signalName(int signal)
{
    static const struct
    {
        int number;
        const char *name;
    } names[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},
                 {SIGABRT, "SIGABRT"}, {SIGTERM, "SIGTERM"}, {SIGKILL, "SIGKILL"}, {SIGINT, "SIGINT"},
                 {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"}};
    for (const auto &n : names) {
        if (n.number == signal)
            return QString::fromLatin1(n.name);
    }
    return QStringLiteral("signal %1").arg(signal);
}

int MRVCrashReport::showNewReports(const QString &folder)
{
    // The names sort by their time: everything after the last one shown is new.
    const QString lastShown = SettingsStore::value(lastShownKey).toString();
    const QStringList names = QDir(folder).entryList({QStringLiteral("Dump_*.dmp")}, QDir::Files, QDir::Name);
    int shown = 0;
    QString newest = lastShown;
    for (const QString &name : names) {
        // An earlier version wrote its reports readable by all.
        PrivateFiles::makePrivate(QDir(folder).filePath(name));
        // Tested after the permissions are set, so reports already shown are covered too. With
        // nothing stored yet, lastShown is empty and every name is new.
        if (name <= lastShown)
            continue;
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = file.read(4096);
        MRVMessageBox::warning(QStringLiteral("Dump"), boxText(head));
        newest = name;
        ++shown;
    }
    if (newest != lastShown)
        SettingsStore::setValue(lastShownKey, newest);
    return shown;
}
