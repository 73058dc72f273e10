#pragma once

// Registers the shared records, wire records and engine types that travel through queued signals,
// under the names the signal signatures use. Called once by the start-up before any service that
// emits them is created; calling it again is harmless.
void registerSharedMetaTypes();
