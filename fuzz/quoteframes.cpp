/*
 * Sends each input down two paths. FrameCutter first splits it into frames, and each is decoded by
 * a fresh message object from the reply or push table, with the body optionally going to the
 * simulated server's request decoders too. The same uncut bytes then go to a quote manager that is
 * loaded once from an in-process server and kept for the whole process. Records merged there can
 * therefore carry over from one input to the next, while an unfinished frame is discarded.
 */
#include "fuzz/framecutter.h"
#include "fuzz/fuzzinputs.h"
#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquotegetexchangemessage.h"
#include "message/quote/mrvquotegetinstrumentexmessage.h"
#include "message/quote/mrvquotegetinstrumentmessage.h"
#include "message/quote/mrvquotegetmaininstrumentmessage.h"
#include "message/quote/mrvquotegetnightinstrumentmessage.h"
#include "message/quote/mrvquotegetoptioninstrumentmessage.h"
#include "message/quote/mrvquotegetproductmessage.h"
#include "message/quote/mrvquoteheartbeatmessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "message/quote/mrvquotepushcombinationquotemessage.h"
#include "message/quote/mrvquotepushcombinationstatusmessage.h"
#include "message/quote/mrvquotepushinstrumentstatusmessage.h"
#include "message/quote/mrvquotepushoptionquotemessage.h"
#include "message/quote/mrvquotepushquotemessage.h"
#include "message/quote/mrvquoteregistmessage.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
// Replies on a command connection, by the command they answer.
MRVQuoteMessageBase *newReply(quint8 opcode)
{
    // The caller owns the new object. An opcode without a case gives null, and the caller then
    // skips the message decode.
    switch (opcode) {
    case 100: return new MRVQuoteLoginMessage(0, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("m"));
    case 101: return new MRVQuoteRegistMessage(1, 1, false, {QStringLiteral("rb2410")});
    case 105: return new MRVQuoteGetOptionInstrumentMessage(1);
    case 106: return new MRVQuoteGetInstrumentExMessage(1);
    case 107: return new MRVQuoteGetInstrumentMessage(1);
    case 108: return new MRVQuoteGetMainInstrumentMessage(1);
    case 109: return new MRVQuoteGetNightInstrumentMessage(1);
    case 120: return new MRVQuoteHeartbeatMessage(1);
    case 123: return new MRVFetchQuoteMessage(1);
    case 124: return new MRVFetchBackupQuoteMessage(1);
    case 129: return new MRVQuoteGetExchangeMessage(1);
    case 130: return new MRVQuoteGetProductMessage(1);
    default: return nullptr;
    }
}

// What the quote manager's long connection decodes, by opcode.
MRVQuoteMessageBase *newPush(quint8 opcode)
{
    // Opcode 120 stands in this table and in the reply table, so a heartbeat is decoded whichever
    // way bit 0 of the flag is set.
    switch (opcode) {
    case 50: return new MRVQuotePushQuoteMessage(1);
    case 59: return new MRVQuotePushInstrumentStatusMessage(1);
    case 60: return new MRVQuotePushCombinationQuoteMessage(1);
    case 69: return new MRVQuotePushCombinationStatusMessage(1);
    case 70: return new MRVQuotePushOptionQuoteMessage(1);
    case 120: return new MRVQuoteHeartbeatMessage(1);
    default: return nullptr;
    }
}

// A quote manager that has loaded the simulated market's lists, the seeds' futures and option ids
// among them, from an in-process quote server; made once, on the first input.
MRVQuoteManager *loadedQuoteManager()
{
    // The static's initialiser runs the lambda on the first call only; the manager is never
    // deleted and serves every later input.
    static MRVQuoteManager *const manager = [] {
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps using argc and argv after its constructor returns, so they
            // are static rather than locals of the lambda. An application made earlier by the host
            // process is used as it is, since only one may exist.
            static int argc = 1;
            static char name[] = "fuzz_quote";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        sim::MarketFixture fixture = sim::MarketFixture::standard();
        // Copying an existing entry fills the remaining fields with usable values; only the
        // identifying ones are then replaced. The option below is made the same way.
        sim::FixtureInstrument future = fixture.instruments.first();
        future.exchange = QStringLiteral("SHFE");
        future.product = QStringLiteral("rb");
        future.id = QStringLiteral("rb2410");
        fixture.instruments.prepend(future);
        sim::FixtureOption option = fixture.options.first();
        option.id = QStringLiteral("m2501-C-3000");
        fixture.options.prepend(option);
        // Both lists have changed since standard() returned, so the fixture is reindexed before
        // the market is built from it.
        fixture.reindex();
        sim::SimPeers peers;
        peers.start();
        sim::QuoteMarket market(peers.quote(), fixture);
        auto *loaded = new MRVQuoteManager;
        loaded->slotStartQuote(QStringLiteral("127.0.0.1"), peers.ports().quote);
        QElapsedTimer waited;
        waited.start();
        // Server and manager share this thread's event loop, so the wait must process events, in
        // slices of up to 20 ms, rather than sleep. It gives up after 30 seconds.
        while (!loaded->isInitFinished() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The market and the peers are locals that go when the lambda returns, so the manager
        // stops its connections first.
        loaded->slotStopQuote();
        // Covers a timed-out wait as well: qFatal ends the process, because without the listed ids
        // the pushes would find no records and the run would exercise far less.
        if (!loaded->findPushRegistData(QStringLiteral("rb2410")))
            qFatal("fuzz_quote: the simulated market's lists did not load");
        return loaded;
    }();
    return manager;
}

void decodeRequest(quint8 command, const QByteArray &body)
{
    switch (command) {
    case sim::QuoteCommand::Login: { sim::QuoteLoginRequest r; sim::decodeQuoteLogin(body, r); break; }
    // level() is called only to run it on whatever values the decoder produced.
    case sim::QuoteCommand::Regist: { sim::QuoteRegistRequest r; sim::decodeQuoteRegist(body, r); (void)r.level(); break; }
    case sim::QuoteCommand::Fetch:
    case sim::QuoteCommand::FetchBackup: { QStringList ids; sim::decodeFetchQuote(body, ids); break; }
    // Every other command is tried as a list request, so each frame with bit 1 set reaches some
    // request decoder.
    default: sim::decodeListRequest(command, body); break;
    }
}
} // namespace

int fuzzQuoteFrames(const uint8_t *data, size_t size)
{
    FrameCutter::run(data, size, [](const MRVFrameHeader &header, MRVByteBufReader &reader, const QByteArray &body) {
        // The tables need the unsigned value: opcodes such as 129 and 130 do not fit a signed
        // byte, where 129 would read as -127 and match no case.
        const quint8 opcode = quint8(header.opcode);
        std::unique_ptr<MRVQuoteMessageBase> message((header.headerFlag & 1) ? newReply(opcode) : newPush(opcode));
        if (message) {
            message->decodeResponse(header.opcode, header.headerFlag, header.errorID, reader);
            (void)message->toString();
        }
        // Independent of the message above: the body is a separate copy, so it can be decoded even
        // after the reader has been used or when the opcode has no message.
        if (header.headerFlag & 2)
            decodeRequest(opcode, body);
    });
    // The same bytes through the quote manager's long-connection reader, with the seeds' ids
    // listed, so that pushes are merged into their records; each input is a stream of its own.
    MRVQuoteManager *const manager = loadedQuoteManager();
    // fromRawData wraps the input without copying it, and the bytes belong to the caller, valid
    // only during this call.
    manager->processReceivedBytes(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    // Without this, the tail of a cut-off frame would be joined to the start of the next input,
    // and a failure could not be reproduced from one input alone.
    manager->discardPartialFrame();
    return 0;
}
