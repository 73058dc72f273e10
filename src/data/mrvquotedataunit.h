#pragma once

#include "data/mrvquotedatafield.h"
#include "model/mrvinstrumentquotemodel.h"

#include <QString>
#include <array>
#include <atomic>

// Positions of the 18 fields of a slot.
enum QuoteDataIndex {
    QuoteDataIndex_none = 0,
    lastPrice = 1,
    lastTradeVolume = 2,
    buyPrice = 3,
    sellPrice = 4,
    buyVolume = 5,
    sellVolume = 6,
    volume = 7,
    money = 8,
    priceChange = 9,
    priceChangeRatio = 10,
    openInterest = 11,
    openInterestChange = 12,
    openPrice = 13,
    highPrice = 14,
    lowPrice = 15,
    settlement = 16,
    lastSettlement = 17,
    QuoteDataFieldCount = 18
};

using MRVQuoteDataFields = std::array<MRVQuoteDataField, QuoteDataFieldCount>;

// One slot of a quote slot store: the fields the quote lists paint, plus the last quote written.
// Written by one writer at a time (the store serialises writers); readers on other threads copy the
// fields under the slot's sequence counter to get all 18 from one quote.
class MRVQuoteDataUnit
{
public:
    MRVQuoteDataUnit();
    virtual ~MRVQuoteDataUnit() = default;
    MRVQuoteDataUnit(const MRVQuoteDataUnit &) = delete;
    MRVQuoteDataUnit &operator=(const MRVQuoteDataUnit &) = delete;

    // The debug text of the slot.
    virtual QString toString() const = 0;

    // Beside what the push path checks first, so the write's counter comes with the same line.
    std::atomic<quint32> m_sequence{0};
    bool m_used = false;
    // What the field rules keep of the last quote written (writer only): whether there was one
    // since the slot was given its code, and its last price, against which a move is judged.
    bool m_hasQuote = false;
    float m_lastPrice = MRVInstrumentQuoteModel::NoPrice;
    QString m_code; // the instrument or option id the slot belongs to
    // What m_code is, worked out once when the slot is given it (the per-quote path reads these).
    bool m_codeIsOption = false;
    bool m_codeIsCombination = false;
    MRVQuoteDataFields m_fields;

    // Applies the field rules for one quote; combination quotes only in the futures store.
    void writeQuote(const MRVInstrumentQuoteModel &quote, bool combination);
    // Frees the slot. What it kept of the last quote goes too, so the next instrument given the slot
    // starts from its own first quote instead of being compared with the previous instrument's.
    void release();
    // Forgets the quote and keeps the slot's instrument: the fields read as never written until the
    // next quote, which is written whole.
    void clearQuote();
    void assign(const QString &code);
    bool holds(const QString &code) const { return m_code.isSharedWith(code) || m_code == code; }
    // Takes the listed string of its own id, which the registration records share too, so that
    // holds() on the push path compares pointers instead of the texts after a reload.
    void shareCode(const QString &code)
    {
        if (!m_code.isSharedWith(code))
            m_code = code;
    }

    // A consistent copy of the fields (all from one write); used by readers on other threads.
    MRVQuoteDataFields readFields() const;

protected:
    QString fieldsText(const QString &prefix) const;

private:
    void beginWrite()
    {
        const quint32 s = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void endWrite() { m_sequence.store(m_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};
