#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How a user-centre reply value becomes a record field. A missing key, null, array or object gives
// the reader's fall-back (0, false or an empty text), never the record's own default.
class MRVHttpValueReader
{
public:
    // A number to the nearest integer (halves upward, clamped to the type); a decimal integer text
    // parsed (else 0); true/false as 1/0.
    static int readInt(const QJsonValue &value);
    static qint64 readInt64(const QJsonValue &value);
    // A number unchanged; a decimal text parsed (else 0); true/false as 1/0.
    static double readDouble(const QJsonValue &value);
    // true/false; a number is true when non-zero; a text unless empty, "0" or "false" (any case).
    static bool readBool(const QJsonValue &value);
    // A string unchanged; a number as its shortest decimal text; true/false as "true"/"false".
    static QString readText(const QJsonValue &value);
    // A string unchanged; anything else empty.
    static QString readString(const QJsonValue &value);
    // A number holding a whole value; a fraction, a text or a truth value gives 0.
    static qint64 readWhole(const QJsonValue &value);

    static int readInt(const QJsonObject &o, const QString &key) { return readInt(o.value(key)); }
    static qint64 readInt64(const QJsonObject &o, const QString &key) { return readInt64(o.value(key)); }
    static double readDouble(const QJsonObject &o, const QString &key) { return readDouble(o.value(key)); }
    static bool readBool(const QJsonObject &o, const QString &key) { return readBool(o.value(key)); }
    static QString readText(const QJsonObject &o, const QString &key) { return readText(o.value(key)); }
    static QString readString(const QJsonObject &o, const QString &key) { return readString(o.value(key)); }
    static qint64 readWhole(const QJsonObject &o, const QString &key) { return readWhole(o.value(key)); }
};
