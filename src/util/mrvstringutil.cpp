#include "util/mrvstringutil.h"

#include "util/ctpconditionordertexts.h"
#include "platform/monotonicwait.h"
#include "platform/textcodec.h"
#include "util/mrvpinyintable.h"

#include <easylogging++.h>

#include <atomic>

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>
#include <QObject>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

QString codeText(const char *text)
{
    return QObject::tr(text);
}

QString fallback(const char *text, int code)
{
    return QObject::tr(text).arg(code);
}

} // namespace

QString MRVStringUtil::getCommandResultText(int code)
{
    switch (code) {
    case 0: return codeText("成功");
    case -999: return codeText("账户连接状态错误");
    case -1000: return codeText("未能找到该账户");
    case -9999: return codeText("发生了未知错误");
    default: return fallback("无法识别的错误代码:%1", code);
    }
}

QString MRVStringUtil::getTraderStatusText(int code)
{
    switch (code) {
    case 0: return codeText("未连接");
    case 1: return codeText("正在连接");
    case 2: return codeText("正在登录");
    case 3: return codeText("正在确认");
    case 4: return codeText("登录失败");
    case 5: return codeText("已确认");
    case 6: return codeText("确认失败");
    case 7: return codeText("正在断开");
    case 8: return codeText("已断开");
    case 9: return codeText("连接错误");
    default: return codeText("无效状态");
    }
}

QString MRVStringUtil::getOrderInsertResultText(int code)
{
    switch (code) {
    case 0: return codeText("下单发送成功");
    case -1: return codeText("发生了CTP通用错误");
    case -10: return codeText("服务器端登录状态发生了错误");
    case -20: return codeText("当前风控状态禁止开仓");
    case -21: return codeText("当前风控状态禁止平仓");
    case -100: return codeText("发生了重复下单错误");
    default: return fallback("无法识别的下单错误代码:%1", code);
    }
}

QString MRVStringUtil::getCloseOrderInsertResultText(int code)
{
    switch (code) {
    case 0: return codeText("下单发送成功");
    case -1: return codeText("发生了CTP通用错误");
    case -2: return codeText("没有该合约的持仓");
    case -3: return codeText("该持仓已经正在被平仓");
    case -10: return codeText("服务器端登录状态发生了错误");
    case -20: return codeText("当前风控状态禁止开仓");
    case -21: return codeText("当前风控状态禁止平仓");
    case -22: return codeText("当前风控状态禁止开仓与平仓");
    default: return fallback("无法识别的下单错误代码:%1", code);
    }
}

QString MRVStringUtil::getOrderActionResultText(int code)
{
    switch (code) {
    case 0: return codeText("撤单发送成功");
    case -1: return codeText("发生了CTP通用错误");
    case -10: return codeText("服务器端登录状态发生了错误");
    default: return fallback("无法识别的撤单错误代码:%1", code);
    }
}

QString MRVStringUtil::getOrderStatusText(int code)
{
    switch (code) {
    case 0: return codeText("未成交");
    case 1: return codeText("部分成交");
    case 2: return codeText("已成交");
    case 3: return codeText("已取消");
    case 4: return codeText("错误");
    case 5: return codeText("已触发");
    default: return fallback("无法识别的下单状态代码:%1", code);
    }
}

QString MRVStringUtil::getOffsetText(int code)
{
    switch (code) {
    case 0: return codeText("开仓");
    case 1: return codeText("平仓");
    case 2: return codeText("平今");
    default: return fallback("无法识别的开平代码:%1", code);
    }
}

QString MRVStringUtil::getHedgeText(int code)
{
    switch (code) {
    case 0: return codeText("投机");
    case 1: return codeText("套利");
    case 2: return codeText("保值");
    case 5: return codeText("做市商");
    default: return fallback("无法识别的投保代码:%1", code);
    }
}

QString MRVStringUtil::getOpenPermissionText(int code)
{
    switch (code) {
    case 0: return codeText("禁");
    case 1: return codeText("部");
    case 2: return codeText("可");
    default: return QStringLiteral("?");
    }
}

QString MRVStringUtil::getClosePermissionText(int code)
{
    return getOpenPermissionText(code);
}

QString MRVStringUtil::getWarnText(int code)
{
    switch (code) {
    case 0: return codeText("无");
    case 1: return codeText("有");
    default: return QStringLiteral("?");
    }
}

QString MRVStringUtil::getTriggerModeText(int code)
{
    return CTPConditionOrderTexts::sharedText(CTPConditionOrderTexts::TriggerMode, code);
}

QString MRVStringUtil::getPriceInputModeText(int code)
{
    return CTPConditionOrderTexts::sharedText(CTPConditionOrderTexts::PriceInputMode, code);
}

QString MRVStringUtil::getValidTimeRangeText(int code)
{
    return CTPConditionOrderTexts::sharedText(CTPConditionOrderTexts::ValidTimeRange, code);
}

bool MRVStringUtil::isCombinationInstrumentID(const QString &id)
{
    // Only an id with an ampersand can be a spread: most ids are ruled out before the upper-cased
    // copy (upper-casing leaves the ampersand as it is).
    if (!id.contains(QLatin1Char('&')))
        return false;
    const QString upper = id.toUpper();
    // "SP" also covers "SPD" and "SPC".
    if (upper.startsWith(QLatin1String("SP")) || upper.startsWith(QLatin1String("IPS")))
        return true;
    LOG(ERROR) << QStringLiteral("合约的首字母无法判断:%1").arg(upper);
    return false;
}

bool MRVStringUtil::isOptionInstrumentID(const QString &id)
{
    if (id.trimmed().isEmpty())
        return false;
    if (isCombinationInstrumentID(id))
        return false;
    if (id.size() < 8)
        return false;
    return id.contains(QLatin1Char('P')) || id.contains(QLatin1Char('C'));
}

QString MRVStringUtil::formatPrice2(double value)
{
    return QString::asprintf("%.2f", value);
}

namespace {

// The step of a grid: a tick of 0.2f is 0.2000000030 as a double, six decimals recover the 0.2 it
// stands for; without a tick, the decimals' step.
double gridStep(double tick, int decimals)
{
    return tick > 0.0 ? std::round(tick * 1e6) / 1e6 : std::pow(10.0, -qBound(0, decimals, 6));
}

} // namespace

bool MRVStringUtil::isOnTickGrid(double price, double tick, int decimals)
{
    const double step = gridStep(tick, decimals);
    if (!std::isfinite(price) || !(step > 0.0))
        return true;
    // A float is within 6e-8 of the price it stands for: a hundredth of a step covers that up to
    // 160000 steps (IF at 8000 is 40000 steps of 0.2), while a price typed with the product's
    // decimals between two steps is a fiftieth of a step off or more (a tick of 50).
    const double steps = price / step;
    return std::abs(steps - std::round(steps)) <= 0.01;
}

bool MRVStringUtil::isExactlyOnTickGrid(double price, double tick, int decimals)
{
    // roundToTick gives the double nearest to the grid's decimal, as the conversion of a typed
    // decimal does: the two are equal exactly when the typed decimal is that grid price.
    return std::isfinite(price) && roundToTick(price, tick, decimals) == price;
}

QString MRVStringUtil::halfWidthText(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const ushort u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(ushort(u - 0xFEE0));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

QString MRVStringUtil::asciiNumberText(const QString &text)
{
    QString out = halfWidthText(text);
    for (QChar &c : out) {
        const ushort u = c.unicode();
        if (u == 0x3002 || u == QLatin1Char(',').unicode())
            c = QLatin1Char('.');
        else if (u == 0x2212)
            c = QLatin1Char('-');
    }
    return out;
}

namespace {

bool invisibleInName(ushort u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F
        || (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString MRVStringUtil::visibleName(const QString &name)
{
    const QChar *begin = name.constData();
    const QChar *end = begin + name.size();
    const QChar *first = std::find_if(begin, end, [](QChar c) { return invisibleInName(c.unicode()); });
    if (first == end)
        return name;
    QString out;
    out.reserve(name.size());
    out.append(begin, int(first - begin));
    for (const QChar *p = first; p != end; ++p) {
        if (!invisibleInName(p->unicode()))
            out.append(*p);
    }
    return out;
}

QString MRVStringUtil::bounded(const QString &text, int most)
{
    if (text.size() <= most)
        return text;
    int cut = most;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

double MRVStringUtil::roundToTick(double price, double tick, int decimals)
{
    if (!std::isfinite(price))
        return price;
    const double step = gridStep(tick, decimals);
    if (!(step > 0.0))
        return price;
    // The decimals of the step (at most six): 30001 steps of 0.2 are 6000.200000000001 as doubles.
    int places = 0;
    double scale = 1.0;
    while (places < 6 && std::abs(step * scale - std::round(step * scale)) > 1e-9 * scale) {
        ++places;
        scale *= 10.0;
    }
    return std::round(std::round(price / step) * step * scale) / scale;
}

QString MRVStringUtil::formatRisk(double fund, double risk)
{
    if (!(fund > 0) || !std::isfinite(risk))
        return QStringLiteral("——");
    return formatDouble(risk * 100, 2) + QLatin1Char('%');
}

QString MRVStringUtil::formatDouble(double value, int decimals)
{
    if (decimals < 1) {
        char digits[24];
        if (const int count = wholeDigits(value, digits))
            return QString::fromLatin1(digits, count);
        return QString::asprintf("%.0f", std::round(value));
    }
    return QString::asprintf("%.*f", decimals, value);
}

int MRVStringUtil::wholeDigits(double value, char (&buf)[24])
{
    // Halves away from zero (qRound rounds -2.5 to -2), and -0 prints as 0.
    double rounded = std::round(value);
    if (rounded == 0.0)
        rounded = 0.0;
    // Every price fits an integer: the quick path, the same digits as the long form.
    if (!(std::abs(rounded) < 9.0e15))
        return 0;
    return int(std::to_chars(buf, buf + sizeof buf, qint64(rounded)).ptr - buf);
}

double MRVStringUtil::orderPrice(float price)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, price).ptr;
    double value = double(price);
    std::from_chars(text, end, value);
    return value;
}

namespace {
// Set once by the option instrument manager, read from any thread.
std::atomic<MRVStringUtil::OptionProductLookup> s_optionProductLookup{nullptr};
} // namespace

void MRVStringUtil::setOptionProductLookup(OptionProductLookup lookup)
{
    s_optionProductLookup.store(lookup);
}

QString MRVStringUtil::getProductIDFromInstrumentID(const QString &id)
{
    if (isOptionInstrumentID(id)) {
        const OptionProductLookup lookup = s_optionProductLookup.load();
        return lookup ? lookup(id) : QString();
    }
    for (int i = id.size() - 1; i >= 0; --i) {
        if (!id.at(i).isDigit())
            return id.left(i + 1).toUpper();
    }
    LOG(ERROR) << QStringLiteral("未能获取到%1的productID").arg(id);
    return QString();
}

QString MRVStringUtil::encodeNameForKey(const QString &name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), QByteArrayLiteral(".")));
}

QString MRVStringUtil::getPinYin(const QString &text)
{
    const QByteArray bytes = TextCodec::toGbk(text);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    const auto first = MRVPinyinTable::entries;
    const auto last = MRVPinyinTable::entries + MRVPinyinTable::count;
    for (int i = 0; i < bytes.size();) {
        const int b1 = static_cast<unsigned char>(bytes.at(i));
        if (b1 < 0x80) {
            out.append(static_cast<char>(b1));
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size())
            break; // a lead byte without its partner: nothing to spell
        const int b2 = static_cast<unsigned char>(bytes.at(i + 1));
        if (b1 == 0xFF && b2 >= 0x01 && b2 <= 0x7F) {
            // No GBK character: skip the lone byte, keep what follows.
            ++i;
            continue;
        }
        const int v = b1 * 256 + b2 - 65536; // the GB code as a negative number: 0xB0A1 is -20319
        // The last boundary not above v; codes below the first boundary (symbols) spell nothing.
        const auto after = std::upper_bound(first, last, v,
                                            [](int code, const MRVPinyinBoundary &e) { return code < e.code; });
        if (after != first)
            out.append((after - 1)->syllable);
        i += 2;
    }
    return QString::fromLatin1(out);
}

void MRVStringUtil::waitMs(int ms)
{
    MonotonicWait::waitMs(ms);
}
