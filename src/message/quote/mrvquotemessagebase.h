#pragma once

#include "message/mrvmessageframe.h"

#include <QObject>
#include <QString>

// Base of every quote-server message: writes the 9-byte request header (command, session, body
// length), decodes a received body under a guard that turns a short body into a logged failure,
// and keeps the received header bytes. What a non-zero errorID means is each decoder's decision.
class MRVQuoteMessageBase : public QObject, public MRVMessageFrame
{
    Q_OBJECT
public:
    MRVQuoteMessageBase(qint8 commandId, qint32 sessionId);
    ~MRVQuoteMessageBase() override;

    virtual QString toString() = 0;

    // Writes one complete request frame at the writer's cursor.
    bool encodeRequest(MRVByteBufWriter &writer);
    // The reader's cursor stands at the body; its length ends with the frame.
    void decodeResponse(qint8 opcode, qint8 headerFlag, qint8 errorID, MRVByteBufReader &reader);

protected:
    virtual bool decodeResponseExecute(MRVByteBufReader &reader) = 0;
    virtual void encodeRequestExecute(MRVByteBufWriter &writer) = 0;

    // The log line of a refused non-zero errorID: the class name and the errorID. Each decoder
    // logs it from its own source file.
    QString errorIDText() const;

    // n bytes holding UTF-8 text up to the first zero byte.
    static QString readFixedString(MRVByteBufReader &reader, int n);
    // The text's UTF-8 bytes, cut at a character boundary to n, then zeros up to n.
    static void writeFixedString(MRVByteBufWriter &writer, const QString &text, int n);
};
