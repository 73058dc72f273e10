/*
 * Renders a position as one line of labelled values. The direction and hedge type appear as their
 * numeric codes, and amounts go through a shared helper that shortens them.
 */
#include "model/mrvinvestorpositionmodel.h"

namespace {
QString number(double value)
{
    // Six significant digits, so larger amounts lose detail: a margin of 1234567.89 prints as
    // 1.23457e+06.
    return QString::number(value, 'g', 6);
}
} // namespace

QString MRVInvestorPositionModel::toString() const
{
    // The profit against the open cost and the option market value are left out, so a change in
    // either does not show in this text.
    return QStringLiteral("InvestorPositionModel m_instrumentID:") + m_instrumentID
        + QStringLiteral(" m_directionType:") + QString::number(m_directionType)
        + QStringLiteral(" m_price:") + number(m_price) + QStringLiteral(" m_position:")
        + QString::number(m_position) + QStringLiteral(" m_ydPosition:")
        + QString::number(m_ydPosition) + QStringLiteral(" m_tdPosition:")
        + QString::number(m_tdPosition) + QStringLiteral(" m_hedgeType:")
        + QString::number(m_hedgeType) + QStringLiteral(" m_closeProfit:") + number(m_closeProfit)
        + QStringLiteral(" m_positionProfit:") + number(m_positionProfit)
        + QStringLiteral(" m_commission:") + number(m_commission) + QStringLiteral(" m_margin:")
        + number(m_margin) + QStringLiteral(" m_positionCost:") + number(m_positionCost)
        + QStringLiteral(" m_openCost:") + number(m_openCost) + QStringLiteral(" m_tdPrice:")
        + number(m_tdPrice) + QStringLiteral(" m_ydPrice:") + number(m_ydPrice)
        + QStringLiteral(" m_sequence:") + QString::number(m_sequence);
}
