#pragma once

#include <QtGlobal>
#include <functional>

// One reference load as BM_ReferenceLoad times it: a new quote manager on the calling thread logs
// in to the quote server on 127.0.0.1 and loads the six lists; whileLoaded runs once they are all
// stored, before the manager stops and goes. The wait runs the thread's event loop, which blocks
// while the connector threads work (a wait that spun would take a core from them). False when the
// lists did not load.
bool loadReferenceLists(quint16 port, const std::function<void()> &whileLoaded);
