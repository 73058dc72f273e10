/*
 * Defines the flag, constant-initialized so other files' static constructors already read 0.
 */
#include "util/mrvapplicationquitting.h"

std::atomic<int> applicationQuitting {0};
