#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

class LOCCTPObjectBase;
class LOCTraderCallbackBase;

// One counter adapter as a process unit holds it: its request side and its login wait. Deleting
// the handle deletes the adapter, which releases the counter library.
class LOCCTPAdapterHandle
{
public:
    virtual ~LOCCTPAdapterHandle() = default;
    virtual LOCCTPObjectBase *object() = 0;
    virtual bool waitLogin(int msecs) = 0;
    // How often the counter has spoken during the login so far; the login wait bounds the silence
    // between two of these. An adapter that does not count (0 always) has its whole login bounded.
    virtual quint64 heardCount() const { return 0; }
    // The slice of the login's answer waits (six slices an answer); unchanged by default.
    virtual void setAnswerSliceMs(int msecs) { Q_UNUSED(msecs) }
};

// What a process unit takes from its surroundings: the adapter of a counter variant (1 to 4), a
// monotonic clock in milliseconds and the unit thread's sleep. The program uses standard();
// tests put a fake adapter and a fake clock in.
struct LOCUnitEnvironment
{
    std::function<std::unique_ptr<LOCCTPAdapterHandle>(int variant, LOCTraderCallbackBase *owner)> createAdapter;
    std::function<qint64()> nowMs;
    std::function<void(int msecs)> sleepMs;
    // The login wait; 0 takes the variant's own.
    int loginWaitMs = 0;
    // The slice of the login's answer waits; 0 takes the variant's own (a third of its pacing).
    int answerSliceMs = 0;
    // The pacing between queries and between orders; 0 takes the variant's own.
    int queryIntervalMs = 0;
    int orderIntervalMs = 0;
    // The funds and positions refresh tick.
    int refreshMs = 3000;
    // How long after the funds the position list of a tick follows.
    int refreshPositionWaitMs = 300;
    // The counter's answer bound, the cloud road's command bound: an order with no return within it
    // is said to be of unknown state, and a request unanswered within it marks the counter as not
    // answering, which refuses new orders until it speaks again.
    int answerBoundMs = 10000;
    // Silence of the counter after which the unit asks it for the positions, to learn whether it
    // still answers: a silent front holding the connection open tells nothing otherwise.
    int silenceProbeMs = 6000;
    // How long a counter marked not answering may stay silent before its link is given up as a
    // drop, as the cloud road gives up a silent server after its heartbeats.
    int silentLinkGiveUpMs = 20000;

    static LOCUnitEnvironment standard();
};
