#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>

class QObject;

// What the application shell does to the trading engines as a whole, beside the account port: the
// start-up's set-up, the shut-down's signal switches and stops, and the outcome of a
// single-account login. Windows reach the engines only through this and the account port.
namespace MRVEngineServices {

// Starts the trader manager's thread and connects the data hub to both engines, and makes
// shutDown the first of the engines' exit routines. Once per process.
void initTrading();

// The engines' end, in this order: the local units stop and their threads are joined, the cloud
// traders stop and the trader manager's threads end, then the quote manager is released (no unit
// or trader is left to reach it or build another), and the broker list's thread ends with any fetch
// still open on it; last no request starts any more and those still open on worker threads end,
// each within its own time-out. Runs once, at the application's end.
void shutDown();

// Off at shut-down: the cloud traders, or the local units, then report nothing more.
void setCloudSignalsEnabled(bool enabled);
void setLocalSignalsEnabled(bool enabled);
// Stops every cloud account and waits at most the trader manager's stop time-out: the number
// stopped, 0 without traders, -1 on time-out.
int stopAllCloudAccountsSync();
// Asks every local unit to stop; false when one refused.
bool stopAllLocalAccounts();

// The counter's answer to a local account's login (trader id, 0 accepted or the counter's error id,
// and for a refusal its reason: the counter's own text, or that the front never answered), delivered
// on context's thread while context lives.
QMetaObject::Connection onLocalLoginOutcome(QObject *context, std::function<void(QString, int, QString)> handler);

} // namespace MRVEngineServices
