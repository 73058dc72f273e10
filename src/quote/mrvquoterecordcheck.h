#pragma once

#include <QString>
#include <QStringList>

class MRVProductModel;
class MRVInstrumentModel;

// Whether a number a peer sends for a product, an instrument or a quote can mean what its field
// says. A record with one that cannot is refused as data: kept out of the managers, so that its
// instrument cannot be ordered until a sound record arrives, and said in the log view.
class MRVQuoteRecordCheck
{
public:
    // The largest price any field of ours can mean: past it a float or double from the wire is
    // noise, not a price (and no grid or order text survives it).
    static constexpr double maxPrice = 1e12;

    // A price step: finite, above 0 and at most maxPrice.
    static bool soundTick(double tick);
    // A contract multiple: above 0 (a combination's is not checked: its first leg's is used).
    static bool soundMultiple(qint64 multiple);
    // A price: finite and within maxPrice either side (a spread's may be 0 or below).
    static bool soundPrice(double price);
    // A volume: 0 or more.
    static bool soundVolume(qint64 volume);

    // Why the record cannot be used, empty when it can.
    static QString faultOf(const MRVProductModel &product);
    static QString faultOf(const MRVInstrumentModel &instrument);

    // Collects the refusals of one list and says them in the log view when it goes: the first few
    // one by one, the rest as a count, so that a list of refused records cannot flood the view.
    class Refusals
    {
    public:
        explicit Refusals(QString what) : m_what(std::move(what)) {}
        ~Refusals();
        Refusals(const Refusals &) = delete;
        Refusals &operator=(const Refusals &) = delete;

        void add(const QString &id, const QString &fault);
        int count() const { return m_count; }

        static constexpr int said = 5;

    private:
        QString m_what;
        QStringList m_lines;
        int m_count = 0;
    };

    // The log view's line for one refused record.
    static QString refusalText(const QString &what, const QString &id, const QString &fault);
};
