#pragma once

#include "util/mrvhttpresult.h"

#include <QString>

// The user's text for a failed user-centre result, as the windows show it: the HTTP status when
// the reply never arrived or was refused, else the reply's own message.
namespace MRVHttpResultText {
QString failureText(const MRVHttpResult &result);
// For the loads at login: a failed read of what (e.g. 风控规则) goes to the in-app log at the
// error level, so that an empty list after a failure is not taken for "none". True on success.
bool reportFailedRead(const MRVHttpResult &result, const QString &what);
}
