/*
 * Turns messages into length-prefixed frames and cuts them back out of buffered bytes. A message
 * keeps its fields as an ordered list of name and text pairs, which the typed setters format into
 * and the typed readers parse on each call. encode() and Decoder::next() spell out the same
 * big-endian layout separately, so a change to one needs the matching change in the other.
 */
#include "sim/counterwire.h"

#include <cstdio>
#include <cstdlib>

namespace counterwire {

namespace {

void putU16(std::string &out, std::uint16_t v)
{
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xff));
}

void putU32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xff));
}

std::uint32_t getU32(const std::string &in, std::size_t at)
{
    std::uint32_t v = 0;
    // The unsigned cast keeps a byte of 0x80 or above from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | std::uint8_t(in[at + i]);
    return v;
}

std::uint16_t getU16(const std::string &in, std::size_t at)
{
    return std::uint16_t((std::uint8_t(in[at]) << 8) | std::uint8_t(in[at + 1]));
}

} // namespace

// A repeated name overwrites the value in place, so it travels once, at its first position.
void Message::set(const std::string &name, const std::string &value)
{
    for (auto &field : fields) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields.emplace_back(name, value);
}

void Message::setInt(const std::string &name, long long value)
{
    set(name, std::to_string(value));
}

void Message::setDouble(const std::string &name, double value)
{
    // Seventeen significant digits bring a finite double back unchanged: 0.1 goes as
    // 0.10000000000000001.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    set(name, text);
}

bool Message::has(const std::string &name) const
{
    for (const auto &field : fields)
        if (field.first == name)
            return true;
    return false;
}

std::string Message::text(const std::string &name) const
{
    for (const auto &field : fields)
        if (field.first == name)
            return field.second;
    // A missing field reads like an empty one, and as 0 in integer() and real(); has() tells them
    // apart.
    return std::string();
}

long long Message::integer(const std::string &name) const
{
    return std::strtoll(text(name).c_str(), nullptr, 10);
}

double Message::real(const std::string &name) const
{
    return std::strtod(text(name).c_str(), nullptr);
}

std::string encode(const Message &message)
{
    std::string body;
    body.push_back(char(wireVersion));
    putU16(body, message.type);
    putU32(body, std::uint32_t(message.requestId));
    body.push_back(message.last ? 1 : 0);
    putU16(body, std::uint16_t(message.fields.size()));
    for (const auto &field : message.fields) {
        body.push_back(char(std::uint8_t(field.first.size())));
        body += field.first.substr(0, 255);
        putU32(body, std::uint32_t(field.second.size()));
        body += field.second;
    }
    std::string frame;
    putU32(frame, std::uint32_t(body.size()));
    return frame + body;
}

Decoder::Result Decoder::next(Message &message)
{
    if (m_buffer.size() < 4)
        return NeedMore;
    const std::uint32_t length = getU32(m_buffer, 0);
    // The fixed header takes 1 + 2 + 4 + 1 + 2 = 10 bytes, so a message without fields has length
    // 10 and fills 14 bytes with its prefix. An impossible length is reported before waiting for
    // its body.
    if (length < 10 || length > maxFrameLength)
        return Bad;
    if (m_buffer.size() < 4 + std::size_t(length))
        return NeedMore;
    const std::string body = m_buffer.substr(4, length);
    m_buffer.erase(0, 4 + std::size_t(length));
    if (std::uint8_t(body[0]) != wireVersion)
        return Bad;
    message = Message();
    message.type = getU16(body, 1);
    message.requestId = std::int32_t(getU32(body, 3));
    message.last = (body[7] & 1) != 0;
    const std::uint16_t count = getU16(body, 8);
    std::size_t at = 10;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (at + 1 > body.size())
            return Bad;
        const std::size_t nameLength = std::uint8_t(body[at++]);
        if (at + nameLength + 4 > body.size())
            return Bad;
        std::string name = body.substr(at, nameLength);
        at += nameLength;
        const std::uint32_t valueLength = getU32(body, at);
        at += 4;
        // The check before the name leaves at within the body, so this subtraction cannot wrap.
        if (valueLength > body.size() - at)
            return Bad;
        message.fields.emplace_back(std::move(name), body.substr(at, valueLength));
        at += valueLength;
    }
    return Decoded;
}

} // namespace counterwire
