#pragma once

#include "util/mrvhttpresult.h"

#include <QString>

// The user's text for a failed user-centre result, as the windows show it: the HTTP status when
// the reply never arrived or was refused, else the reply's own message.
namespace MRVHttpResultText {
QString failureText(const MRVHttpResult &result);
}
