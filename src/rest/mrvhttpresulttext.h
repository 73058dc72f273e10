#pragma once

#include "util/mrvhttpresult.h"

#include <QString>

// The user's text for a failed user-centre result, as the windows and the log view show it:
// "用户中心没有应答" when no reply came, the HTTP status when the reply was refused, else the
// reply's own message. Every reader and writer of the user centre reports through it.
namespace MRVHttpResultText {
QString failureText(const MRVHttpResult &result);
}
