#pragma once

#include "message/quote/fetchquoteitem.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvquotepricedata.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Position valuation from quotes, one routine for the cloud traders and the local units. Where
// the roads' rules differ, the difference is a rule of the caller's road (Rules).
class MRVQuoteValuation
{
public:
    struct Rules
    {
        // Cloud: a pushed quote's settlement price is always stored, 0 included. Local: only one
        // above 0, so that a quote without one keeps the settlement price known before.
        bool settlementOnlyAbovePrice0 = false;
        // Local: an option position is valued again on every quote with a last or settlement price;
        // futures, and options on the cloud road, only when the price moved.
        bool optionOnEveryPrice = false;
    };
    static Rules cloudRules() { return {false, false}; }
    static Rules localRules() { return {true, true}; }

    enum class Outcome { Unchanged, Changed, Added };

    // The price positions are valued at: the last price, or outside the product's trading time
    // the settlement price when there is one (an option trades in its underlying's sessions;
    // without its reference record the last price stays). logSwitch logs the switch.
    static float valuationPrice(const QString &instrumentId, float last, float settlement, int updateTime,
                                bool option, bool logSwitch);

    // The price the trader's screens show a holding valued at: valuationPrice of a live quote
    // (one read through MRVQuoteManager::getLiveQuoteSnapshot); NaN for an empty quote, the link
    // or the instrument not being live, or one without a price. Every figure priced from a quote
    // on screen (floating profits, spreads' profits) takes it, so rows that hold the same agree.
    static double shownPrice(const MRVInstrumentQuoteModel &liveQuote);
    // shownPrice of the instrument's live quote.
    static double livePrice(const QString &instrumentId);
    // Every held instrument of the positions has a live quote: what an account's figures valued at
    // its quotes (盯市浮盈, 可用资金) are shown by.
    static bool heldQuotesLive(const QList<MRVInvestorPositionModel> &positions);
    // A holding's floating profit at a price: (price - cost) per lot on the lots held, by the
    // volume multiple, for a long position (direction 0), the opposite for a short one.
    static double profitAt(double price, double cost, int direction, int lots, int multiple)
    {
        return (direction == 0 ? price - cost : cost - price) * lots * multiple;
    }

    // Merges a pushed quote into the instrument's record (a first quote is stored as it is) and
    // says whether positions are to be valued again; *price is then their price.
    static Outcome mergeQuote(QMap<QString, MRVQuotePriceData> &records, const MRVInstrumentQuoteModel &quote,
                              bool option, const Rules &rules, float *price);

    // A price differs from the stored one beyond float noise (relative 1e-5).
    static bool priceMoved(float stored, float received);

    // Receives each snapshot answer that read, the snapshot's and then the backup's; false when
    // its receiver is gone, which ends the fetch.
    using SnapshotAnswer = std::function<bool(const QList<FetchQuoteItem> &items, bool backup)>;
    // The valuation of positions before their pushed quotes come (after login): the ids are asked
    // from the quote server's snapshot, and those it did not carry once from its backup source; ids
    // missing there too keep their values until their next pushed quote. The road's differences:
    // the cloud road runs the requests on the calling trader's thread, which answer receives; the
    // local unit's thread runs no event loop, so each request there has a worker thread of its own,
    // on which answer is called. timeoutMs above 0 replaces the requests' reply time-out.
    static void fetchSnapshot(MRVAccountRoad road, const QStringList &ids, int timeoutMs, SnapshotAnswer answer);
    // Values a snapshot answer's instruments through value (id, price, option) and logs each, as
    // the road does: the cloud road values every instrument as a future and logs at error level,
    // the local road values options as options and logs at info level. True when a call was.
    static bool valueSnapshot(MRVAccountRoad road, const QList<FetchQuoteItem> &items, bool backup,
                              const std::function<bool(const QString &id, float price, bool option)> &value);
};
