/*
 * Frames trade-server requests and decodes replies, leaving the body to the subclass hooks.
 */
#include "message/mrvmessagebase.h"

#include <easylogging++.h>

MRVMessageBase::MRVMessageBase(qint8 commandId, qint32 sessionId, qint8 version)
    : MRVMessageFrame(commandId, sessionId)
    , m_version(version)
{
}

MRVMessageBase::~MRVMessageBase() = default;

bool MRVMessageBase::encodeRequest(MRVByteBufWriter &writer)
{
    writer.writeInt8(m_commandId);
    writer.writeInt8(m_version);
    writer.writeInt32(m_sessionId);
    // The length counts the body alone: a 12-byte body gives 12 in a 22-byte frame.
    return writeLengthAndBody(writer, [&] { encodeRequestExecute(writer); });
}

void MRVMessageBase::decodeResponse(qint8 opcode, qint8 headerFlag, qint8 errorID,
                                    MRVByteBufReader &reader)
{
    QString failure;
    // A decoder that returns false without throwing leaves failure empty, so a refusal is logged
    // only if the decoder does so.
    decodeGuarded(opcode, headerFlag, errorID, [&] { return decodeResponseExecute(reader); }, failure);
    if (!failure.isEmpty())
        LOG(ERROR) << failure;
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
