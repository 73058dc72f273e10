// The update program: unpacking and installing a large package against a plain libzip loop, the
// download's peak memory in the program itself, the GUI thread's longest block while the file work
// runs, and the CPU share of the install sequence's waits.
#include "guiapplication.h"
#include "platform/programversion.h"
#include "sim/updatepackage.h"
#include "sim/updateserver.h"
#include "ui_updater.h"
#include "updater/packageinstaller.h"
#include "updater/packageunpacker.h"
#include "updater/updatelimits.h"
#include "updater/updater.h"
#include "updater/updatermessagebox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

void ensureApplication()
{
    benchApplication();
}

constexpr int packageEntries = 2000;
constexpr int entryBytes = 150 * 1000; // 300 MB in all

// Text-like data: compresses as program files do, not to nothing.
QByteArray entryData(int index)
{
    QByteArray out(entryBytes, Qt::Uninitialized);
    quint32 x = quint32(index) * 2654435761u + 7;
    for (int i = 0; i < entryBytes; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char('a' + (x >> 16) % 26);
    }
    return out;
}

// A program file carrying the version the simulated server signs its packages for: the update is
// then done only when the installed version changed to it.
QByteArray signedProgram()
{
    return QByteArray(ProgramVersion::markerPrefix) + "1.1.1.80" + ProgramVersion::markerEnd;
}

// The 2000-entry package (stored, deflate and bzip2 in turn, ten folders) and the program,
// written once.
const QString &bigPackage()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        QList<sim::UpdatePackageEntry> entries;
        const sim::UpdatePackageEntry::Method methods[] = {
            sim::UpdatePackageEntry::Stored, sim::UpdatePackageEntry::Deflate, sim::UpdatePackageEntry::Bzip2};
        for (int i = 0; i < packageEntries; ++i) {
            entries << sim::UpdatePackageEntry::file(
                QByteArray("lib") + QByteArray::number(i % 10) + "/file" + QByteArray::number(i) + ".dat",
                entryData(i), methods[i % 3]);
        }
        entries << sim::UpdatePackageEntry::file("Korvel", signedProgram());
        path = dir.filePath("update.zip");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(sim::buildUpdatePackage(entries));
    }
    return path;
}

void useLimits(double waitScale)
{
    UpdateLimits limits;
    limits.waitScale = waitScale;
    UpdateLimits::setCurrent(limits);
}

// The listing goes to standard output, where the benchmark's report goes too: silenced meanwhile.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The baseline: one open archive, every entry read with libzip and written to its file.
void BM_Libzip_PlainExtract2000(benchmark::State &state)
{
    const QString package = bigPackage();
    for (auto _ : state) {
        QTemporaryDir out;
        zip_t *za = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, nullptr);
        std::unique_ptr<char[]> buffer(new char[64 * 1024]);
        const zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const QString target = out.filePath(QString::fromUtf8(zip_get_name(za, quint64(i), 0)));
            QDir().mkpath(QFileInfo(target).absolutePath());
            zip_file_t *zf = zip_fopen_index(za, quint64(i), 0);
            FILE *f = std::fopen(QFile::encodeName(target).constData(), "wb");
            zip_int64_t n = 0;
            while ((n = zip_fread(zf, buffer.get(), 64 * 1024)) > 0)
                std::fwrite(buffer.get(), 1, size_t(n), f);
            std::fclose(f);
            zip_fclose(zf);
        }
        zip_discard(za);
    }
    state.counters["MB"] = 300;
}
BENCHMARK(BM_Libzip_PlainExtract2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program's path: listing, checks, unpacking with CRC and size checks, then the journalled
// installation into an application folder that holds half the files already.
void BM_Updater_UnpackInstall2000(benchmark::State &state)
{
    useLimits(0);
    const QString package = bigPackage();
    QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir app;
        for (int i = 0; i < packageEntries; i += 2) {
            const QString old = app.filePath(QStringLiteral("lib%1/file%2.dat").arg(i % 10).arg(i));
            QDir().mkpath(QFileInfo(old).absolutePath());
            QFile f(old);
            f.open(QIODevice::WriteOnly);
            f.write("old");
        }
        const QString work = app.filePath(".update-bench");
        QDir().mkpath(work);
        state.ResumeTiming();
        QString error;
        bool ok = PackageUnpacker::unzipPackage(package, work + "/temp", &error);
        PackageInstaller installer(app.path(), nullptr);
        ok = ok && installer.install(work + "/temp", work + "/backup", work, &error);
        QDir(work).removeRecursively();
        if (!ok)
            state.SkipWithError(qPrintable(error));
    }
    state.counters["MB"] = 300;
}
BENCHMARK(BM_Updater_UnpackInstall2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window installing the big package at wait scale 0; a zero timer ticks once per loop turn,
// so its longest gap is the longest time the GUI thread was away from its loop.
void BM_Updater_WindowGuiBlock(benchmark::State &state)
{
    ensureApplication();
    useLimits(0);
    sim::UpdateServer server(sim::UpdateServer::Http);
    server.start();
    {
        QFile f(bigPackage());
        f.open(QIODevice::ReadOnly);
        server.setPackage("update.zip", f.readAll());
    }
    UpdaterMessageBox::setPresenter([](const QString &, const QString &) {});
    QuietStdout quiet;
    qint64 longest = 0;
    double longestCpu = 0;   // the GUI thread's own CPU inside that gap
    QString longestStep;
    for (auto _ : state) {
        QTemporaryDir app;
        Updater window;
        window.setUrl(server.url("/update.zip"));
        window.setAnnouncedVersion(QStringLiteral("1.1.1.80"));
        window.setApplicationDir(app.path());
        window.show();
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double lastCpu = threadCpuSeconds();
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuSeconds();
            if (now - last > longest) {
                longest = now - last;
                longestCpu = cpu - lastCpu;
                longestStep = window.form()->lblCurrentProcess->text();
            }
            last = now;
            lastCpu = cpu;
            if (window.hasFailed() || window.form()->btnUpdateFinished->isEnabled())
                loop.quit();
        });
        tick.start();
        window.startDownload();
        loop.exec();
        if (window.hasFailed())
            state.SkipWithError("the update failed");
    }
    state.counters["longestBlockMs"] = double(longest) / 1e6;
    state.counters["blockCpuMs"] = longestCpu * 1e3;
    state.SetLabel(("longest during " + longestStep).toStdString());
}
BENCHMARK(BM_Updater_WindowGuiBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

// The install sequence of a small package at the real waits (10 s): process CPU over wall time.
void BM_Updater_WaitsCpuShare(benchmark::State &state)
{
    ensureApplication();
    useLimits(1);
    sim::UpdateServer server(sim::UpdateServer::Http);
    server.start();
    server.setPackage("small.zip", sim::buildUpdatePackage({sim::UpdatePackageEntry::file("Korvel", signedProgram())}));
    UpdaterMessageBox::setPresenter([](const QString &, const QString &) {});
    QuietStdout quiet;
    double share = 0;
    for (auto _ : state) {
        QTemporaryDir app;
        Updater window;
        window.setUrl(server.url("/small.zip"));
        window.setAnnouncedVersion(QStringLiteral("1.1.1.80"));
        window.setApplicationDir(app.path());
        window.show();
        QEventLoop loop;
        QTimer poll; // 200 ms: a poll that costs nothing beside the waits
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (window.hasFailed() || window.form()->btnUpdateFinished->isEnabled())
                loop.quit();
        });
        poll.start(200);
        // Measured from the download's end, where the waits begin, to the finish button: the
        // window names that moment in a debug line.
        QElapsedTimer wall;
        wall.start();
        double cpu = cpuSeconds();
        static std::function<void()> onFinished;
        onFinished = [&] {
            wall.start();
            cpu = cpuSeconds();
        };
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.startsWith(QLatin1String("download finished:")))
                onFinished();
            Q_UNUSED(type);
            Q_UNUSED(context);
        });
        window.startDownload();
        loop.exec();
        qInstallMessageHandler(previous);
        share = (cpuSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
    }
    useLimits(0);
    state.counters["cpuPercent"] = share * 100;
}
BENCHMARK(BM_Updater_WaitsCpuShare)->Unit(benchmark::kMillisecond)->Iterations(1);

long peakKbOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Runs the program from a copy in a fresh folder until it shows its end (or its failure), then
// reads its peak resident size.
long programPeakKb(const QString &address)
{
    QTemporaryDir app;
    QFile::copy(QCoreApplication::applicationDirPath() + "/Updater", app.filePath("Updater"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(app.filePath("Updater"), {address, QStringLiteral("1.1.1.80")});
    program.waitForStarted();
    QByteArray errors;
    QElapsedTimer limit;
    limit.start();
    while (program.state() == QProcess::Running && limit.elapsed() < 300000) {
        program.waitForReadyRead(100);
        errors += program.readAllStandardError();
        if (errors.contains("update failed") || errors.contains("请重新启动"))
            break;
    }
    const long peak = peakKbOf(program.processId());
    program.kill();
    program.waitForFinished();
    return peak;
}

// A 300 MB download into the program, against the same program idle after a refused address.
void BM_Updater_DownloadPeakMemory(benchmark::State &state)
{
    ensureApplication();
    sim::UpdateServer server(sim::UpdateServer::Http);
    server.start();
    // Not a package: the download is whole and counts, then the unpacking refuses it at once.
    server.setPackage("big.bin", QByteArray(300 * 1000 * 1000, 'k'));
    long idle = 0;
    long downloading = 0;
    for (auto _ : state) {
        idle = programPeakKb(QStringLiteral("ftp://127.0.0.1/refused"));
        downloading = programPeakKb(server.url("/big.bin"));
    }
    state.counters["idleMB"] = idle / 1024.0;
    state.counters["downloadMB"] = downloading / 1024.0;
    state.counters["extraMB"] = (downloading - idle) / 1024.0;
}
BENCHMARK(BM_Updater_DownloadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
