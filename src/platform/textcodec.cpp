#include "platform/textcodec.h"

#include <QTextCodec>
#include <cstring>

namespace {
QTextCodec *gbk()
{
    // GB18030: the counters' 8-bit encoding. GBK is a subset that it encodes and decodes the same
    // way, and it reaches every character beyond GBK in four bytes.
    static QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec;
}
} // namespace

QString TextCodec::fromGbk(const QByteArray &bytes)
{
    return gbk()->toUnicode(bytes);
}

QString TextCodec::fromGbk(const char *text, int size)
{
    if (!text)
        return QString();
    if (size < 0)
        size = static_cast<int>(std::strlen(text));
    return gbk()->toUnicode(text, size);
}

QByteArray TextCodec::toGbk(const QString &text)
{
    return gbk()->fromUnicode(text);
}
