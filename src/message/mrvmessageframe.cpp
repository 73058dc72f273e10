/*
 * Supplies the out-of-line field readers and the failure text for decodeGuarded().
 */
#include "message/mrvmessageframe.h"

#include "util/mrvstringutil.h"

#include <cstring>

QString MRVMessageFrame::decodeFailureText(const MRVByteBufReadException &e) const
{
    return QStringLiteral("在解析message时发生了错误。e=%1,commandid=%2,sessionid=%3")
        .arg(e.toString(), QString::number(m_commandId), QString::number(m_sessionId));
}

QString MRVMessageFrame::readString(MRVByteBufReader &reader)
{
    QString v;
    reader.readString(v);
    return v;
}

QString MRVMessageFrame::readName(MRVByteBufReader &reader)
{
    // A name is only shown: it is cut where it arrives to what a line can show.
    return MRVStringUtil::bounded(MRVStringUtil::visibleName(readString(reader)));
}

QString MRVMessageFrame::readRepeatedString(MRVByteBufReader &reader, RepeatedString &last)
{
    qint16 n = 0;
    reader.readInt16(n);
    // An empty or negative length consumes just the two length bytes and leaves the remembered
    // strings alone.
    if (n <= 0)
        return QString();
    const char *p = reader.readRaw(quint32(n));
    for (const RepeatedString::Seen &s : last.seen) {
        // Compares raw bytes before any UTF-8 conversion; the pointers lead into the body, so the
        // cache must not outlive it.
        if (s.bytes && s.size == n && std::memcmp(s.bytes, p, size_t(n)) == 0)
            return s.text;
    }
    RepeatedString::Seen &s = last.seen[last.replaceNext];
    // Slots are replaced in turn and a hit does not change the turn: after A, B, A, C the slots
    // hold C and B.
    last.replaceNext = 1 - last.replaceNext;
    s.bytes = p;
    s.size = n;
    s.text = QString::fromUtf8(p, n);
    return s.text;
}

MRVByteBlock MRVMessageFrame::readBytes(MRVByteBufReader &reader, qint16 n)
{
    MRVByteBlock block(n, nullptr, false);
    reader.readBytes(block);
    return block;
}
