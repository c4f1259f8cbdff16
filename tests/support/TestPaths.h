#pragma once
#include <QString>

namespace testpaths {

// Folder of the shared DWG samples (<checkout>/../shared/dwg-samples); empty when missing.
QString samplesDir();
// Folder of the further DWG drawings of other programs (<checkout>/../shared/dwg-more).
QString moreSamplesDir();
// Folder of the public drawings of another open project (<checkout>/../shared/dwg-third).
QString thirdSamplesDir();
// Folder of the independent DWG readers used for cross-checks.
QString oracleDir();
// Root of the source tree.
QString sourceDir();
// Folder of the built executables (with support/ beside them).
QString binDir();
// A fresh, empty temporary folder, removed at process exit.
QString tempDir();

} // namespace testpaths
