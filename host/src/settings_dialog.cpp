#include "args.h"

namespace vl {

// The settings dialog is not built yet; settings mode ends at once.
int runSettings(Platform&) { return 0; }

}  // namespace vl
