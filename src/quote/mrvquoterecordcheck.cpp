/*
 * Decides whether received numbers are usable and words the refusal of those that are not. The
 * faultOf overloads return an empty text for a usable record, and callers pass any other text to a
 * Refusals object. That object gathers lines while a list is processed and writes them to the log
 * view in its destructor, so its scope decides when they appear.
 */
#include "quote/mrvquoterecordcheck.h"

#include "model/mrvinstrumentmodel.h"
#include "model/mrvproductmodel.h"
#include "service/mrvlogmanager.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>

#include <cmath>

namespace {
// Supplies a fixed translation context, as the class is no QObject with a tr of its own.
QString tr(const char *text)
{
    return QCoreApplication::translate("MRVQuoteRecordCheck", text);
}
} // namespace

bool MRVQuoteRecordCheck::soundTick(double tick)
{
    return std::isfinite(tick) && tick > 0.0 && tick <= maxPrice;
}

bool MRVQuoteRecordCheck::soundMultiple(qint64 multiple)
{
    return multiple > 0;
}

bool MRVQuoteRecordCheck::soundPrice(double price)
{
    return std::isfinite(price) && std::abs(price) <= maxPrice;
}

bool MRVQuoteRecordCheck::soundVolume(qint64 volume)
{
    return volume >= 0;
}

QString MRVQuoteRecordCheck::faultOf(const MRVProductModel &product)
{
    if (!soundTick(double(product.m_priceTick)))
        return tr("最小变动价位为%1").arg(double(product.m_priceTick));
    return QString();
}

QString MRVQuoteRecordCheck::faultOf(const MRVInstrumentModel &instrument)
{
    // A combination is ordered at its first leg's multiple: its own may be anything.
    if (!soundMultiple(instrument.m_volumeMultiple) && !MRVStringUtil::isCombinationInstrumentID(instrument.m_instrumentID))
        return tr("合约乘数为%1").arg(instrument.m_volumeMultiple);
    return QString();
}

QString MRVQuoteRecordCheck::refusalText(const QString &what, const QString &id, const QString &fault)
{
    return tr("行情服务器发来的%1%2%3，不能使用，已拒收；收到有效数据前不能下单").arg(what, id, fault);
}

void MRVQuoteRecordCheck::Refusals::add(const QString &id, const QString &fault)
{
    // The count goes on rising after the stored lines stop. With said at 5, eight refusals store
    // five lines, and the destructor reports the remaining 3 as a number.
    if (m_count++ < said)
        m_lines.append(refusalText(m_what, id, fault));
}

MRVQuoteRecordCheck::Refusals::~Refusals()
{
    MRVLogManager *log = MRVLogManager::getInstance();
    for (const QString &line : qAsConst(m_lines))
        log->addLog(LogError, line);
    if (m_count > said)
        log->addLog(LogError, tr("另有%1条%2数据不能使用，已拒收").arg(m_count - said).arg(m_what));
}
