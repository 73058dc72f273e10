#pragma once

// The wire between the simulated counter libraries and the simulated counter front. Plain C++ (no
// Qt): the libraries are loaded into the terminal like a broker's closed library and must not
// bring their own Qt.
//
// Frame: u32 length of the rest (big-endian), u8 wire version, u16 message type, i32 request id,
// u8 flags (bit 0: last answer of a request), u16 field count, then per field u8 name length,
// name, u32 value length, value. Field names are the record field names ("BrokerID"); values are
// the field's bytes for texts (GB18030 for free texts) and decimal text for numbers. A peer that
// sees another wire version closes the connection.
//
// To add a request: give it a type below, map its record in the library (counterlib's field
// tables) and register a handler for the type in the front's message table.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace counterwire {

constexpr std::uint8_t wireVersion = 1;
constexpr std::uint32_t maxFrameLength = 1u << 20;

enum MessageType : std::uint16_t {
    Hello = 1,       // library -> front, first on every connection: Variant
    HelloAck = 2,    // front -> library: FrontID (requests need not wait for it)
    Authenticate = 10,
    RspAuthenticate = 11,
    // Requests are even and their answers the next number (a scripted error answer relies on it).
    UserLogin = 12,
    RspUserLogin = 13,
    SettlementInfoConfirm = 14,
    RspSettlementInfoConfirm = 15,
    QrySettlementInfo = 16,
    RspQrySettlementInfo = 17,
    QryTradingAccount = 18,
    RspQryTradingAccount = 19,
    QryInvestorPosition = 20,
    RspQryInvestorPosition = 21,
    QryOrder = 22,
    RspQryOrder = 23,
    QryTrade = 24,
    RspQryTrade = 25,
    QryInstrument = 26,
    RspQryInstrument = 27,
    QryInstrumentMarginRate = 28,
    RspQryInstrumentMarginRate = 29,
    QryInstrumentCommissionRate = 30,
    RspQryInstrumentCommissionRate = 31,
    OrderInsert = 32,
    RspOrderInsert = 33,
    OrderAction = 34,
    RspOrderAction = 35,
    // Pushes of the front (request id 0).
    RtnOrder = 40,
    RtnTrade = 41,
    ErrRtnOrderInsert = 42,
    ErrRtnOrderAction = 43,
    ErrorAnswer = 99, // a request the front does not serve: RspInfo fields only
};

struct Message
{
    std::uint16_t type = 0;
    std::int32_t requestId = 0;
    bool last = true;
    std::vector<std::pair<std::string, std::string>> fields;

    // An answer that carries a record (a query that matched nothing answers without one).
    static constexpr const char *recordMark = "Record";

    void set(const std::string &name, const std::string &value);
    void setInt(const std::string &name, long long value);
    void setDouble(const std::string &name, double value);
    bool has(const std::string &name) const;
    std::string text(const std::string &name) const;
    long long integer(const std::string &name) const;
    double real(const std::string &name) const;
};

std::string encode(const Message &message);

// Cuts frames from a byte stream.
class Decoder
{
public:
    enum Result { NeedMore, Decoded, Bad };
    void append(const char *data, std::size_t size) { m_buffer.append(data, size); }
    Result next(Message &message);

private:
    std::string m_buffer;
};

} // namespace counterwire
