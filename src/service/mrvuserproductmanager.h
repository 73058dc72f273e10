#pragma once

#include "service/mrvproductsectionstarts.h"
#include "model/mrvhttpproduct.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The logged-in user's product list as the user centre gives it, and the start times of each
// product's trading-time sections. Independent of the quote server's products. No lock: a caller
// on another thread than the one that fills it brings its own.
class MRVUserProductManager : public QObject
{
    Q_OBJECT
public:
    static MRVUserProductManager *instance();

    // Replaces the list with the reply's, an empty one after a failure; the flag carries no outcome.
    bool loadProducts(const QString &userId, const QString &token);
    // Adds (or replaces, by symbol) one entry per product; earlier entries stay.
    void fillSectionStarts(const QList<MRVHttpProduct> &products);

    QList<MRVHttpProduct> products() const { return m_products; }
    QMap<QString, MRVProductSectionStarts> sectionStarts() const { return m_sectionStarts; }

    // Readings of one section text "start-end[,marker]".
    static QString sectionStart(const QString &section);
    static int sectionEndHour(const QString &section); // -1 without a usable "-"
    static int sectionMarker(const QString &section); // -1 without a ","

private:
    explicit MRVUserProductManager(QObject *parent = nullptr);

    QList<MRVHttpProduct> m_products;
    QMap<QString, MRVProductSectionStarts> m_sectionStarts;
};
