/*
 * Builds the simulated market's exchanges, products, futures, combinations and options, either
 * from JSON or by computing a market of a requested size. standard() registers the built-in
 * resource, then goes through fromFile() into fromJson(). There the products come first, because
 * combinations and options take their terms and base prices from the futures and products already
 * read. Both builders finish with reindex(), since instrumentIndex() and optionIndex() answer from
 * hashes of list positions that do not follow later edits to the lists.
 */
#include "sim/marketfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtMath>

// The fixture file is compiled into the static library; its resources must be registered by hand.
static void initSimResources()
{
    // The macro declares a function with external linkage, so it has to expand outside any
    // namespace; within sim the name would not link.
    Q_INIT_RESOURCE(simdata);
}

namespace sim {

namespace {

double roundToTick(double price, double tick)
{
    // A tick of zero or less leaves the price as it is, which also keeps the division below from a
    // zero divisor.
    if (tick <= 0.0)
        return price;
    // Rounds to the nearest whole number of ticks: 68.37 with a tick of 0.2 is 341.85 ticks, so
    // 342 ticks or 68.4.
    return qRound64(price / tick) * tick;
}

// A premium that looks like an option's: intrinsic value plus a time value, never below one tick.
double optionPremium(double underlying, double strike, bool call, double tick)
{
    const double intrinsic = call ? qMax(0.0, underlying - strike) : qMax(0.0, strike - underlying);
    // The time value is a flat 1.5% of the underlying, whatever the strike. With the underlying at
    // 3000 and a strike of 2900, the call comes to 100 + 45 = 145 and the put to 0 + 45 = 45.
    const double premium = intrinsic + underlying * 0.015;
    return qMax(tick, roundToTick(premium, tick));
}

QString optionId(const QString &format, const QString &underlying, const QString &month, bool call,
                 double strike)
{
    // Each placeholder is replaced wherever it stands, and one the format lacks is simply not
    // used. The format {u}{t}{k} with cu2403, a call and 68000 gives cu2403C68000.
    QString id = format;
    id.replace(QLatin1String("{u}"), underlying);
    id.replace(QLatin1String("{m}"), month);
    id.replace(QLatin1String("{t}"), call ? QStringLiteral("C") : QStringLiteral("P"));
    // Twelve significant digits keep large strikes out of exponent form, which the default six
    // would give from 1,000,000 on, while 2.5 still prints without trailing zeros.
    id.replace(QLatin1String("{k}"), QString::number(strike, 'g', 12));
    return id;
}

} // namespace

bool FixtureProduct::hasNightSession() const
{
    for (const FixtureSection &s : sections) {
        // Either sign is enough: a section that starts at 20:00 or later, or one flagged as
        // reaching into the next day.
        if (s.start >= 2000 || s.nextDay)
            return true;
    }
    return false;
}

MarketFixture MarketFixture::standard()
{
    initSimResources();
    QString error;
    MarketFixture fixture = fromFile(QStringLiteral(":/sim/data/market.json"), &error);
    // The check is present only where assertions are enabled; elsewhere a failed load returns an
    // empty fixture.
    Q_ASSERT_X(!fixture.isEmpty(), "MarketFixture::standard", qPrintable(error));
    return fixture;
}

MarketFixture MarketFixture::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return fromJson(file.readAll(), error);
}

MarketFixture MarketFixture::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull() || !doc.isObject()) {
        if (error)
            *error = parseError.errorString();
        return {};
    }
    const QJsonObject root = doc.object();
    MarketFixture f;

    for (const QJsonValue &v : root.value(QLatin1String("exchanges")).toArray()) {
        const QJsonObject o = v.toObject();
        f.exchanges.append({o.value(QLatin1String("id")).toString(), o.value(QLatin1String("name")).toString()});
    }

    // Looking up an id that is not here yields 0.0, so an unknown leg or underlying is priced as
    // zero rather than rejected.
    QHash<QString, double> basePriceOf; // instrument id -> base price, for combinations and options
    for (const QJsonValue &v : root.value(QLatin1String("products")).toArray()) {
        const QJsonObject o = v.toObject();
        FixtureProduct p;
        p.exchange = o.value(QLatin1String("exchange")).toString();
        p.id = o.value(QLatin1String("id")).toString();
        p.name = o.value(QLatin1String("name")).toString();
        // The default applies when the key is absent or not a number; a tick of 0 written in the
        // file is kept.
        p.tick = o.value(QLatin1String("tick")).toDouble(1.0);
        p.decimals = static_cast<qint8>(o.value(QLatin1String("decimals")).toInt());
        p.multiple = o.value(QLatin1String("multiple")).toInt(1);
        p.basePrice = o.value(QLatin1String("basePrice")).toDouble();
        for (const QJsonValue &s : o.value(QLatin1String("sessions")).toArray()) {
            const QJsonArray a = s.toArray();
            // A section is an array of start, end and next-day flag, such as [2100, 230, 1].
            // Elements missing from a short array read as 0.
            p.sections.append({static_cast<qint16>(a.at(0).toInt()), static_cast<qint16>(a.at(1).toInt()),
                               static_cast<qint8>(a.at(2).toInt())});
        }
        const QJsonArray months = o.value(QLatin1String("months")).toArray();
        const QString mainMonth = o.value(QLatin1String("main")).toString();
        // The price step follows the position in the list, not the calendar distance between
        // months. A base price of 3000 with tick 1 gives 3000, 3009 and 3018 for the first three
        // months listed.
        for (int i = 0; i < months.size(); ++i) {
            const QString month = months.at(i).toString();
            FixtureInstrument inst;
            inst.exchange = p.exchange;
            inst.product = p.id;
            inst.id = p.id + month;
            inst.name = p.name + month;
            inst.multiple = p.multiple;
            inst.tick = p.tick;
            // A gentle contango across the listed months.
            inst.basePrice = roundToTick(p.basePrice * (1.0 + 0.003 * i), p.tick);
            basePriceOf.insert(inst.id, inst.basePrice);
            f.instruments.append(inst);
            // A product whose main month is not among its listed months adds nothing to
            // mainInstruments.
            if (month == mainMonth)
                f.mainInstruments.append(inst.id);
        }
        f.products.append(p);
    }

    for (const QJsonValue &v : root.value(QLatin1String("combinations")).toArray()) {
        const QJsonObject o = v.toObject();
        FixtureInstrument inst;
        inst.exchange = o.value(QLatin1String("exchange")).toString();
        inst.id = o.value(QLatin1String("id")).toString();
        inst.name = inst.id;
        inst.combination = true;
        for (const QJsonValue &leg : o.value(QLatin1String("legs")).toArray())
            inst.legs.append(leg.toString());
        // The pointer refers into f.instruments, so its fields are copied out before the append
        // below, which may reallocate the vector and leave it dangling.
        const FixtureInstrument *leg1 = nullptr;
        for (const FixtureInstrument &i : qAsConst(f.instruments)) {
            if (!inst.legs.isEmpty() && i.id == inst.legs.first())
                leg1 = &i;
        }
        if (leg1) {
            inst.product = leg1->product;
            inst.multiple = leg1->multiple;
            inst.tick = leg1->tick;
        }
        // A spread is worth the first leg less the second, on the first leg's tick: legs at 3000
        // and 3009 give -9, so a negative base price is normal here. With another number of legs
        // it stays 0.
        if (inst.legs.size() == 2)
            inst.basePrice = roundToTick(basePriceOf.value(inst.legs.at(0)) - basePriceOf.value(inst.legs.at(1)),
                                         inst.tick);
        f.instruments.append(inst);
    }

    for (const QJsonValue &v : root.value(QLatin1String("options")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString format = o.value(QLatin1String("idFormat")).toString();
        // Ticks are whole ten-thousandths here, so 5000 means 0.5; the pricing call below divides
        // by 10000 to get the price unit back.
        const int tick = o.value(QLatin1String("tickTenThousandths")).toInt(1);
        const QString underlyingProduct = o.value(QLatin1String("underlyingProduct")).toString();
        // Stays valid through the loops because f.products no longer grows. It is null for an
        // unknown product, and the multiple then falls back to 1.
        const FixtureProduct *up = f.product(underlyingProduct);
        for (const QJsonValue &u : o.value(QLatin1String("underlyings")).toArray()) {
            const QString underlying = u.toString();
            // What follows the product id is taken as the month: cu2403 less cu leaves 2403.
            const QString month = underlying.mid(underlyingProduct.size());
            for (const QJsonValue &k : o.value(QLatin1String("strikes")).toArray()) {
                for (bool call : {true, false}) {
                    FixtureOption opt;
                    opt.strike = k.toDouble();
                    opt.call = call;
                    opt.id = optionId(format, underlying, month, call, opt.strike);
                    opt.product = o.value(QLatin1String("product")).toString();
                    opt.name = o.value(QLatin1String("name")).toString() + QLatin1Char(' ') + opt.id;
                    opt.underlyingProduct = underlyingProduct;
                    opt.underlying = underlying;
                    opt.exchange = o.value(QLatin1String("exchange")).toString();
                    opt.tickTenThousandths = tick;
                    opt.multiple = up ? up->multiple : 1;
                    opt.basePrice = optionPremium(basePriceOf.value(underlying), opt.strike, call, tick / 10000.0);
                    f.options.append(opt);
                }
            }
        }
    }
    // Must come after the last append, as the hashes store positions in the finished lists.
    f.reindex();
    if (f.isEmpty() && error)
        *error = QStringLiteral("the fixture lists no instrument");
    return f;
}

MarketFixture MarketFixture::capacity(int futures, int options, char prefix)
{
    MarketFixture f;
    f.exchanges.append({QStringLiteral("SHFE"), QStringLiteral("上海期货交易所")});
    f.exchanges.append({QStringLiteral("DCE"), QStringLiteral("大连商品交易所")});
    static const char *const exchanges[] = {"SHFE", "DCE"};
    const int monthsPerProduct = 20;
    // Product ids are three lower-case letters, so futures ids stay at seven characters without an
    // upper-case C or P and can never be mistaken for options.
    auto productId = [prefix](int n) {
        QString id = QString(QChar::fromLatin1(prefix));
        // The last two letters count in base 26: with prefix q, n = 0 gives qaa, 25 gives qaz and
        // 27 gives qbb.
        id += QChar('a' + (n / 26) % 26);
        id += QChar('a' + n % 26);
        return id;
    };
    // Rounds up so that a partly filled product is counted too: 45 futures need (45 + 19) / 20 = 3
    // products, the last holding five. This also keeps i / monthsPerProduct below within the
    // product list.
    const int productCount = (futures + monthsPerProduct - 1) / monthsPerProduct;
    for (int p = 0; p < productCount; ++p) {
        FixtureProduct product;
        product.exchange = QString::fromLatin1(exchanges[p % 2]);
        product.id = productId(p);
        product.name = QStringLiteral("容量品种%1").arg(p);
        product.tick = 1.0;
        product.multiple = 10;
        product.basePrice = 1000 + p;
        product.sections = {{900, 1130, 0}, {1330, 1500, 0}, {2100, 230, 1}};
        f.products.append(product);
    }
    for (int i = 0; i < futures; ++i) {
        const FixtureProduct &product = f.products.at(i / monthsPerProduct);
        FixtureInstrument inst;
        inst.exchange = product.exchange;
        inst.product = product.id;
        const int m = i % monthsPerProduct;
        // Builds a year and month that roll over after twelve: m = 0 gives 2401, 11 gives 2412, 12
        // gives 2501 and 19 gives 2508.
        inst.id = product.id + QString::number(2401 + (m / 12) * 100 + m % 12);
        inst.name = product.name + inst.id.mid(product.id.size());
        inst.multiple = product.multiple;
        inst.tick = product.tick;
        inst.basePrice = product.basePrice;
        if (m == 0)
            f.mainInstruments.append(inst.id);
        f.instruments.append(inst);
    }
    // Without futures there is no underlying, and the remainder and division by the list size
    // below would have a zero divisor.
    for (int i = 0; i < options && !f.instruments.isEmpty(); ++i) {
        // Ten strikes, calls and puts, per underlying, walking the futures in order.
        const FixtureInstrument &u = f.instruments.at((i / 20) % f.instruments.size());
        // Counts full passes over the futures. With a single future, options 0 to 19 are round 0
        // and 20 to 39 are round 1, whose strikes lie 1000 higher so that ids do not repeat. The
        // default sizes stay in round 0: 25000 options use the first 1250 futures.
        const int round = i / (20 * f.instruments.size());
        FixtureOption opt;
        opt.call = (i % 2) == 0;
        // Neighbouring i share a strike, even for the call and odd for the put. An underlying at
        // 1000 gets 950, 960 and so on up to 1040 in round 0.
        opt.strike = u.basePrice - 50 + 10 * ((i / 2) % 10) + 1000 * round;
        opt.id = optionId(QStringLiteral("{u}{t}{k}"), u.id, QString(), opt.call, opt.strike);
        opt.product = u.product + QStringLiteral("_o");
        opt.name = opt.id;
        opt.underlyingProduct = u.product;
        opt.underlying = u.id;
        opt.exchange = u.exchange;
        // The same tick as the 0.5 given to optionPremium() below; the two must change together or
        // base prices leave the tick grid.
        opt.tickTenThousandths = 5000;
        opt.multiple = u.multiple;
        opt.basePrice = optionPremium(u.basePrice, opt.strike, opt.call, 0.5);
        f.options.append(opt);
    }
    f.reindex();
    return f;
}

QStringList MarketFixture::nightInstruments() const
{
    QSet<QString> nightProducts;
    for (const FixtureProduct &p : products) {
        if (p.hasNightSession())
            nightProducts.insert(p.id);
    }
    QStringList ids;
    for (const FixtureInstrument &i : instruments) {
        // Combinations carry their first leg's product, so they have to be excluded by the flag
        // and not by the product id.
        if (!i.combination && nightProducts.contains(i.product))
            ids.append(i.id);
    }
    return ids;
}

const FixtureProduct *MarketFixture::product(const QString &id) const
{
    // The pointer returned refers into the products list and lasts only until that list is
    // changed.
    for (const FixtureProduct &p : products) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

void MarketFixture::reindex()
{
    // Clearing first drops ids that were removed from the lists. If an id occurs twice, the later
    // position replaces the earlier one.
    m_instrumentIndex.clear();
    m_optionIndex.clear();
    for (int i = 0; i < instruments.size(); ++i)
        m_instrumentIndex.insert(instruments.at(i).id, i);
    for (int i = 0; i < options.size(); ++i)
        m_optionIndex.insert(options.at(i).id, i);
}

} // namespace sim
