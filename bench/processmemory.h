#pragma once

// Resident memory of the calling process, from /proc/self/status.
namespace ProcessMemory {
// Current resident size (VmRSS) in kB, or -1.
long residentKb();
// High-water mark of the resident size (VmHWM) in kB, or -1.
long peakResidentKb();
// Sets the high-water mark back to the current resident size; false when the kernel refuses.
bool resetPeak();
} // namespace ProcessMemory
