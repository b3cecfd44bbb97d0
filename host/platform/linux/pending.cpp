// Placeholders for the Linux facilities that are not built yet. Each fails
// with kNotAvailable or does nothing, so the executable links and every mode
// that does not need the facility runs. Replace them one by one.
#include "linux_platform.h"

namespace vl {}  // namespace vl
