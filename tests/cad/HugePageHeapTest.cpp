#include "cad/HugePageHeap.h"

#include <gtest/gtest.h>

namespace huge_page_heap_test {

TEST(HugePageHeap, TunablesOfTheRestart)
{
    struct Case {
        const char* current;
        const char* restartWith; // "" no restart
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // a choice made already stays, whatever it is
        {"glibc.malloc.hugetlb=1", ""},
        {"glibc.malloc.hugetlb=0", ""},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", ""},
        // names that only contain the tunable's name are other tunables
        {"xglibc.malloc.hugetlb=0", "xglibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlbx=0", "glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current ? c.current : "(unset)");
        EXPECT_EQ(cad::hugePageTunables(c.current), c.restartWith);
    }
}

} // namespace huge_page_heap_test
