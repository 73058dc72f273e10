#include "message/mrvmessagebase.h"

#include <easylogging++.h>

MRVMessageBase::MRVMessageBase(qint8 commandId, qint32 sessionId, qint8 version)
    : m_commandId(commandId)
    , m_sessionId(sessionId)
    , m_version(version)
{
}

MRVMessageBase::~MRVMessageBase() = default;

bool MRVMessageBase::encodeRequest(MRVByteBufWriter &writer)
{
    writer.writeInt8(m_commandId);
    writer.writeInt8(m_version);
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

void MRVMessageBase::decodeResponse(qint8 opcode, qint8 headerFlag, qint8 errorID,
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

bool MRVMessageBase::refuseErrorID() const
{
    LOG(ERROR) << errorIDText();
    return false;
}

QString MRVMessageBase::errorIDText() const
{
    return QString::fromLatin1(metaObject()->className())
           + QStringLiteral("返回值errorID错误，其值为%1").arg(m_errorID);
}

QString MRVMessageBase::readString(MRVByteBufReader &reader)
{
    QString v;
    reader.readString(v);
    return v;
}

MRVByteBlock MRVMessageBase::readBytes(MRVByteBufReader &reader, qint16 n)
{
    MRVByteBlock block(n, nullptr, false);
    reader.readBytes(block);
    return block;
}
