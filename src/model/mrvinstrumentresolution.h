#pragma once

#include "model/mrvinstrumentmodel.h"
#include "model/mrvproductmodel.h"

#include <QPair>
#include <QString>

// What an order needs to know of its instrument, resolved once where the order is made and carried
// with it to everything below: the instrument, its product (for a combination the first leg's
// product that is known), its exchange's name, its kind and, for a combination, both legs. Nothing
// below the window looks the id up again, so an instrument list reloaded meanwhile cannot make one
// part of an order read another instrument than the rest. A refusal carries the box's title and
// text and keeps what was found before it (the id asked for at least); a window commits nothing of
// a refused result.
struct MRVInstrumentResolution
{
    enum Kind { Futures, Option, Combination };

    bool ok = false;
    QString refusalTitle;
    QString refusalText;

    Kind kind = Futures;
    bool instrumentFound = false; // the instrument list knows the id (its product may still be missing)
    MRVInstrumentModel instrument;
    MRVProductModel product;
    QString exchangeName;
    QPair<MRVProductModel, MRVProductModel> legProducts;
    QPair<MRVInstrumentModel, MRVInstrumentModel> legInstruments;

    const QString &id() const { return instrument.m_instrumentID; }
    bool isCombination() const { return kind == Combination; }
    bool isOption() const { return kind == Option; }
    // "产品,倍率N,交易所" or, for a combination, "产品1&产品2,倍率N,交易所" (the first leg's multiple).
    QString description() const;

    // A combination's first (0) or second leg as a plain instrument of its own, from what was resolved.
    MRVInstrumentResolution leg(int index) const;

    // Only "SHFE" and "INE" close today's lots apart from yesterday's.
    bool closesTodayApart() const;

    // Every price that leaves an order lies on the instrument's grid: its product's price tick, or the
    // product's decimals where no tick is known. Prices from 4-byte quote floats have their noise taken
    // off; a price really between two steps (typed, or a file's line) is never moved: it stays as
    // given, as does the price of an instrument whose product is unknown.
    double priceOnGrid(double price) const;
    // Whether priceOnGrid puts the price on the grid (an unknown product's counts as on it). A typed
    // price (read from a decimal the user or a file wrote) must lie on it exactly.
    bool isOnGrid(double price, bool typed = false) const;
};
