#pragma once

#include "model/mrvinstrumentresolution.h"
#include "model/mrvtradetypes.h"

#include <QString>

#include <functional>

class MRVAccountVolumeLimits;
class MRVInstrumentQuoteFollower;
class MRVOrderFanOut;
class MRVQuotePriceDisplay;
class QLabel;
class QMenu;
class QSpinBox;
class QWidget;

// What an order window's four frames do with a click, for the windows that trade over the ticked
// accounts (the order window and the order panel): the checks before sending, the order or the
// close-and-reverse handed to the fan-out, and the close frames' choice of side. The window owns
// every object named here; this only reads them at the click.
class OrderEntryActions
{
public:
    struct Parts
    {
        QWidget *window = nullptr; // parent of the boxes and the menus' place
        MRVOrderFanOut *fanOut = nullptr;
        MRVAccountVolumeLimits *limits = nullptr;
        MRVInstrumentQuoteFollower *quote = nullptr;
        MRVQuotePriceDisplay *display = nullptr;
        QSpinBox *volume = nullptr;
        QLabel *buyPrice = nullptr;
        QLabel *sellPrice = nullptr;
    };
    // The instrument a click trades, as the window selected it.
    struct Selection
    {
        MRVInstrumentResolution instrument;
    };

    explicit OrderEntryActions(const Parts &parts)
        : m_parts(parts)
    {
    }

    // The click's checks in order (instrument and total lots only when asked, then the first
    // quote); shows the first refusal and returns true. The total is what the flow sends: the
    // shares through the dialog (confirm), the entered volume per account otherwise.
    bool refusedBeforeSending(const Selection &s, bool checkInstrumentAndVolume, bool confirm = true) const;
    // Opens (checks instrument, total and quote) or closes (checks the quote: the frame checked
    // the rest) on the side's price label, through the dialog when confirm.
    void sendOrder(const Selection &s, MRVTradeDirectionType direction, MRVTradeOffsetType offset, bool confirm) const;
    // Close-and-reverse of a position side (0 long, 1 short), always through the dialog.
    void reverseOrder(const Selection &s, int positionDirection) const;
    // A close or close-and-reverse frame: no instrument refuses; one closable side acts at once
    // (onLong or onShort); none shows title/text; both run menu at the frame's centre.
    void frameClicked(const Selection &s, QMenu *menu, QWidget *frame, const std::function<void()> &onLong,
                      const std::function<void()> &onShort, const QString &title, const QString &text) const;

private:
    Parts m_parts;
};
