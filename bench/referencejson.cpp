/*
 * Writes the capacity fixture as one compact JSON document and parses such a document into model
 * lists. The two directions are tied only by their key names: a key spelt differently on one side
 * raises no error and reads as an empty string or zero. Products are written but not parsed. The
 * parsed lists stay local, and the caller gets a callback while they exist and then their combined
 * size.
 */
#include "referencejson.h"

#include "model/mrvinstrumentmodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "sim/marketfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

QByteArray capacityReferenceJson()
{
    const sim::MarketFixture f = sim::MarketFixture::capacity();
    QJsonArray instruments, options;
    for (const sim::FixtureInstrument &i : f.instruments)
        instruments.append(QJsonObject{{"exchangeID", i.exchange}, {"productID", i.product}, {"instrumentID", i.id},
                                       {"instrumentName", i.name}, {"volumeMultiple", i.multiple}});
    for (const sim::FixtureOption &o : f.options) {
        // "priceTick" carries tickTenThousandths here but the product's tick in the products
        // array, so its meaning depends on the array it is read from.
        QJsonObject object{{"instrumentID", o.id}, {"productID", o.product}, {"instrumentName", o.name},
                           {"underlyingProductID", o.underlyingProduct}, {"exchangeID", o.exchange},
                           {"priceTick", o.tickTenThousandths}, {"volumeMultiple", o.multiple},
                           {"strike", o.strike}};
        options.append(object);
    }
    QJsonArray products;
    for (const sim::FixtureProduct &p : f.products)
        products.append(QJsonObject{{"exchangeID", p.exchange}, {"productID", p.id}, {"productName", p.name},
                                    {"priceTick", p.tick}});
    return QJsonDocument(QJsonObject{{"instruments", instruments}, {"options", options}, {"products", products}})
        .toJson(QJsonDocument::Compact);
}

int parseReferenceJson(const QByteArray &json, const std::function<void()> &whileHeld)
{
    // Malformed text gives an empty object: both loops are skipped, the callback still runs and
    // the result is 0.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QList<MRVInstrumentModel> instruments;
    for (const QJsonValue &v : root.value(QLatin1String("instruments")).toArray()) {
        const QJsonObject o = v.toObject();
        MRVInstrumentModel m;
        m.m_exchangeID = o.value(QLatin1String("exchangeID")).toString();
        m.m_productID = o.value(QLatin1String("productID")).toString();
        m.m_instrumentID = o.value(QLatin1String("instrumentID")).toString();
        m.m_instrumentName = o.value(QLatin1String("instrumentName")).toString();
        m.m_volumeMultiple = o.value(QLatin1String("volumeMultiple")).toInt();
        instruments.append(m);
    }
    QList<MRVOptionInstrumentModel> options;
    for (const QJsonValue &v : root.value(QLatin1String("options")).toArray()) {
        const QJsonObject o = v.toObject();
        MRVOptionInstrumentModel m;
        m.m_instrumentID = o.value(QLatin1String("instrumentID")).toString();
        m.m_productID = o.value(QLatin1String("productID")).toString();
        m.m_instrumentName = o.value(QLatin1String("instrumentName")).toString();
        m.m_underlyingProductID = o.value(QLatin1String("underlyingProductID")).toString();
        m.m_exchangeID = o.value(QLatin1String("exchangeID")).toString();
        m.m_priceTick = o.value(QLatin1String("priceTick")).toInt();
        m.m_volumeMultiple = o.value(QLatin1String("volumeMultiple")).toInt();
        // Read as a double because a strike may have a fraction: toInt would turn 2.5 into 0, its
        // default for a number that is not whole.
        m.m_extraDouble1 = o.value(QLatin1String("strike")).toDouble();
        options.append(m);
    }
    // The lists and the JSON tree under root are still alive here, so memory measured in the
    // callback includes them; after the return they are gone. The callback must not be empty, as
    // calling an empty std::function throws.
    whileHeld();
    return instruments.size() + options.size();
}
