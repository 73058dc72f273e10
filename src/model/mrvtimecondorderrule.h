#pragma once

#include <QMetaType>
#include <QString>

// A time-conditional or time-range order rule as the user centre stores it. The rule services give
// it its full set of fields; the windows that pass it on only carry it.
class MRVTimeCondOrderRule
{
public:
    qint64 m_id = 0;
    QString m_instrumentID;
};

Q_DECLARE_METATYPE(MRVTimeCondOrderRule)
