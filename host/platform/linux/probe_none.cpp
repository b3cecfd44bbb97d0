// The online probe of a build without an online copy, which never probes
// (see probe_curl.cpp).
#include "platform.h"

namespace vl {

Result<long> probeStatus(const std::string&, std::chrono::milliseconds) {
  return Result<long>::failure("this build has no online host");
}

}  // namespace vl
