#pragma once

#include "util/mrvbyteblock.h"
#include "util/mrvbytebufreader.h"
#include "util/mrvbytebufwriter.h"

#include <QObject>
#include <QString>

// Base of every trade-server message: writes the 10-byte request header (command, version,
// session, body length), decodes a received body under a guard that turns a short body into a
// logged failure, and keeps the received header bytes. What a non-zero errorID means is each
// decoder's decision.
class MRVMessageBase : public QObject
{
    Q_OBJECT
public:
    static constexpr qint8 protocolVersion = 4;

    MRVMessageBase(qint8 commandId, qint32 sessionId, qint8 version = protocolVersion);
    ~MRVMessageBase() override;

    virtual QString toString() = 0;

    // Writes one complete request frame at the writer's cursor.
    bool encodeRequest(MRVByteBufWriter &writer);
    // The reader's cursor stands at the body; its length ends with the frame.
    void decodeResponse(qint8 opcode, qint8 headerFlag, qint8 errorID, MRVByteBufReader &reader);

    qint8 getCommandId() const { return m_commandId; }
    qint32 getSessionId() const { return m_sessionId; }
    qint8 getVersion() const { return m_version; }
    qint8 getOpcode() const { return m_opcode; }
    qint8 getHeaderFlag() const { return m_headerFlag; }
    qint8 getErrorID() const { return m_errorID; }
    bool getDecodeResult() const { return m_decodeResult; }

protected:
    virtual bool decodeResponseExecute(MRVByteBufReader &reader) = 0;
    virtual void encodeRequestExecute(MRVByteBufWriter &writer) = 0;

    // The "refuse and log" rule of a non-zero errorID: logs the class name and the errorID.
    bool refuseErrorID() const;
    // The text of that log line, for classes that log it from their own source file.
    QString errorIDText() const;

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
    static MRVByteBlock readBytes(MRVByteBufReader &reader, qint16 n);

    static void writeInt8(MRVByteBufWriter &writer, qint8 value) { writer.writeInt8(value); }
    static void writeInt16(MRVByteBufWriter &writer, qint16 value) { writer.writeInt16(value); }
    static void writeInt32(MRVByteBufWriter &writer, qint32 value) { writer.writeInt32(value); }
    static void writeInt64(MRVByteBufWriter &writer, qint64 value) { writer.writeInt64(value); }
    static void writeFloat(MRVByteBufWriter &writer, float value) { writer.writeFloat(value); }
    static void writeDouble(MRVByteBufWriter &writer, double value) { writer.writeDouble(value); }
    static void writeString(MRVByteBufWriter &writer, const QString &value) { writer.writeString(value); }
    static void writeBytes(MRVByteBufWriter &writer, const MRVByteBlock &block) { writer.writeBytes(block); }
    // Order prices: int64 of price × 10000, rounded to the nearest integer.
    static void writePrice(MRVByteBufWriter &writer, double price) { writer.writePrice(price); }

    qint8 m_commandId;
    qint32 m_sessionId;
    qint8 m_version;
    bool m_decodeResult = false;
    qint8 m_opcode = 0;
    qint8 m_headerFlag = 0;
    qint8 m_errorID = 0;
};
