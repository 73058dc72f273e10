#pragma once

#include <QByteArray>
#include <QString>

// Explicit conversion for the 8-bit Chinese encoding of the counters and some server texts: GB18030,
// of which GBK (the Windows ANSI code page of a Chinese system) is a subset; we never rely on the
// process locale to decode them.
class TextCodec
{
public:
    static QString fromGbk(const QByteArray &bytes);
    static QString fromGbk(const char *text, int size = -1);
    static QByteArray toGbk(const QString &text);
};
