#include "message/mrvmessageframe.h"

QString MRVMessageFrame::decodeFailureText(const MRVByteBufReadException &e) const
{
    return QStringLiteral("在解析message时发生了错误。e=%1,commandid=%2,sessionid=%3")
        .arg(e.toString(), QString::number(m_commandId), QString::number(m_sessionId));
}

qint8 MRVMessageFrame::readInt8(MRVByteBufReader &reader)
{
    qint8 v = 0;
    reader.readInt8(v);
    return v;
}

qint16 MRVMessageFrame::readInt16(MRVByteBufReader &reader)
{
    qint16 v = 0;
    reader.readInt16(v);
    return v;
}

qint32 MRVMessageFrame::readInt32(MRVByteBufReader &reader)
{
    qint32 v = 0;
    reader.readInt32(v);
    return v;
}

qint64 MRVMessageFrame::readInt64(MRVByteBufReader &reader)
{
    qint64 v = 0;
    reader.readInt64(v);
    return v;
}

float MRVMessageFrame::readFloat(MRVByteBufReader &reader)
{
    float v = 0;
    reader.readFloat(v);
    return v;
}

double MRVMessageFrame::readDouble(MRVByteBufReader &reader)
{
    double v = 0;
    reader.readDouble(v);
    return v;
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
