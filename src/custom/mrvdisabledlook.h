#pragma once

#include <QString>

// A style sheet that sets a text colour for a whole window or bar paints its disabled controls,
// menu entries included, in that colour too, so they look live and do nothing when pressed. The
// rules given apply to every widget under the one styled; disabled ones are drawn grey.
class MRVDisabledLook
{
public:
    static QString withDisabledGrey(const QString &rules);
};
