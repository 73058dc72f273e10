#pragma once

#include <QDateTime>

namespace sim {

class UserCentreServer;

// The simulated user centre's clock for time-conditional rules, kept in its database so that a
// restarted peer keeps it: rules whose time has come on this clock are triggered when the rules
// are next read. An invalid time returns to the machine's clock.
void setUserCentreClock(UserCentreServer &server, const QDateTime &now);
// Marks one rule triggered at once, whatever its condition; false when no such rule exists.
bool triggerTimeRule(UserCentreServer &server, qint64 ruleId);

} // namespace sim
