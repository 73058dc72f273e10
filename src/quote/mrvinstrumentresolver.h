#pragma once

#include "model/mrvinstrumentmodel.h"
#include "model/mrvproductmodel.h"

#include <QPair>
#include <QString>

// What an order window needs to know of an instrument id before it may trade it, in one result:
// the instrument, its product (for a combination the first leg's product that is known), its kind
// and, for a combination, both legs. A refusal carries the box's title and text instead, and a
// window commits nothing of a refused result.
struct MRVInstrumentResolution
{
    enum Kind { Futures, Option, Combination };

    bool ok = false;
    QString refusalTitle;
    QString refusalText;

    Kind kind = Futures;
    MRVInstrumentModel instrument;
    MRVProductModel product;
    QPair<MRVProductModel, MRVProductModel> legProducts;
    QPair<MRVInstrumentModel, MRVInstrumentModel> legInstruments;

    bool isCombination() const { return kind == Combination; }
    // "产品,倍率N,交易所" or, for a combination, "产品1&产品2,倍率N,交易所" (the first leg's multiple).
    QString description() const;
};

class MRVInstrumentResolver
{
public:
    // Looks the id up in the instrument, product and exchange managers (exact, case-sensitive).
    static MRVInstrumentResolution resolve(const QString &instrumentId);
};
