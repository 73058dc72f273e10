// Encode and decode costs of the protocol layer beside a plain decoding loop over a record of the
// same size, and the heap allocations each makes per message.
#include "allocationcounter.h"

#include "message/mrvrequestorderinsertmessage.h"
#include "message/push/mrvtradepushordermessage.h"
#include "message/quote/mrvquotepushquotemessage.h"
#include "sim/quotemessages.h"
#include "sim/trademessages.h"

#include <benchmark/benchmark.h>

#include <QtEndian>
#include <cstring>

namespace {
constexpr int recordSize = 120;

// The baseline: a fixed 120-byte big-endian record (ten int32, five double, ten float) decoded
// field by field into a struct.
struct PlainRecord
{
    qint32 ints[10];
    double doubles[5];
    float floats[10];
};

QByteArray plainRecordBytes()
{
    QByteArray bytes(recordSize, '\0');
    for (int i = 0; i < recordSize; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}

void decodePlain(const char *p, PlainRecord &r)
{
    for (int i = 0; i < 10; ++i, p += 4)
        r.ints[i] = qFromBigEndian<qint32>(p);
    for (int i = 0; i < 5; ++i, p += 8) {
        const quint64 bits = qFromBigEndian<quint64>(p);
        std::memcpy(&r.doubles[i], &bits, 8);
    }
    for (int i = 0; i < 10; ++i, p += 4) {
        const quint32 bits = qFromBigEndian<quint32>(p);
        std::memcpy(&r.floats[i], &bits, 4);
    }
}

// A futures push of exactly 120 bytes: a 10-byte id, the time, the count and 21 five-byte items
// (prices as floats, volumes and counts as int32), as a busy instrument's tick carries.
QByteArray quotePushBody()
{
    sim::FuturesQuotePush push;
    push.instrumentId = QStringLiteral("rb2505");
    push.hour = 9;
    push.minute = 30;
    push.second = 5;
    const qint8 floats[] = {1, 2, 3, 4, 5, 6, 8, 15, 16, 21, 23, 91};
    for (qint8 id : floats)
        push.items.append({id, 3500.0 + id});
    const qint8 ints[] = {7, 9, 10, 11, 13, 14, 17, 41, 42};
    for (qint8 id : ints)
        push.items.append({id, 1000.0 + id});
    return sim::encodeFuturesQuotePush(push);
}

QByteArray orderPushBody()
{
    sim::SimOrder order;
    order.orderId = QStringLiteral("10001");
    order.instrumentId = QStringLiteral("rb2505");
    order.direction = '0';
    order.offset = '0';
    order.price = 3512.0;
    order.averagePrice = 3512.0;
    order.insertTime = QStringLiteral("09:30:05");
    order.tradeTime = QStringLiteral("09:30:06");
    order.tradedVolume = 1;
    order.volume = 2;
    order.volumeLeft = 1;
    order.hedge = '1';
    order.status = 1;
    order.statusMessage = QStringLiteral("部分成交");
    order.custom = 123456;
    order.sysId = QStringLiteral("   12345");
    return sim::pushOrder(order).body;
}

template <typename Message>
void decode(Message &message, const QByteArray &body)
{
    MRVByteBufReader reader(body.constData(), quint32(body.size()));
    message.decodeResponse(message.getCommandId(), 0, 0, reader);
}

void reportAllocations(benchmark::State &state, std::uint64_t allocations)
{
    state.counters["allocs/msg"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void BM_Baseline_PlainRecord120(benchmark::State &state)
{
    const QByteArray bytes = plainRecordBytes();
    PlainRecord record;
    AllocationCounter::start();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.constData());
        decodePlain(bytes.constData(), record);
        benchmark::DoNotOptimize(record);
    }
    reportAllocations(state, AllocationCounter::stop());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * recordSize);
}
BENCHMARK(BM_Baseline_PlainRecord120);

// The long connection's reader decodes into a message object; this measures the decode alone.
void BM_QuotePush_Decode(benchmark::State &state)
{
    const QByteArray body = quotePushBody();
    MRVQuotePushQuoteMessage message(1);
    AllocationCounter::start();
    for (auto _ : state) {
        decode(message, body);
        benchmark::DoNotOptimize(message.getItems().data());
    }
    reportAllocations(state, AllocationCounter::stop());
    if (!message.getDecodeResult() || message.getItems().size() != 21)
        state.SkipWithError("push did not decode");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * body.size());
    state.counters["bytes/msg"] = double(body.size());
}
BENCHMARK(BM_QuotePush_Decode);

// The items alone (the body after the id, the time and nothing else), without the id's string.
void BM_QuotePush_ItemsOnly(benchmark::State &state)
{
    const QByteArray body = quotePushBody();
    const QByteArray items = body.mid(13); // count and items
    MRVQuotePushItems decoded;
    AllocationCounter::start();
    for (auto _ : state) {
        MRVByteBufReader reader(items.constData(), quint32(items.size()));
        MRVQuotePushItemReader::readItems(reader, decoded);
        benchmark::DoNotOptimize(decoded.data());
    }
    reportAllocations(state, AllocationCounter::stop());
    if (decoded.size() != 21)
        state.SkipWithError("items did not decode");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * items.size());
    state.counters["bytes/msg"] = double(items.size());
}
BENCHMARK(BM_QuotePush_ItemsOnly);

// The same with a new message object per push, as the reader creates one from each opcode.
void BM_QuotePush_CreateAndDecode(benchmark::State &state)
{
    const QByteArray body = quotePushBody();
    AllocationCounter::start();
    for (auto _ : state) {
        MRVQuotePushQuoteMessage message(1);
        decode(message, body);
        benchmark::DoNotOptimize(message.getItems().data());
    }
    reportAllocations(state, AllocationCounter::stop());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_QuotePush_CreateAndDecode);

void BM_OrderInsert_Encode(benchmark::State &state)
{
    MRVRequestOrderInsertMessage message(1001);
    message.instrumentid = QStringLiteral("rb2505");
    message.price = 3512.0;
    message.volume = 2;
    message.custom = 123456;
    int size = 0;
    AllocationCounter::start();
    for (auto _ : state) {
        MRVByteBufWriter writer;
        message.encodeRequest(writer);
        size = writer.getWritePos();
        benchmark::DoNotOptimize(writer.data());
    }
    reportAllocations(state, AllocationCounter::stop());
    state.counters["bytes/msg"] = double(size);
}
BENCHMARK(BM_OrderInsert_Encode);

void BM_OrderPush_Decode(benchmark::State &state)
{
    const QByteArray body = orderPushBody();
    MRVTradePushOrderMessage message(1001);
    AllocationCounter::start();
    for (auto _ : state) {
        decode(message, body);
        benchmark::DoNotOptimize(message.orderModel);
    }
    reportAllocations(state, AllocationCounter::stop());
    if (!message.getDecodeResult())
        state.SkipWithError("order push did not decode");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * body.size());
    state.counters["bytes/msg"] = double(body.size());
}
BENCHMARK(BM_OrderPush_Decode);
} // namespace

BENCHMARK_MAIN();
