/*
 * Formats one account's funds as display strings. Whether the held positions' quotes are live is
 * settled once, before any figure is formatted, and a null record leaves the strings empty with
 * live still true.
 */
#include "form/account/accountvaluedfunds.h"

#include "quote/mrvquotevaluation.h"
#include "util/mrvstringutil.h"

AccountValuedFunds AccountValuedFunds::of(const MRVTraderDataManager::TraderData *td, bool onlyPositive)
{
    AccountValuedFunds texts;
    if (!td)
        return texts;
    const MRVAccountModel &f = td->funds;
    texts.live = MRVQuoteValuation::heldQuotesLive(td->positions);
    // The sign test comes first: with onlyPositive a value of 0 gives an empty text even while
    // quotes are not live, never "--".
    const auto shown = [&](double value, const QString &text) {
        if (onlyPositive && value <= 0)
            return QString();
        return texts.live ? text : QStringLiteral("--");
    };
    const auto money = [&](double value) { return shown(value, MRVStringUtil::formatPrice2(value)); };
    texts.fund = money(f.fund);
    texts.optionValue = money(f.extraAmount);
    texts.available = money(f.available);
    texts.positionProfit = money(f.positionProfit);
    texts.risk = shown(f.risk, MRVStringUtil::formatRisk(f.fund, f.risk));
    return texts;
}
