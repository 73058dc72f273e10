#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

class QHeaderView;
class QTableWidget;

// One column of a terminal table: header text, designed width in pixels (before the display
// scale) and whether the user may resize it.
struct MRVTableColumn
{
    QString header;
    int width = 0;
    bool fixed = false;
};

// The one set-up and the one row painter of the terminal's account and detail tables, so that every
// table looks and behaves alike.
class MRVTableSetup
{
public:
    // The orange of a marked row and the fully transparent background of an unmarked one.
    static QColor markColour() { return QColor(255, 153, 51, 255); }
    static QColor clearColour() { return QColor(0, 0, 0, 0); }

    // A designed width times the display scale, truncated.
    static int scaledWidth(int pixels);

    // Sets up the table: the shared item delegate that keeps a cell's own background under the
    // selection (so a row mark stays visible), the column count, one bold 10-point header item per
    // column, the widths times the display scale, fixed or interactive columns; no editing, vertical
    // header hidden, alternating rows, per-pixel scrolling, single cells selected in contiguous
    // ranges, no keyboard focus, header sections not highlighted. A given header (e.g. a check-box
    // header) replaces the horizontal header before the header items are set.
    static void setUp(QTableWidget *table, const QVector<MRVTableColumn> &columns, QHeaderView *header = nullptr);

    // Paints the background of the row's items, skipping the listed columns (cells that hold
    // widgets). A missing item is logged at error level and the other cells are still painted.
    static void paintRow(QTableWidget *table, int row, const QColor &colour, const QList<int> &skipColumns = {});
};
