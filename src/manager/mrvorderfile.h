#pragma once

#include "model/mrvinstrumentresolution.h"
#include "model/mrvordermodel.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The order file: working orders as comma-separated lines of 11 fields (trader id, instrument,
// direction, offset, price, volume left, hedge, custom number, condition type, stop price, price
// type), to be placed again later. Lines are joined by CRLF with no line end after the last one.
class MRVOrderFile
{
public:
    static constexpr int fieldCount = 11;
    static constexpr int immediately = '1'; // the condition type of an order without a condition

    // One line read back: what placing the order again needs.
    struct Line
    {
        QString traderId;
        QString instrumentId;
        int direction = 0;
        int offset = 0;
        double price = 0.0;
        int volume = 0;
        int hedge = 0;
        int conditionType = immediately; // a character code, as the order record carries it
        double stopPrice = 0.0;
        // The instrument as resolved when the line is taken for an order; what its order carries.
        MRVInstrumentResolution instrument;
        // A held conditional order: placed plain, it would go out at once without its condition.
        bool conditional() const { return conditionType != immediately; }
    };

    static QString formatLine(const QString &traderId, const MRVOrderModel &order);
    // Every order of the map, the trader ids in ascending text order, each trader's in list order.
    static QStringList formatLines(const QMap<QString, QList<MRVOrderModel>> &orders);
    // Replaces the file's content as a whole: a failed write leaves the old file as it was.
    static bool write(const QString &path, const QStringList &lines);
    // The file's lines that are not empty; false when it cannot be read.
    static bool readLines(const QString &path, QStringList *lines);
    // True only for a line whose 11 fields all convert and hold values an order can carry; nothing
    // is read as 0 by default.
    // The ids are read without surrounding blanks.
    static bool parseLine(const QString &text, Line *line);
    // Why a parsed line, its instrument resolved, cannot be placed as the order windows would place
    // it (an instrument nobody lists, a price off its tick grid, more lots than the order window
    // takes); empty when it can.
    static QString refusal(const Line &line);
};
