#pragma once

// Registers every record that travels through the terminal's queued signals, the shared records
// and those of the windows, under the names the signal signatures use. Called once by the start-up.
void registerShellMetaTypes();
