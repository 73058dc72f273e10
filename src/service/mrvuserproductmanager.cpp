/*
 * Holds the product list fetched for a user and turns products' section texts into start times
 * keyed by symbol. The two halves are separate: loadProducts replaces only the list, and
 * fillSectionStarts reads only the products its caller passes, so a load leaves the start times as
 * they were.
 */
#include "service/mrvuserproductmanager.h"

#include "rest/mrvhttptimecondorder.h"

#include <QStringList>

MRVUserProductManager *MRVUserProductManager::instance()
{
    static MRVUserProductManager manager;
    return &manager;
}

MRVUserProductManager::MRVUserProductManager(QObject *parent)
    : QObject(parent)
{
}

bool MRVUserProductManager::loadProducts(const QString &userId, const QString &token)
{
    m_products = MRVHttpTimeCondOrder::getProduct(userId, token).data;
    return false;
}

QString MRVUserProductManager::sectionStart(const QString &section)
{
    const int dash = section.indexOf(QLatin1Char('-'));
    // A text without "-", or one that begins with it, gives an empty start.
    return dash > 0 ? section.left(dash) : QString();
}

int MRVUserProductManager::sectionEndHour(const QString &section)
{
    const int dash = section.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return -1;
    // Two characters are read, so "21:00-23:00,1" gives 23, while "9:00-9:30" reads "9:" and gives
    // 0.
    return section.mid(dash + 1, 2).toInt(); // 0 when no number
}

int MRVUserProductManager::sectionMarker(const QString &section)
{
    const QStringList parts = section.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return -1;
    // "21:00-23:00,1" gives 1; anything after a second comma is ignored.
    return parts.at(1).toInt(); // 0 when no number
}

void MRVUserProductManager::fillSectionStarts(const QList<MRVHttpProduct> &products)
{
    for (const MRVHttpProduct &p : products) {
        MRVProductSectionStarts s;
        s.productSymbol = p.productSymbol;
        s.productName = p.productName;
        s.exchange = p.exchange;
        const int marker = sectionMarker(p.tradeTime1);
        if (marker == 1) {
            // A night section first: day sections follow as the second and fourth.
            s.flagged = true;
            s.start1 = sectionStart(p.tradeTime1);
            s.start2 = sectionStart(p.tradeTime2);
            s.start3 = sectionStart(p.tradeTime4);
        } else if (marker == 0) {
            s.start1 = sectionStart(p.tradeTime1);
            const int endHour = sectionEndHour(p.tradeTime1);
            if (endHour == 10)
                s.start2 = p.tradeTime3;
            else if (endHour == 11)
                s.start2 = p.tradeTime2;
        }
        // A product whose marker is neither 1 nor 0 still gets an entry, without section starts.
        m_sectionStarts.insert(s.productSymbol, s);
    }
}
