#pragma once

#include <QMetaType>
#include <QString>

// Static data of a futures or combination instrument. Field order is the wire order of the quote
// server's instrument list.
class MRVInstrumentModel
{
public:
    QString m_exchangeID; // for example "SHFE"
    QString m_productID;
    QString m_instrumentID; // key of the instrument maps
    QString m_instrumentName;
    int m_volumeMultiple = 0; // value of one contract per price unit
};

Q_DECLARE_METATYPE(MRVInstrumentModel)
