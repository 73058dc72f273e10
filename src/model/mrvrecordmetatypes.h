#pragma once

// Registers the records and enumerations of this folder that travel through queued signals, under
// the names the signal signatures use. The engines that send them across threads call it when they
// are created; registerSharedMetaTypes adds the wire and engine types on top. Calling it again is
// harmless.
void registerRecordMetaTypes();
