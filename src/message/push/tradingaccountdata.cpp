/*
 * Renders the funds block as one line of labelled values for logging, with the day and currency
 * first and then the amounts, all formatted by one helper.
 */
#include "message/push/tradingaccountdata.h"

#include <QLocale>

QString TradingAccountData::toString() const
{
    // Uses the shortest text that still reads back as the same double. The default of six
    // significant digits would turn 1234567.89 into 1.23457e+06; this prints 1234567.89.
    const auto number = [](double value) {
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("TradingAccountData tradingDay:") + tradingDay
        + QStringLiteral(" currencyID:") + currencyID
        + QStringLiteral(" deposit:") + number(deposit)
        + QStringLiteral(" withdraw:") + number(withdraw)
        + QStringLiteral(" preBalance:") + number(preBalance)
        + QStringLiteral(" positionProfit:") + number(positionProfit)
        + QStringLiteral(" closeProfit:") + number(closeProfit)
        + QStringLiteral(" commission:") + number(commission)
        + QStringLiteral(" fund:") + number(fund)
        + QStringLiteral(" currentMargin:") + number(currentMargin)
        + QStringLiteral(" frozenMargin:") + number(frozenMargin)
        + QStringLiteral(" frozenCash:") + number(frozenCash)
        + QStringLiteral(" frozenCommission:") + number(frozenCommission)
        + QStringLiteral(" available:") + number(available)
        + QStringLiteral(" risk:") + number(risk)
        + QStringLiteral(" cashin:") + number(cashin);
}
