#pragma once

// The process's limit of open descriptors. A terminal with hundreds of accounts holds a long
// connection for each, and bursts of requests open more: the usual soft limit of 1024 is too low,
// while the hard limit the system grants is not.
class DescriptorLimit
{
public:
    // Raises the soft limit to the hard one; the soft limit in force afterwards (-1 when unknown).
    static long raiseSoftToHard();
    static long soft();
};
