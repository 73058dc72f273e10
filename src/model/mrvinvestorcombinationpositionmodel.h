#pragma once

#include <QMetaType>
#include <QString>

// One combination (spread) position row of an account. The account detail tabs give it its full
// set of fields; the order panels read only the instrument id.
class MRVInvestorCombinationPositionModel
{
public:
    QString m_instrumentID;
};

Q_DECLARE_METATYPE(MRVInvestorCombinationPositionModel)
