#include "message/quote/mrvquotemessagebase.h"

#include <easylogging++.h>

#include <QByteArray>

MRVQuoteMessageBase::MRVQuoteMessageBase(qint8 commandId, qint32 sessionId)
    : m_commandId(commandId)
    , m_sessionId(sessionId)
{
}

MRVQuoteMessageBase::~MRVQuoteMessageBase() = default;

bool MRVQuoteMessageBase::encodeRequest(MRVByteBufWriter &writer)
{
    writer.writeInt8(m_commandId);
    writer.writeInt32(m_sessionId);
    const int lengthPos = writer.getWritePos();
    writer.writeInt32(0);
    const int bodyStart = writer.getWritePos();
    encodeRequestExecute(writer);
    const int end = writer.getWritePos();
    if (!writer.setWritePos(quint32(lengthPos)))
        return false;
    writer.writeInt32(end - bodyStart);
    return writer.setWritePos(quint32(end));
}

void MRVQuoteMessageBase::decodeResponse(qint8 opcode, qint8 headerFlag, qint8 errorID,
                                         MRVByteBufReader &reader)
{
    m_opcode = opcode;
    m_headerFlag = headerFlag;
    m_errorID = errorID;
    try {
        m_decodeResult = decodeResponseExecute(reader);
    } catch (const MRVByteBufReadException &e) {
        m_decodeResult = false;
        LOG(ERROR) << QStringLiteral("在解析message时发生了错误。e=%1,commandid=%2,sessionid=%3")
                          .arg(e.toString(), QString::number(m_commandId),
                               QString::number(m_sessionId));
    }
}

bool MRVQuoteMessageBase::refuseErrorID() const
{
    LOG(ERROR) << errorIDText();
    return false;
}

QString MRVQuoteMessageBase::errorIDText() const
{
    return QString::fromLatin1(metaObject()->className())
           + QStringLiteral("返回值errorID错误，其值为%1").arg(m_errorID);
}

QString MRVQuoteMessageBase::readString(MRVByteBufReader &reader)
{
    QString v;
    reader.readString(v);
    return v;
}

MRVByteBlock MRVQuoteMessageBase::readBytes(MRVByteBufReader &reader, qint16 n)
{
    MRVByteBlock block(n, nullptr, false);
    reader.readBytes(block);
    return block;
}

QString MRVQuoteMessageBase::readFixedString(MRVByteBufReader &reader, int n)
{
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
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    utf8.append(QByteArray(n - utf8.size(), '\0'));
    writer.writeBytes(MRVByteBlock(qint16(n), utf8.constData(), false));
}
