#pragma once

#include <QByteArray>
#include <QString>

// Explicit GBK conversion. The counters and some server texts are GBK (the Windows ANSI code page of
// a Chinese system); we never rely on the process locale to decode them.
class TextCodec
{
public:
    static QString fromGbk(const QByteArray &bytes);
    static QString fromGbk(const char *text, int size = -1);
    static QByteArray toGbk(const QString &text);

    // GB18030, the 8-bit encoding of the CTP counters' texts: GBK is a subset that it encodes and
    // decodes the same way, and it reaches every character beyond GBK in four bytes.
    static QString fromGb18030(const char *text, int size = -1);
    static QByteArray toGb18030(const QString &text);
};
