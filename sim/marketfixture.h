#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace sim {

// The simulated quote server's own view of the market. It shares no type with the terminal: the
// peer writes its side of each list from the wire tables, so a mistake on one side is not copied.
struct FixtureSection
{
    qint16 start = 0; // HHMM
    qint16 end = 0;   // HHMM
    qint8 nextDay = 0;
};

struct FixtureExchange
{
    QString id;
    QString name;
};

struct FixtureProduct
{
    QString exchange;
    QString id;
    QString name;
    double tick = 1.0;
    qint8 decimals = 0;
    qint8 productClass = 1;
    int multiple = 1;
    double basePrice = 0.0;
    QVector<FixtureSection> sections;

    bool hasNightSession() const;
};

struct FixtureInstrument
{
    QString exchange;
    QString product;
    QString id;
    QString name;
    int multiple = 1;
    double tick = 1.0;
    double basePrice = 0.0; // the previous settlement the generator starts from
    bool combination = false;
    QStringList legs; // combinations only
};

struct FixtureOption
{
    QString id;
    QString product;           // the option's own product, e.g. cu_o
    QString name;
    QString underlyingProduct; // e.g. cu
    QString underlying;        // e.g. cu2403
    QString exchange;
    int tickTenThousandths = 1;
    int multiple = 1;
    bool call = true;
    double strike = 0.0;
    double basePrice = 0.0;
};

class MarketFixture
{
public:
    // The fixture of recognisable Chinese futures markets kept in sim/data/market.json.
    static MarketFixture standard();
    // Reads a fixture file; on failure returns an empty fixture and sets *error.
    static MarketFixture fromFile(const QString &path, QString *error = nullptr);
    static MarketFixture fromJson(const QByteArray &json, QString *error = nullptr);
    // A synthetic market of exactly `futures` futures and `options` options for capacity tests and
    // benchmarks; ids are unique, futures ids never look like options and option ids always do.
    // Another lower-case `prefix` gives a market of the same shape with none of the same ids.
    static MarketFixture capacity(int futures = 5000, int options = 25000, char prefix = 'q');

    QVector<FixtureExchange> exchanges;
    QVector<FixtureProduct> products;
    QVector<FixtureInstrument> instruments; // futures then combinations, in listing order
    QVector<FixtureOption> options;
    QStringList mainInstruments;

    bool isEmpty() const { return instruments.isEmpty() && options.isEmpty(); }
    QStringList nightInstruments() const;
    const FixtureProduct *product(const QString &id) const;
    int instrumentIndex(const QString &id) const { return m_instrumentIndex.value(id, -1); }
    int optionIndex(const QString &id) const { return m_optionIndex.value(id, -1); }

    // Rebuilds the id indexes after the lists were edited by hand (tests trim or extend fixtures).
    void reindex();

private:
    QHash<QString, int> m_instrumentIndex;
    QHash<QString, int> m_optionIndex;
};

} // namespace sim
