#pragma once

#include <QDateTime>
#include <QJsonObject>

namespace sim {

class TradeAccounts;
class UserCentreServer;

// The simulated user centre's clock for time-conditional rules, kept in its database so that a
// restarted peer keeps it: rules whose time has come on this clock are triggered when the rules
// are next read. An invalid time returns to the machine's clock.
void setUserCentreClock(UserCentreServer &server, const QDateTime &now);
// Marks one rule triggered at once, whatever its condition; false when no such rule exists.
bool triggerTimeRule(UserCentreServer &server, qint64 ruleId);
// Places a fired rule's order (its instrument, direction, offset, price mode and volume) for the
// named account of the simulated trade server; the insert's reply code.
int placeTimeRuleOrder(TradeAccounts &accounts, const QString &accountName, const QJsonObject &rule);

} // namespace sim
