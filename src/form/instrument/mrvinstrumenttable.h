#pragma once

#include "model/mrvinstrumentmodel.h"

#include <QString>

class QTableWidget;

// The six-column instrument table that the "合约" and "自选合约" tabs share: its set-up and how a
// row shows a known instrument or a favourite nobody knows.
class MRVInstrumentTable
{
public:
    static void setup(QTableWidget *table, const QString &styleSheet);
    static void fillRow(QTableWidget *table, int row, const MRVInstrumentModel &instrument);
    static void fillUnknownRow(QTableWidget *table, int row, const QString &instrumentId);
    // The row of the bottom item of the selection (the last selected), -1 without one.
    static int lastSelectedRow(QTableWidget *table);
    // The row of the first selected item, -1 without one.
    static int firstSelectedRow(QTableWidget *table);
};
