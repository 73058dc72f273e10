#pragma once

// The kind of order packed into a custom order number (3 bits, so any value 0-7 survives a round trip).
enum CustomNoOrderType : int {
    CustomNoOrderTypeNormal = 0,
    CustomNoOrderTypeCloseLeg = 1,
    CustomNoOrderTypeReverseLeg = 2,
};

// Packs and unpacks the 31-bit custom number written into every order the terminal sends. Layout from
// bit 0: flag (1), order type (3), sequence in the fan-out (7), second (6), minute (6), hour (5),
// day of week 1-7 (3); bit 31 stays 0. Every field is cut to its width, nothing is refused.
class MRVCustomNoUtil
{
public:
    static int getCustomNo(CustomNoOrderType type, int hour, int minute, int second, signed char dayOfWeek,
                           signed char seq, bool flag);
    static int getCustomNoOfTime(int hour, int minute, int second, int dayOfWeek, int seq, int flag);
    static int getCustomNoNow(int seq, int flag);

    static void parseCustomNo(int number, int *hour, int *minute, int *second, signed char *dayOfWeek,
                              signed char *seq, bool *flag);
    static void parseCustomNoWithType(int number, int *type, int *hour, int *minute, int *second,
                                      signed char *dayOfWeek, signed char *seq, bool *flag);
};
