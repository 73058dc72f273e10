#pragma once

// The kind of a quote registration request; the same values travel in the subscription request.
enum MRVQuoteRegistType {
    MRVQuoteRegistType_CancelSimple = 0,
    MRVQuoteRegistType_CancelFull = 1,
    MRVQuoteRegistType_RegistSimple = 50,
    MRVQuoteRegistType_RegistFull = 100,
};

// Names the quote view that registers; only written into log lines. Every caller passes 0.
enum QuoteViewRegistType {
    QuoteViewRegistType_Default = 0,
};
