/*
 * Turns quote pushes into the typed fields of one slot and hands out consistent copies of them. A
 * slot is given a code, takes its first push whole, and after that lets most fields change only
 * when the new value passes a test, so a bad value leaves the last good one standing. Clearing or
 * releasing the slot brings back the first-push state. Writes to the fields are bracketed by
 * beginWrite and endWrite, and readFields uses the sequence counter to reject a copy that
 * overlapped one.
 */
#include "data/mrvquotedataunit.h"

#include "util/mrvstringutil.h"

#include <QtMath>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace {

// Indexed by field position. A field stores raw bits, so this type must match the write call used
// in writeQuote: a float written to a Double field would be read back as another number. An entry
// missing at the end would silently become Int.
constexpr int fieldTypes[QuoteDataFieldCount] = {
    MRVQuoteDataField::Int,    // 0 unused
    MRVQuoteDataField::Float,  // 1 lastPrice
    MRVQuoteDataField::Int,    // 2 lastTradeVolume
    MRVQuoteDataField::Float,  // 3 buyPrice
    MRVQuoteDataField::Float,  // 4 sellPrice
    MRVQuoteDataField::Int,    // 5 buyVolume
    MRVQuoteDataField::Int,    // 6 sellVolume
    MRVQuoteDataField::Int,    // 7 volume
    MRVQuoteDataField::Double, // 8 money
    MRVQuoteDataField::Float,  // 9 priceChange
    MRVQuoteDataField::Double, // 10 priceChangeRatio
    MRVQuoteDataField::Int,    // 11 openInterest
    MRVQuoteDataField::Int,    // 12 openInterestChange
    MRVQuoteDataField::Float,  // 13 openPrice
    MRVQuoteDataField::Float,  // 14 highPrice
    MRVQuoteDataField::Float,  // 15 lowPrice
    MRVQuoteDataField::Float,  // 16 settlement
    MRVQuoteDataField::Float,  // 17 lastSettlement
};

// Stand for a value a combination does not have. 1e8 is exact as int, float and double, so the
// cast to float in writeQuote loses nothing.
constexpr int noValueInt = 100000000;
constexpr double noValueDouble = 100000000.0;

// MRVStringUtil::isValidPrice of a float's double, on the float's bits: from the smallest float
// whose double is at least 0.0001 up to below 1e8. Positive floats order as their bits; negative
// ones, zeros, NaNs and infinities fall outside the range, as their doubles fail the test.
constexpr quint32 minValidPriceBits = 0x38D1B718; // 0x1.a36e3p-14f
constexpr quint32 noPriceBits = 0x4CBEBC20;       // 1e8f
// Checks the float literals only; the bit constant above has to be changed together with them.
static_assert(double(0x1.a36e3p-14f) >= 0.0001 && double(0x1.a36e2ep-14f) < 0.0001, "the bound is the float above");
quint32 floatBits(float p)
{
    quint32 b;
    std::memcpy(&b, &p, sizeof b);
    return b;
}
// One unsigned comparison tests both bounds, because anything below the minimum wraps round to a
// large number: zero gives 0xC72E48E8, above the width 0x13ED0508, while 1.0f (0x3F800000) gives
// 0x06AE48E8 and passes.
bool validPriceBits(quint32 b) { return b - minValidPriceBits < noPriceBits - minValidPriceBits; }
// qFuzzyCompare with fabs for qAbs: the same result (only the sign of a zero or a NaN differs,
// which no comparison sees), without a branch per absolute value.
bool fuzzyEqual(float a, float b) { return std::fabs(a - b) * 100000.f <= qMin(std::fabs(a), std::fabs(b)); }
bool displayablePrice(float p) { return MRVStringUtil::isDisplayablePrice(double(p)); }
bool validVolume(int v) { return MRVStringUtil::isValidVolume(v); }
bool displayableVolume(int v) { return MRVStringUtil::isDisplayableVolume(v); }

// A price that fails the test leaves both the value and the update time of the field as they were.
void writeValidPrice(MRVQuoteDataField &field, float price, int time)
{
    const quint32 b = floatBits(price);
    if (Q_LIKELY(validPriceBits(b)))
        field.writeBits32(b, time);
}

// Open interest against the previous day's, worked out in 64 bits: a push may carry any two
// 32-bit values, whose difference need not fit an int. Held at the int field's bounds.
int openInterestDelta(const MRVInstrumentQuoteModel &q)
{
    // 2147483647 against -1 gives 2147483648, which is held at 2147483647.
    const qint64 change = qint64(q.m_openInterest) - qint64(q.m_preOpenInterest);
    return int(qBound<qint64>(std::numeric_limits<int>::min(), change, std::numeric_limits<int>::max()));
}

// The change ratio as a fraction of the pre-settlement's size, so that a rise reads as a rise when
// a spread settled below zero; a pre-settlement at (or next to) zero has no ratio.
double changeRatio(const MRVInstrumentQuoteModel &q)
{
    const float pre = q.m_preSettlementPrice;
    if (qAbs(pre) <= 0.001f)
        return noValueDouble;
    // From -20 to -15 this is 5 / 20 = 0.25; dividing by the signed pre-settlement would give
    // -0.25.
    return double((q.m_lastPrice - pre) / qAbs(pre));
}

} // namespace

// Position and type are set once here; clear() resets only value and time, so they survive release
// and clearQuote.
MRVQuoteDataUnit::MRVQuoteDataUnit()
{
    for (int i = 0; i < QuoteDataFieldCount; ++i)
        m_fields[i] = MRVQuoteDataField(i, fieldTypes[i]);
}

// Retries until no write overlapped the copy, so it can wait on a writer but never makes the
// writer wait.
MRVQuoteDataFields MRVQuoteDataUnit::readFields() const
{
    for (;;) {
        const quint32 before = m_sequence.load(std::memory_order_acquire);
        // An odd count means a write is under way.
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        MRVQuoteDataFields copy = m_fields;
        // Keeps the relaxed loads of the copy ahead of the second counter load; without it the
        // check could pass on a count read before the fields. If the count went from 4 to 6, the
        // copy may mix two quotes and is dropped.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) == before)
            return copy;
    }
}

// Expects a slot that is already empty: nothing here clears an earlier quote, and m_hasQuote left
// true would send the new code's first push through the filtering branches.
void MRVQuoteDataUnit::assign(const QString &code)
{
    m_used = true;
    m_code = code;
    m_codeIsOption = MRVStringUtil::isOptionInstrumentID(code);
    // Only an id with an ampersand can be a spread; testing that first skips the upper-cased copy.
    m_codeIsCombination = code.contains(QLatin1Char('&')) && MRVStringUtil::isCombinationInstrumentID(code);
}

void MRVQuoteDataUnit::release()
{
    beginWrite();
    m_used = false;
    m_code.clear();
    m_codeIsOption = false;
    m_codeIsCombination = false;
    for (MRVQuoteDataField &f : m_fields)
        f.clear();
    // Makes the next push count as a first one, which is written whole.
    m_hasQuote = false;
    m_lastPrice = MRVInstrumentQuoteModel::NoPrice;
    endWrite();
}

// Unlike release, this keeps the code and its flags, so the slot stays assigned and only waits for
// a new first push.
void MRVQuoteDataUnit::clearQuote()
{
    beginWrite();
    for (MRVQuoteDataField &f : m_fields)
        f.clear();
    m_hasQuote = false;
    m_lastPrice = MRVInstrumentQuoteModel::NoPrice;
    endWrite();
}

void MRVQuoteDataUnit::writeQuote(const MRVInstrumentQuoteModel &q, bool combination)
{
    const int t = q.m_updateTime;
    const bool first = !m_hasQuote;
    MRVQuoteDataField *f = m_fields.data();
    beginWrite();
    // The first push fills every field but the unused one without keeping anything back, so a
    // price of 0 is stored as 0 here, while a later 0 would leave the old price alone.
    if (first) {
        f[lastPrice].writeFloat(q.m_lastPrice, t);
        f[buyPrice].writeFloat(q.buy1Price, t);
        f[sellPrice].writeFloat(q.sell1Price, t);
        f[buyVolume].writeInt(q.buy1Volume, t);
        f[sellVolume].writeInt(q.sell1Volume, t);
        f[openPrice].writeFloat(q.m_openPrice, t);
        f[highPrice].writeFloat(q.m_highPrice, t);
        f[lowPrice].writeFloat(q.m_lowPrice, t);
        f[settlement].writeFloat(q.m_settlementPrice, t);
        f[lastSettlement].writeFloat(q.m_preSettlementPrice, t);
        if (!combination) {
            f[lastTradeVolume].writeInt(q.lastTradeVolume, t);
            f[volume].writeInt(q.m_acceptVolumn, t);
            f[money].writeDouble(q.m_acceptMoney, t);
            f[priceChange].writeFloat(q.m_lastPrice - q.m_preSettlementPrice, t);
            f[priceChangeRatio].writeDouble(changeRatio(q), t);
            f[openInterest].writeInt(q.m_openInterest, t);
            f[openInterestChange].writeInt(openInterestDelta(q), t);
        } else {
            // A difference needs two real prices; with either one missing, change and ratio get
            // the no-value number instead.
            const bool both = displayablePrice(q.m_lastPrice) && displayablePrice(q.m_preSettlementPrice);
            f[lastTradeVolume].writeInt(noValueInt, t);
            f[volume].writeInt(noValueInt, t);
            f[money].writeDouble(noValueDouble, t);
            f[priceChange].writeFloat(both ? q.m_lastPrice - q.m_preSettlementPrice : float(noValueDouble), t);
            f[priceChangeRatio].writeDouble(both ? changeRatio(q) : noValueDouble, t);
            f[openInterest].writeInt(noValueInt, t);
            f[openInterestChange].writeInt(noValueInt, t);
        }
    } else if (!combination) {
        // Prices are tested and written as their bits.
        bool moved = false;
        // Compared with the previous push, not with the field. The tolerance is relative: at 3500,
        // a step of 0.02 gives 2000 <= 3500 and counts as equal, a step of 0.2 gives 20000 and is
        // a move.
        if (validPriceBits(floatBits(q.m_lastPrice)) && !fuzzyEqual(q.m_lastPrice, m_lastPrice)) {
            f[lastPrice].writeFloat(q.m_lastPrice, t);
            moved = true;
        }
        f[lastTradeVolume].writeInt(q.lastTradeVolume, t);
        writeValidPrice(f[buyPrice], q.buy1Price, t);
        writeValidPrice(f[sellPrice], q.sell1Price, t);
        if (Q_LIKELY(validVolume(q.buy1Volume)))
            f[buyVolume].writeInt(q.buy1Volume, t);
        if (Q_LIKELY(validVolume(q.sell1Volume)))
            f[sellVolume].writeInt(q.sell1Volume, t);
        if (Q_LIKELY(validVolume(q.m_acceptVolumn)))
            f[volume].writeInt(q.m_acceptVolumn, t);
        // The comparison is false for NaN too, so that is kept out as well.
        if (Q_LIKELY(q.m_acceptMoney >= 0.0))
            f[money].writeDouble(q.m_acceptMoney, t);
        // Change and ratio are worked out from the last price, so they are written only when a
        // valid one has moved.
        if (moved) {
            f[priceChange].writeFloat(q.m_lastPrice - q.m_preSettlementPrice, t);
            f[priceChangeRatio].writeDouble(changeRatio(q), t);
        }
        if (Q_LIKELY(q.m_openInterest > 0))
            f[openInterest].writeInt(q.m_openInterest, t);
        f[openInterestChange].writeInt(openInterestDelta(q), t);
        writeValidPrice(f[openPrice], q.m_openPrice, t);
        writeValidPrice(f[highPrice], q.m_highPrice, t);
        writeValidPrice(f[lowPrice], q.m_lowPrice, t);
        f[settlement].writeFloat(q.m_settlementPrice, t);
        f[lastSettlement].writeFloat(q.m_preSettlementPrice, t);
    } else {
        // Trade volume, volume, money and the two open interest fields are not touched in this
        // branch; the no-value numbers of the first push stay.
        bool moved = false;
        if (displayablePrice(q.m_lastPrice) && !qFuzzyCompare(q.m_lastPrice, m_lastPrice)) {
            f[lastPrice].writeFloat(q.m_lastPrice, t);
            moved = true;
        }
        if (displayablePrice(q.buy1Price))
            f[buyPrice].writeFloat(q.buy1Price, t);
        if (displayablePrice(q.sell1Price))
            f[sellPrice].writeFloat(q.sell1Price, t);
        if (displayableVolume(q.buy1Volume))
            f[buyVolume].writeInt(q.buy1Volume, t);
        if (displayableVolume(q.sell1Volume))
            f[sellVolume].writeInt(q.sell1Volume, t);
        const bool preShown = displayablePrice(q.m_preSettlementPrice);
        if (moved && preShown)
            f[priceChange].writeFloat(q.m_lastPrice - q.m_preSettlementPrice, t);
        if (preShown)
            f[priceChangeRatio].writeDouble(changeRatio(q), t);
        if (displayablePrice(q.m_openPrice))
            f[openPrice].writeFloat(q.m_openPrice, t);
        if (displayablePrice(q.m_highPrice))
            f[highPrice].writeFloat(q.m_highPrice, t);
        if (displayablePrice(q.m_lowPrice))
            f[lowPrice].writeFloat(q.m_lowPrice, t);
        if (displayablePrice(q.m_settlementPrice))
            f[settlement].writeFloat(q.m_settlementPrice, t);
        if (preShown)
            f[lastSettlement].writeFloat(q.m_preSettlementPrice, t);
    }
    m_hasQuote = true;
    // Stored even when the price failed its test and the field was kept. After 3500, 0, 3500 the
    // last push therefore counts as a move again.
    m_lastPrice = q.m_lastPrice;
    endWrite();
}

// Reads the fields in place rather than through readFields, so a text made during a write can mix
// two quotes. A field never written shows as 0/-1.
QString MRVQuoteDataUnit::fieldsText(const QString &prefix) const
{
    static constexpr struct {
        const char *name;
        int index;
    } shown[] = {{"lastPrice", lastPrice}, {"lastTradeVolume", lastTradeVolume}, {"buyPrice", buyPrice},
                 {"sellPrice", sellPrice}, {"volume", volume},     {"money", money},
                 {"openInterest", openInterest}, {"openPrice", openPrice}, {"highPrice", highPrice},
                 {"lowPrice", lowPrice}, {"lastSettlement", lastSettlement}, {"settlement", settlement}};
    QString text = prefix + m_code;
    for (const auto &s : shown) {
        const MRVQuoteDataField &f = m_fields[s.index];
        // Six significant digits: 1234567.0 appears as 1.23457e+06.
        const QString value = f.valueType() == MRVQuoteDataField::Int ? QString::number(f.intValue())
                                                                       : QString::number(f.toDouble(), 'g', 6);
        text += QStringLiteral(" %1:%2/%3").arg(QLatin1String(s.name), value).arg(f.updateTime());
    }
    return text;
}
