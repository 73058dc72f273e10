/*
 * Converts working orders to text lines and back, and says why a line read back cannot be placed.
 * Saving goes through formatLines() and write(); loading goes through readLines(), parseLine() and
 * refusal(). Between the last two the caller must fill the line's instrument, which parseLine()
 * leaves at its default. formatLine() and parseLine() have to agree on the field order, as fields
 * are known by position alone.
 */
#include "manager/mrvorderfile.h"

#include "manager/mrvorderfanout.h"
#include "model/orderconfirminfo.h"
#include "util/mrvstringutil.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace {

// Three fixed decimals: 3275.5 becomes 3275.500, and 0.1236 is rounded to 0.124.
QString price(double value)
{
    return QString::asprintf("%.3f", value);
}

// An empty field or one like 1.5 fails and leaves 0 in value, so only the return tells a real 0
// from a failure.
bool toInt(const QString &field, int *value)
{
    bool ok = false;
    *value = field.toInt(&ok, 10);
    return ok;
}

bool toDouble(const QString &field, double *value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(field, &ok);
    // The conversion accepts inf and nan, which no order price can be.
    return ok && std::isfinite(*value);
}

} // namespace

QString MRVOrderFile::formatLine(const QString &traderId, const MRVOrderModel &o)
{
    // Volume is what is left: an order for 5 with 2 filled is saved as 3. The condition type goes
    // out as a number, so the character '1' is written as 49.
    return QStringList{traderId,
                       o.m_instrumentCode,
                       QString::number(o.m_directionType),
                       QString::number(o.m_offsetType),
                       price(o.m_price),
                       QString::number(o.volumnLeft),
                       QString::number(o.hedgeType),
                       QString::number(o.custom),
                       QString::number(o.conditionType),
                       price(o.stopPrice),
                       QString::number(o.priceType)}
        .join(QLatin1Char(','));
}

QStringList MRVOrderFile::formatLines(const QMap<QString, QList<MRVOrderModel>> &orders)
{
    QStringList lines;
    for (auto it = orders.constBegin(); it != orders.constEnd(); ++it) {
        for (const MRVOrderModel &o : it.value())
            lines << formatLine(it.key(), o);
    }
    return lines;
}

bool MRVOrderFile::write(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    // Opened without the Text flag, because on Windows that would turn the joined CRLF into CR CR
    // LF.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Every character is ASCII: digits, signs, points, commas and instrument ids.
    const QByteArray bytes = lines.join(QStringLiteral("\r\n")).toLatin1();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so success is not known before commit() returns.
    return file.commit();
}

bool MRVOrderFile::readLines(const QString &path, QStringList *lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        // Lines are added to what the list already holds. A line of blanks is not empty: it is
        // kept and then fails the field count in parseLine().
        if (!line.isEmpty())
            lines->append(line);
    }
    return true;
}

bool MRVOrderFile::parseLine(const QString &text, Line *line)
{
    // Empty parts are kept so that a blank field cannot shift the later ones; a blank number then
    // fails its conversion.
    const QStringList f = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (f.size() != fieldCount)
        return false;
    // Filled locally, so the caller's line stays untouched on every failure.
    Line l;
    l.traderId = f.at(0).trimmed();
    l.instrumentId = f.at(1).trimmed();
    // The custom number and price type must convert but are then dropped.
    int custom = 0, condition = 0, priceType = 0;
    double stopPrice = 0;
    if (!toInt(f.at(2), &l.direction) || !toInt(f.at(3), &l.offset) || !toDouble(f.at(4), &l.price)
        || !toInt(f.at(5), &l.volume) || !toInt(f.at(6), &l.hedge) || !toInt(f.at(7), &custom)
        || !toInt(f.at(8), &condition) || !toDouble(f.at(9), &stopPrice) || !toInt(f.at(10), &priceType))
        return false;
    // A combination skips the isValidPrice() test; its price only has to be finite.
    const bool combination = MRVStringUtil::isCombinationInstrumentID(l.instrumentId);
    const bool usable = !l.instrumentId.isEmpty() && (l.direction == 0 || l.direction == 1)
                        && l.offset >= 0 && l.offset <= 2
                        && (l.hedge == 0 || l.hedge == 1 || l.hedge == 2 || l.hedge == 5) && l.volume > 0
                        && (combination || MRVStringUtil::isValidPrice(l.price));
    if (!usable)
        return false;
    l.conditionType = condition;
    l.stopPrice = stopPrice;
    *line = l;
    return true;
}

QString MRVOrderFile::refusal(const Line &line)
{
    // Checked first, since the grid test below relies on a resolved instrument.
    if (!line.instrument.ok)
        return QStringLiteral("合约%1不存在").arg(line.instrumentId);
    // A file's price is a decimal as typed: exactly on the grid, or refused.
    if (!line.instrument.isOnGrid(line.price, true))
        return QStringLiteral("价格%1不在最小变动价位上").arg(QString::number(line.price, 'g', 12));
    // A volume equal to the limit still passes.
    if (line.volume > orderWindowMaxVolume)
        return QStringLiteral("手数%1超过了单笔上限%2").arg(line.volume).arg(orderWindowMaxVolume);
    return QString();
}
