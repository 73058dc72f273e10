/*
 * Converts between QString and the two Chinese encodings through Qt codecs that two file-local
 * helpers look up once and share across calls.
 */
#include "platform/textcodec.h"

#include <QTextCodec>
#include <cstring>

namespace {
QTextCodec *gbk()
{
    // GB18030 is a superset of GBK that decodes every GBK byte sequence the same way.
    static QTextCodec *codec = QTextCodec::codecForName("GBK") ? QTextCodec::codecForName("GBK")
                                                                : QTextCodec::codecForName("GB18030");
    return codec;
}
QTextCodec *gb18030()
{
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
    // A negative size means NUL-terminated text; size 0 stays 0 and gives an empty string.
    if (size < 0)
        size = static_cast<int>(std::strlen(text));
    return gbk()->toUnicode(text, size);
}

QByteArray TextCodec::toGbk(const QString &text)
{
    // Under the GBK codec, characters outside GBK become a substitute and don't survive a round
    // trip.
    return gbk()->fromUnicode(text);
}

QString TextCodec::fromGb18030(const char *text, int size)
{
    if (!text)
        return QString();
    if (size < 0)
        size = static_cast<int>(std::strlen(text));
    return gb18030()->toUnicode(text, size);
}

QByteArray TextCodec::toGb18030(const QString &text)
{
    // One QChar may become four bytes, so measure the result, not text.
    return gb18030()->fromUnicode(text);
}
