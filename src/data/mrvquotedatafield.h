#pragma once

#include <QtGlobal>
#include <atomic>
#include <cstring>

// One typed quote field of a slot. The GUI reads fields in place while the quote thread writes
// them, so value and update time are atomics: a reader sees each either old or new, never torn.
class MRVQuoteDataField
{
public:
    enum ValueType { Int = 0, Float = 1, Double = 2 };

    MRVQuoteDataField() = default;
    MRVQuoteDataField(int index, int valueType)
        : m_index(qint8(index))
        , m_valueType(qint8(valueType))
    {
    }
    MRVQuoteDataField(const MRVQuoteDataField &other) { *this = other; }
    MRVQuoteDataField &operator=(const MRVQuoteDataField &other)
    {
        m_index = other.m_index;
        m_valueType = other.m_valueType;
        m_updateTime.store(other.m_updateTime.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_value.store(other.m_value.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    int index() const { return m_index; }
    int valueType() const { return m_valueType; }
    // -1 when never written since construction or since the slot was freed.
    int updateTime() const { return m_updateTime.load(std::memory_order_relaxed); }

    int intValue() const { return int(qint32(quint32(bits()))); }
    float floatValue() const
    {
        const quint32 b = quint32(bits());
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }
    double doubleValue() const
    {
        const quint64 b = bits();
        double d;
        std::memcpy(&d, &b, sizeof d);
        return d;
    }
    // The value widened to double whatever its type.
    double toDouble() const
    {
        switch (m_valueType) {
        case Int: return intValue();
        case Float: return floatValue();
        default: return doubleValue();
        }
    }

    void writeInt(int value, int time) { write(quint64(quint32(value)), time); }
    void writeFloat(float value, int time)
    {
        quint32 b;
        std::memcpy(&b, &value, sizeof b);
        write(b, time);
    }
    void writeDouble(double value, int time)
    {
        quint64 b;
        std::memcpy(&b, &value, sizeof b);
        write(b, time);
    }
    // An int's or a float's 32 bits as they are.
    void writeBits32(quint32 bits, int time) { write(bits, time); }
    void clear() { write(0, -1); }

private:
    quint64 bits() const { return m_value.load(std::memory_order_relaxed); }
    void write(quint64 bits, int time)
    {
        m_value.store(bits, std::memory_order_relaxed);
        m_updateTime.store(time, std::memory_order_relaxed);
    }

    // Position (0 to 17) and type fit a byte each: 16 bytes a field, so a slot's 18 fields take
    // five cache lines instead of seven.
    qint8 m_index = 0;
    qint8 m_valueType = Int;
    std::atomic<int> m_updateTime{-1};
    std::atomic<quint64> m_value{0};
};
