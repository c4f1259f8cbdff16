#include "cad/HugePageHeap.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif

namespace cad {

namespace {
constexpr const char* kTunable = "glibc.malloc.hugetlb";
}

std::string hugePageTunables(const char* current)
{
    const std::string setting = std::string(kTunable) + "=1";
    if (!current || !*current)
        return setting;
    // names are separated by ':'
    for (const char* p = current; (p = std::strstr(p, kTunable)) != nullptr; p += std::strlen(kTunable)) {
        const bool starts = p == current || p[-1] == ':';
        const char after = p[std::strlen(kTunable)];
        if (starts && after == '=')
            return std::string();
    }
    return std::string(current) + ":" + setting;
}

void restartWithHugePageHeap(char** argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    const std::string tunables = hugePageTunables(std::getenv("GLIBC_TUNABLES"));
    // a set-user-id start drops the tunables: it would start again and again
    if (tunables.empty() || !argv || !argv[0] || getauxval(AT_SECURE) != 0)
        return;
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // the process goes on without: nothing but speed depends on it
#else
    (void)argv;
#endif
}

} // namespace cad
