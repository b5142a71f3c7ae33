// CPU time from getrusage, user and system together: RUSAGE_SELF for this process (all its
// threads), RUSAGE_CHILDREN for its children that have been waited for.
#pragma once

#include <sys/resource.h>

inline double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
