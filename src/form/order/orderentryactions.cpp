/*
 * Turns a click on an order window's frames into a checked order. Every method reads volume,
 * prices, accounts and quote from the window's objects at the moment of the click and keeps
 * nothing in between. frameClicked decides which side a close or a reversal is for and calls back
 * into the window, which then comes to sendOrder or reverseOrder. Both of these run
 * refusedBeforeSending before they hand anything to the fan-out.
 */
#include "form/order/orderentryactions.h"

#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderfanout.h"
#include "quote/mrvinstrumentquotefollower.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QWidget>

// Stops at the first failed check, so one click shows one message at most. The quote comes last
// and is checked in every case, since the price depends on it.
bool OrderEntryActions::refusedBeforeSending(const Selection &s, bool checkInstrumentAndVolume, bool confirm) const
{
    if (checkInstrumentAndVolume) {
        if (s.instrument.id().isEmpty()) {
            MRVMessageBox::critical(m_parts.window, QStringLiteral("合约错误"), QStringLiteral("尚未选定合约"));
            return true;
        }
        // The total depends on confirm because the two flows split the volume differently; it must
        // be the same flag that the order is then sent with.
        if (m_parts.fanOut->totalVolume(m_parts.limits->accounts(), MRVTypedNumberBox::volume(m_parts.volume), confirm)
            == 0) {
            MRVMessageBox::critical(m_parts.window, QStringLiteral("手数错误"), QStringLiteral("尚未选定下单手数"));
            return true;
        }
    }
    if (m_parts.quote->isQuotePending()) {
        MRVMessageBox::critical(m_parts.window, QStringLiteral("等待行情"),
                                QStringLiteral("尚未收到选定合约的行情，请稍等"));
        return true;
    }
    return false;
}

// The direction is that of the order, not of the position: closing a short position is a buy and
// so takes the buy label's price.
void OrderEntryActions::sendOrder(const Selection &s, MRVTradeDirectionType direction, MRVTradeOffsetType offset,
                                  bool confirm) const
{
    // Opens check the instrument and the total; the close frame has checked before a close.
    if (refusedBeforeSending(s, offset == TradeOffsetOpen, confirm))
        return;
    const bool buy = direction == TradeDirectionBuy;
    MRVOrderFanOut::Order order;
    order.instrument = s.instrument;
    order.direction = direction;
    order.offset = offset;
    order.price = (buy ? m_parts.buyPrice : m_parts.sellPrice)->text().toDouble();
    order.priceHasValue = buy ? m_parts.display->buyPriceHasValue() : m_parts.display->sellPriceHasValue();
    order.priceTyped = m_parts.display->priceMode() == MRVQuotePriceDisplay::Typed;
    order.volume = MRVTypedNumberBox::volume(m_parts.volume);
    m_parts.fanOut->send(order, m_parts.limits->accounts(), confirm);
}

// Relies on frameClicked for the instrument check and tests the quote and the entered volume
// itself.
void OrderEntryActions::reverseOrder(const Selection &s, int positionDirection) const
{
    if (refusedBeforeSending(s, false))
        return;
    // A text that is no volume reverses nothing, as it opens nothing.
    const int volume = MRVTypedNumberBox::volume(m_parts.volume);
    if (volume == 0) {
        MRVMessageBox::critical(m_parts.window, QStringLiteral("手数错误"), QStringLiteral("尚未选定下单手数"));
        return;
    }
    const MRVInstrumentQuoteModel &quote = m_parts.quote->lastQuote();
    // The position is left by the opposite trade, at the price waiting on the other side: with a
    // bid of 100 and an ask of 101, a long is reversed at 100 and a short at 101. The price labels
    // and their mode play no part.
    const double price = positionDirection == 0 ? double(quote.buy1Price) : double(quote.sell1Price);
    m_parts.fanOut->reverse(s.instrument, positionDirection, price, volume, m_parts.limits->accounts());
}

// Closable volumes, long then short, decide: 3 and 0 run onLong, 0 and 2 run onShort, 3 and 2 open
// the menu, 0 and 0 show the message. Anything below 1, negative values too, counts as nothing to
// close.
void OrderEntryActions::frameClicked(const Selection &s, QMenu *menu, QWidget *frame,
                                     const std::function<void()> &onLong, const std::function<void()> &onShort,
                                     const QString &title, const QString &text) const
{
    if (s.instrument.id().isEmpty()) {
        MRVMessageBox::critical(m_parts.window, QStringLiteral("合约错误"), QStringLiteral("尚未选定合约"));
        return;
    }
    const QPair<int, int> closable = m_parts.limits->closableVolumes();
    const bool longs = closable.first >= 1;
    const bool shorts = closable.second >= 1;
    if (longs && !shorts) {
        onLong();
        return;
    }
    if (!longs && shorts) {
        onShort();
        return;
    }
    if (!longs && !shorts) {
        MRVMessageBox::critical(m_parts.window, title, text);
        return;
    }
    // The chosen action runs its own slot.
    for (QAction *action : menu->actions())
        action->setEnabled(true);
    const QRect g = frame->geometry();
    MRVMenuRunner::exec(menu, m_parts.window->mapToGlobal(QPoint(g.x() + g.width() / 2, g.y() + g.height() / 2)));
}
