#include "message/mrvmessageframe.h"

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

MRVByteBlock MRVMessageFrame::readBytes(MRVByteBufReader &reader, qint16 n)
{
    MRVByteBlock block(n, nullptr, false);
    reader.readBytes(block);
    return block;
}
