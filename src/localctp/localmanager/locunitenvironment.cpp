/*
 * Supplies the real surroundings of a process unit: a template puts the four concrete adapters
 * behind one handle interface, and standard() fills in the factory that picks among them, the
 * clock and the sleep, leaving the timing bounds at their defaults.
 */
#include "localctp/localmanager/locunitenvironment.h"

#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/locctpfields.h"
#include "localctp/jieyisi/locjieyisictpobject.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "localctp/ronghang/locronghangctpobject.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// Holds the adapter by its concrete type, so neither the forwarded calls nor the delete relies on
// LOCCTPObjectBase.
template <class Adapter>
class AdapterHandle : public LOCCTPAdapterHandle
{
public:
    explicit AdapterHandle(LOCTraderCallbackBase *owner)
        : m_adapter(new Adapter(owner))
    {
    }
    ~AdapterHandle() override { delete m_adapter; }
    // Only lends the adapter: the pointer dies with the handle.
    LOCCTPObjectBase *object() override { return m_adapter; }
    bool waitLogin(int msecs) override { return m_adapter->waitLogin(msecs); }
    quint64 heardCount() const override { return m_adapter->heardCount(); }
    void setAnswerSliceMs(int msecs) override { m_adapter->setAnswerSliceMs(msecs); }

private:
    Adapter *m_adapter;
};

} // namespace

LOCUnitEnvironment LOCUnitEnvironment::standard()
{
    LOCUnitEnvironment env;
    env.createAdapter = [](int variant, LOCTraderCallbackBase *owner) -> std::unique_ptr<LOCCTPAdapterHandle> {
        switch (locctp::CounterVariant(variant)) {
        case locctp::CounterVariant::Halvard:
            return std::make_unique<AdapterHandle<LOCZovarCTPObject>>(owner);
        case locctp::CounterVariant::QuanShang:
            return std::make_unique<AdapterHandle<LOCQuanShangCTPObject>>(owner);
        case locctp::CounterVariant::RongHang:
            return std::make_unique<AdapterHandle<LOCRongHangCTPObject>>(owner);
        case locctp::CounterVariant::JieYiSi:
            return std::make_unique<AdapterHandle<LOCJieYiSiCTPObject>>(owner);
        // Any other number yields an empty handle, which the caller must test before use.
        default:
            return nullptr;
        }
    };
    // Monotonic, so a wall-clock step never stalls the pacing; the offset keeps it above 0.
    env.nowMs = [] {
        // Started once, by the first call, and shared by all units, so their times compare.
        static const QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.elapsed() + 1;
    };
    // A negative msecs must not get here: the unsigned cast would make it an enormous sleep.
    env.sleepMs = [](int msecs) { QThread::msleep(ulong(msecs)); };
    return env;
}
