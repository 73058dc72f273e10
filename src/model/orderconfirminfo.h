#pragma once

#include "model/mrvinstrumentresolution.h"

#include <QList>
#include <QString>

// What an order window hands to the confirmation dialog and reads back from it.
struct OrderConfirmAccountInfo
{
    QString accountId; // decimal, as the data hub keys it
    QString accountName;
    int volume = 0; // the account's share of the entered volume
    bool goesOut = true; // false: the account is not ready, the confirmation leaves it out
    QString state; // the state of an account left out, which its row names
};

struct OrderConfirmClosableInfo
{
    QString accountId;
    int closableVolume = 0;
};

// The largest volume the order window takes; the confirmation dialog offers each account up to
// the maximum of the window that opened it, by default this one.
constexpr int orderWindowMaxVolume = 10000;

struct OrderConfirmInfo
{
    MRVInstrumentResolution instrument; // the order's, as resolved where it was made
    double price = 0; // 0 reads as the market price
    int direction = 0;
    int offset = 0;
    QList<OrderConfirmAccountInfo> accounts;
    QList<OrderConfirmClosableInfo> closables; // closes: one per account, in the accounts' order
    bool backhand = false;
    int maxVolume = orderWindowMaxVolume; // the largest volume a row's box takes
};

// One checked row of a confirmed dialog.
struct OrderConfirmAccountResult
{
    QString accountId;
    QString accountName;
    int volume = 0;
    int timingMode = 0; // 0 now, 1 after the delay, 2 at a random moment within it
    int delaySeconds = 0;
};
