#pragma once

#include "util/mrvbyteblock.h"
#include "util/mrvbytebufreadexception.h"
#include "util/mrvbytebufreader.h"
#include "util/mrvbytebufwriter.h"

#include <QList>
#include <QString>
#include <utility>

// What the quote and trade frame bases have in common: the received header, the typed field
// helpers their messages read and write with, the body length of a request and the guard around a
// decode. Not a QObject: each base stays the QObject with its own meta-object and its own log lines.
class MRVMessageFrame
{
public:
    qint8 getCommandId() const { return m_commandId; }
    qint32 getSessionId() const { return m_sessionId; }
    qint8 getOpcode() const { return m_opcode; }
    qint8 getHeaderFlag() const { return m_headerFlag; }
    qint8 getErrorID() const { return m_errorID; }
    bool getDecodeResult() const { return m_decodeResult; }

protected:
    MRVMessageFrame(qint8 commandId, qint32 sessionId)
        : m_commandId(commandId)
        , m_sessionId(sessionId)
    {
    }
    ~MRVMessageFrame() = default;

    // Writes the body length as int32, then the body, then sets the length; the header's other
    // fields stand before the writer's cursor.
    template <typename EncodeBody>
    static bool writeLengthAndBody(MRVByteBufWriter &writer, EncodeBody &&encodeBody)
    {
        const int lengthPos = writer.getWritePos();
        writer.writeInt32(0);
        const int bodyStart = writer.getWritePos();
        encodeBody();
        const int end = writer.getWritePos();
        if (!writer.setWritePos(quint32(lengthPos)))
            return false;
        writer.writeInt32(end - bodyStart);
        return writer.setWritePos(quint32(end));
    }

    // Keeps the received header and runs the decoder; a body that ends too soon makes the result
    // false and puts the line to log into failure (the caller logs it, under its own name).
    template <typename Decode>
    void decodeGuarded(qint8 opcode, qint8 headerFlag, qint8 errorID, Decode &&decode, QString &failure)
    {
        m_opcode = opcode;
        m_headerFlag = headerFlag;
        m_errorID = errorID;
        try {
            m_decodeResult = decode();
        } catch (const MRVByteBufReadException &e) {
            m_decodeResult = false;
            failure = decodeFailureText(e);
        }
    }

    // Inline: the push path decodes many of these per frame.
    static qint8 readInt8(MRVByteBufReader &reader)
    {
        qint8 v = 0;
        reader.readInt8(v);
        return v;
    }
    static qint16 readInt16(MRVByteBufReader &reader)
    {
        qint16 v = 0;
        reader.readInt16(v);
        return v;
    }
    static qint32 readInt32(MRVByteBufReader &reader)
    {
        qint32 v = 0;
        reader.readInt32(v);
        return v;
    }
    static qint64 readInt64(MRVByteBufReader &reader)
    {
        qint64 v = 0;
        reader.readInt64(v);
        return v;
    }
    static float readFloat(MRVByteBufReader &reader)
    {
        float v = 0;
        reader.readFloat(v);
        return v;
    }
    static double readDouble(MRVByteBufReader &reader)
    {
        double v = 0;
        reader.readDouble(v);
        return v;
    }
    static QString readString(MRVByteBufReader &reader);
    // A name the terminal shows (instrument, product, exchange, broker): as readString, made
    // visible as sent (MRVStringUtil::visibleName) and cut to MRVStringUtil::shownChars.
    static QString readName(MRVByteBufReader &reader);
    // The last two different strings read at one place of a list item, with their bytes in the
    // body being read (two, so that alternating values such as call and put also repeat).
    struct RepeatedString
    {
        struct Seen
        {
            const char *bytes = nullptr;
            int size = 0;
            QString text;
        };
        Seen seen[2];
        int replaceNext = 0;
    };
    // As readString, for a field that mostly repeats an earlier item's (exchange, product): equal
    // bytes give the earlier string, shared, instead of a new copy per item.
    static QString readRepeatedString(MRVByteBufReader &reader, RepeatedString &last);
    static MRVByteBlock readBytes(MRVByteBufReader &reader, qint16 n);
    // Appends a decoded list item by moving it into its place: QList has no move append, and
    // copying would touch every string of every item once more.
    template <typename T>
    static void appendDecoded(QList<T> &list, T &item)
    {
        list.append(T());
        list.last() = std::move(item);
    }

    static void writeInt8(MRVByteBufWriter &writer, qint8 value) { writer.writeInt8(value); }
    static void writeInt16(MRVByteBufWriter &writer, qint16 value) { writer.writeInt16(value); }
    static void writeInt32(MRVByteBufWriter &writer, qint32 value) { writer.writeInt32(value); }
    static void writeInt64(MRVByteBufWriter &writer, qint64 value) { writer.writeInt64(value); }
    static void writeFloat(MRVByteBufWriter &writer, float value) { writer.writeFloat(value); }
    static void writeDouble(MRVByteBufWriter &writer, double value) { writer.writeDouble(value); }
    static void writeString(MRVByteBufWriter &writer, const QString &value) { writer.writeString(value); }
    static void writeBytes(MRVByteBufWriter &writer, const MRVByteBlock &block) { writer.writeBytes(block); }

    qint8 m_commandId;
    qint32 m_sessionId;
    bool m_decodeResult = false;
    qint8 m_opcode = 0;
    qint8 m_headerFlag = 0;
    qint8 m_errorID = 0;

private:
    QString decodeFailureText(const MRVByteBufReadException &e) const;
};
