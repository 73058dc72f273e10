#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One position of one account in one instrument and direction.
class MRVInvestorPositionModel
{
public:
    QString toString() const;

    // Sorting a position list restores the trader's numbering.
    bool operator<(const MRVInvestorPositionModel &other) const
    {
        return m_sequence < other.m_sequence;
    }

    int m_sequence = -1; // numbering within the account; not on the wire
    QString m_instrumentID;
    int m_directionType = 0; // 0 long, 1 short
    double m_price = 0.0; // average position price
    int m_position = 0; // total volume
    int m_ydPosition = 0; // opened before today
    int m_tdPosition = 0; // opened today
    int m_hedgeType = 0; // MRVTradeHedgeType
    double m_closeProfit = 0.0;
    double m_positionProfit = 0.0; // marked to the latest price
    double m_commission = 0.0;
    double m_openCostProfit = 0.0; // marked against the open cost; not on the wire
    double m_optionMarketValue = 0.0; // signed, 0 for non-options; not on the wire
    double m_margin = 0.0;
    double m_positionCost = 0.0;
    double m_openCost = 0.0;
    double m_tdPrice = 0.0;
    double m_ydPrice = 0.0;
};

Q_DECLARE_METATYPE(MRVInvestorPositionModel)
Q_DECLARE_METATYPE(QList<MRVInvestorPositionModel>)
