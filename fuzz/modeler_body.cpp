// Fuzz target: the modeler body reader behind the extents and drawing of regions and solids
// (SAT text when the first byte is even, SAB binary otherwise).
#include "cad/db/detail/AcisBody.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const cad::db::ModelerSketch sk = cad::db::detail::acisSketch(body, data[0] & 1);
    (void)sk.extents();
    return 0;
}
