#pragma once

#include <QString>

// The start times of one user-centre product's trading-time sections.
struct MRVProductSectionStarts
{
    QString productSymbol;
    QString productName;
    QString exchange;
    QString start1;
    QString start2; // marker 1: start of the second section; marker 0: a whole later section text
    QString start3; // marker 1: start of the fourth section
    bool flagged = false; // the first section's marker is 1
};
