#pragma once

#include <QtGlobal>

#include <functional>

// Runs f and returns the longest time between two turns of the calling thread's event loop
// meanwhile (nested loops included), in ns: how long that thread stayed away from its events.
qint64 longestBlockDuring(const std::function<void()> &f);
