#pragma once

#include <string>

namespace cad {

// Reading a large drawing touches hundreds of megabytes of new heap; on machines where a
// page fault is dear (virtual machines) faulting it 4 KB at a time costs more than the
// read itself. Called first thing in main(): when the C library's malloc does not take
// transparent huge pages yet, the process starts itself again with the tunable that makes
// it do so (GLIBC_TUNABLES glibc.malloc.hugetlb=1), same arguments and environment. A
// setting of that tunable already made (by the user, or by the first start) is left as it
// is. Returns when the process goes on as it is (already set, or the restart failed).
void restartWithHugePageHeap(char** argv);

// The value GLIBC_TUNABLES takes for that restart, from its present value (null when
// unset); empty when it names the tunable already.
std::string hugePageTunables(const char* current);

} // namespace cad
