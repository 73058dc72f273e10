#pragma once

#include <QMetaType>
#include <QString>

// Static data of an option. Field order is the wire order of the quote server's option list; the
// extra fields are carried as received.
class MRVOptionInstrumentModel
{
public:
    QString m_instrumentID; // key of the option maps
    QString m_productID; // the option's own product id
    QString m_instrumentName;
    QString m_extraText1;
    QString m_extraText2;
    QString m_underlyingProductID; // its trading-time sections apply to the option
    double m_extraDouble1 = 0.0;
    QString m_exchangeID;
    int m_priceTick = 0; // in ten-thousandths of a price unit (5000 is 0.5)
    double m_extraDouble2 = 0.0;
    int m_volumeMultiple = 0;
    int m_extraInt1 = 0;
    int m_extraInt2 = 0;
    QString m_extraText3;
    QString m_extraText4;
    QString m_extraText5;
    QString m_extraText6;
    QString m_extraText7;
    int m_extraInt3 = 0;
    int m_extraInt4 = 0;
    int m_extraInt5 = 0;
    int m_extraInt6 = 0;
};

Q_DECLARE_METATYPE(MRVOptionInstrumentModel)
