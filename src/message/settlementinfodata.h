#pragma once

#include <QMetaType>
#include <QString>

// A settlement statement; content is the text the settlement dialog shows.
class SettlementInfoData
{
public:
    qint32 errorCode = 0;
    QString errorMessage;
    qint32 infoNumber = 0;
    QString infoText1;
    QString infoText2;
    QString content;
};

Q_DECLARE_METATYPE(SettlementInfoData)
