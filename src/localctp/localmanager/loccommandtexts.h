#pragma once

#include "localctp/localmanager/closeandbackhandreturntype.h"

#include <QString>

// Texts of the local engine's codes, for log lines and message boxes.
QString locCommandResultText(int code);
QString locProcessUnitStatusText(int state);
QString closeAndBackhandReturnTypeText(CloseAndBackhandReturnType type);
