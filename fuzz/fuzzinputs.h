#pragma once

#include <cstddef>
#include <cstdint>

// What the fuzz targets feed: a byte stream cut into received frames (7-byte header, body) as a
// receiver of the quote or trade server cuts it. Each frame is decoded by the message class of its
// opcode: bit 0 of the header flag (never interpreted by the terminal) picks the command-reply
// table over the long connection's table, bit 1 also hands the body to the simulated server's
// request decoders. The regression test replays the kept corpus through the same functions.
int fuzzQuoteFrames(const uint8_t *data, size_t size);
int fuzzTradeFrames(const uint8_t *data, size_t size);
// A user-centre reply body (after one byte that picks the call whose reading it gets).
int fuzzUserCentreReplies(const uint8_t *data, size_t size);
// The simulated counter's wire (sim/counterwire) and the record decoders of its libraries.
int fuzzCounterFrames(const uint8_t *data, size_t size);
// The simulated counter front's request decoder and handlers (after one byte: 0xff a control
// session, else a library's).
int fuzzCounterRequests(const uint8_t *data, size_t size);
// A counter library's answer decoder feeding the adapter's callback object (after one byte whose
// lowest bit picks the older record layout).
int fuzzCounterAnswers(const uint8_t *data, size_t size);

// An update package: listing, checks and unpacking into a temporary folder; aborts when anything
// lands outside it or passes a cap.
int fuzzUpdateZip(const uint8_t *data, size_t size);

// Decode failures are expected by the thousand; their log lines would only slow the run.
void quietFuzzLogging();
