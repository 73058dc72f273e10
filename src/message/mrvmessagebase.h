#pragma once

#include "message/mrvmessageframe.h"

#include <QObject>
#include <QString>

// Base of every trade-server message: writes the 10-byte request header (command, version,
// session, body length), decodes a received body under a guard that turns a short body into a
// logged failure, and keeps the received header bytes. What a non-zero errorID means is each
// decoder's decision.
class MRVMessageBase : public QObject, public MRVMessageFrame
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

    qint8 getVersion() const { return m_version; }

protected:
    virtual bool decodeResponseExecute(MRVByteBufReader &reader) = 0;
    virtual void encodeRequestExecute(MRVByteBufWriter &writer) = 0;

    // The "refuse and log" rule of a non-zero errorID: logs the class name and the errorID.
    bool refuseErrorID() const;
    // The text of that log line, for classes that log it from their own source file.
    QString errorIDText() const;

    // Order prices: int64 of price × 10000, rounded to the nearest integer.
    static void writePrice(MRVByteBufWriter &writer, double price) { writer.writePrice(price); }

    qint8 m_version;
};
