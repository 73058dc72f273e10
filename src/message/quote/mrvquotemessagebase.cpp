/*
 * Frames requests and guards decoding for the quote messages, leaving the body itself to the two
 * Execute hooks of the derived class. Both directions go through the inherited frame helpers, and
 * a decoding failure comes back as text that is logged here.
 */
#include "message/quote/mrvquotemessagebase.h"

#include <easylogging++.h>

#include <QByteArray>

MRVQuoteMessageBase::MRVQuoteMessageBase(qint8 commandId, qint32 sessionId)
    : MRVMessageFrame(commandId, sessionId)
{
}

MRVQuoteMessageBase::~MRVQuoteMessageBase() = default;

bool MRVQuoteMessageBase::encodeRequest(MRVByteBufWriter &writer)
{
    writer.writeInt8(m_commandId);
    writer.writeInt32(m_sessionId);
    return writeLengthAndBody(writer, [&] { encodeRequestExecute(writer); });
}

void MRVQuoteMessageBase::decodeResponse(qint8 opcode, qint8 headerFlag, qint8 errorID,
                                         MRVByteBufReader &reader)
{
    QString failure;
    decodeGuarded(opcode, headerFlag, errorID, [&] { return decodeResponseExecute(reader); }, failure);
    if (!failure.isEmpty())
        LOG(ERROR) << failure;
}

QString MRVQuoteMessageBase::errorIDText() const
{
    // metaObject() is virtual, so the name is that of the concrete class.
    return QString::fromLatin1(metaObject()->className())
           + QStringLiteral("返回值errorID错误，其值为%1").arg(m_errorID);
}

QString MRVQuoteMessageBase::readFixedString(MRVByteBufReader &reader, int n)
{
    // Also keeps a negative n from turning into a huge unsigned length.
    if (n <= 0)
        return QString();
    // Read in place: the text is copied once, into the QString.
    const char *p = reader.readRaw(quint32(n));
    // Ids are a few bytes: a plain scan beats a library call here.
    int textLength = 0;
    while (textLength < n && p[textLength] != 0)
        ++textLength;
    return QString::fromUtf8(p, textLength);
}

void MRVQuoteMessageBase::writeFixedString(MRVByteBufWriter &writer, const QString &text, int n)
{
    if (n <= 0)
        return;
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > n) {
        int cut = n;
        // Steps back while the first dropped byte is a UTF-8 continuation byte. Two three-byte
        // characters with n = 4: byte 4 is a continuation, byte 3 starts the second character, so
        // 3 bytes stay and one zero follows.
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    utf8.append(QByteArray(n - utf8.size(), '\0'));
    writer.writeBytes(MRVByteBlock(qint16(n), utf8.constData(), false));
}
