// A simulated counter library on its own, as a closed library is used: its callback guarantees and
// the wire it speaks.
#include "localctp/ctpvarianttypes.h"
#include "localctp/halvard/halvardtraderapi.h"
#include "platform/dynamiclibrary.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"

#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct Halvard
{
    KORVEL_CTP_VARIANT_TYPES(ctpapi::halvard, DEZ)
};

// Counts callbacks; can release the interface from inside one, or hold a callback until told.
class Spi final : public Halvard::Spi
{
public:
    void OnFrontConnected() override
    {
        ++connects;
        if (releaseInside) {
            api->Release();
            released = true;
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !hold; });
        inside = false;
    }
    void OnFrontDisconnected(int) override { ++disconnects; }

    Halvard::Api *api = nullptr;
    bool releaseInside = false;
    std::atomic<bool> released{false};
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    std::atomic<bool> inside{false};
};

Halvard::Api *createApi()
{
    DynamicLibrary library;
    if (!library.load(QStringLiteral("localctplib/halvard/thosttraderapi_se")))
        return nullptr;
    const auto create = reinterpret_cast<Halvard::CreateFunction>(library.resolve(Halvard::createSymbol));
    return create ? create("") : nullptr;
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

void registerFront(Halvard::Api *api, quint16 port)
{
    QByteArray address = QStringLiteral("tcp://127.0.0.1:%1").arg(port).toLatin1();
    api->RegisterFront(address.data());
}

} // namespace

class TestCounterLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("KORVEL_COUNTER_RECONNECT_MS", "20"); }
    void releaseFromTheCallbackThread();
    void unregisterWaitsForARunningCallback();
    void wireFrames_data();
    void wireFrames();
    void libraryLoadedOnceFoundThenKept();
};

void TestCounterLibrary::releaseFromTheCallbackThread()
{
    sim::CounterFront front;
    QVERIFY(front.listen(0));
    {
        // An interface released from this thread leaves its thread parked for the next one.
        Spi first;
        first.api = createApi();
        QVERIFY(first.api);
        first.api->RegisterSpi(&first);
        registerFront(first.api, front.port());
        first.api->Init();
        QTRY_COMPARE(first.connects.load(), 1);
        first.api->Release();
        QTRY_COMPARE(front.sessionCount(), 0);
    }
    const int threadsBefore = threadCount();
    // Three rounds: the first interface's thread may still be on its way to the park when the next
    // round starts, which then wakes a second thread; a thread left behind per round would add three.
    for (int round = 0; round < 3; ++round) {
        Spi spi;
        spi.releaseInside = true;
        spi.api = createApi();
        QVERIFY(spi.api);
        spi.api->RegisterSpi(&spi);
        registerFront(spi.api, front.port());
        spi.api->Init();
        QTRY_VERIFY(spi.released);
        // The library ends its run and its connection by itself; nothing more is called.
        QTRY_COMPARE(front.sessionCount(), 0);
        QTest::qWait(60);
        QCOMPARE(spi.connects.load(), 1);
        QCOMPARE(spi.disconnects.load(), 0);
    }
    // The parked threads served the rounds and are parked again.
    QTRY_VERIFY(threadCount() <= threadsBefore + 1);
}

void TestCounterLibrary::unregisterWaitsForARunningCallback()
{
    sim::CounterFront front;
    QVERIFY(front.listen(0));
    Spi spi;
    spi.hold = true;
    Halvard::Api *api = createApi();
    QVERIFY(api);
    api->RegisterSpi(&spi);
    registerFront(api, front.port());
    api->Init();
    QTRY_VERIFY(spi.inside); // the front answers on this thread's events
    std::atomic<bool> unregistered{false};
    std::thread owner([&] {
        api->RegisterSpi(nullptr);
        unregistered = true;
    });
    QTest::qWait(50);
    QVERIFY(!unregistered); // the callback is still running
    {
        std::lock_guard<std::mutex> lock(spi.mutex);
        spi.hold = false;
        spi.changed.notify_all();
    }
    owner.join();
    QVERIFY(unregistered);
    // A lost connection and the reconnection no longer reach the callback object.
    front.disconnectAll();
    QTRY_VERIFY(front.sessionCount() == 1);
    api->Release();
    QCOMPARE(spi.connects.load(), 1);
    QCOMPARE(spi.disconnects.load(), 0);
}

void TestCounterLibrary::libraryLoadedOnceFoundThenKept()
{
    const QString base = QStringLiteral("localctplib/halvard/thosttraderapi_se");
    const QString built = DynamicLibrary::libraryPath(base);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    DynamicLibrary::setApplicationFolderForTesting(elsewhere.path());
    const auto cleanup = qScopeGuard([] { DynamicLibrary::setApplicationFolderForTesting(QString()); });
    using NameFunction = const char *(*)();

    // Missing: the loader's reason, and nothing kept.
    DynamicLibrary missing;
    QVERIFY(!missing.load(base));
    QVERIFY(!missing.errorString().isEmpty());
    QVERIFY(!missing.resolve("CounterVariantName"));

    // Put in place, the next load finds it.
    const QString copy = DynamicLibrary::libraryPath(base);
    QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
    QVERIFY(QFile::copy(built, copy));
    DynamicLibrary found;
    QVERIFY2(found.load(base), qPrintable(found.errorString()));
    QVERIFY(found.errorString().isEmpty());
    const auto name = reinterpret_cast<NameFunction>(found.resolve("CounterVariantName"));
    QVERIFY(name);
    QCOMPARE(QString::fromLatin1(name()), QStringLiteral("halvard"));

    // Loaded once, it stays loaded for the process: a later load needs the file no more.
    QVERIFY(QFile::remove(copy));
    DynamicLibrary again;
    QVERIFY(again.load(base));
    QVERIFY(reinterpret_cast<NameFunction>(again.resolve("CounterVariantName")) == name);
}

void TestCounterLibrary::wireFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");

    counterwire::Message message;
    message.type = counterwire::Authenticate;
    message.requestId = -7;
    message.last = false;
    message.set("BrokerID", "9999");
    message.set("ErrorMsg", std::string("\x95\x32\x82\x36\0x", 6)); // any bytes, zeros included
    const std::string frame = counterwire::encode(message);
    const QByteArray whole(frame.data(), int(frame.size()));

    QTest::newRow("whole frame") << whole << int(counterwire::Decoder::Decoded);
    QTest::newRow("cut short") << whole.left(whole.size() - 1) << int(counterwire::Decoder::NeedMore);
    QByteArray otherVersion = whole;
    otherVersion[4] = char(counterwire::wireVersion + 1);
    QTest::newRow("other wire version") << otherVersion << int(counterwire::Decoder::Bad);
    QTest::newRow("length too large") << QByteArray("\x7f\xff\xff\xff", 4) << int(counterwire::Decoder::Bad);
    QByteArray fieldPastEnd = whole;
    fieldPastEnd[fieldPastEnd.size() - 7] = char(0x40); // a value length beyond the frame
    QTest::newRow("field past the frame") << fieldPastEnd << int(counterwire::Decoder::Bad);
}

void TestCounterLibrary::wireFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    counterwire::Decoder decoder;
    decoder.append(bytes.constData(), std::size_t(bytes.size()));
    counterwire::Message decoded;
    QCOMPARE(int(decoder.next(decoded)), result);
    if (result != counterwire::Decoder::Decoded)
        return;
    QCOMPARE(decoded.type, quint16(counterwire::Authenticate));
    QCOMPARE(decoded.requestId, -7);
    QVERIFY(!decoded.last);
    QCOMPARE(decoded.text("BrokerID"), std::string("9999"));
    QCOMPARE(decoded.text("ErrorMsg"), std::string("\x95\x32\x82\x36\0x", 6));
    QVERIFY(!decoded.has("UserID"));
}

QTEST_GUILESS_MAIN(TestCounterLibrary)
#include "tst_counterlibrary.moc"
