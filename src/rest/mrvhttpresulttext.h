#pragma once

#include "util/mrvhttpresult.h"

#include <QString>

// The user's text for a failed user-centre result, as the windows show it: the HTTP status when
// the reply never arrived or was refused, else the reply's own message.
namespace MRVHttpResultText {
QString failureText(const MRVHttpResult &result);
// The same for a read, which changes nothing at the user centre: one that got no reply says so
// ("用户中心没有应答") instead of blaming the server.
QString readFailureText(const MRVHttpResult &result);
}
