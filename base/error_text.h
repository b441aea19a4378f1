// The system's sentence for an error number, safe to ask for from any thread.
#pragma once

#include <string>

namespace qrt {

// What strerror says for `error` (an errno value), without strerror's buffer, which every thread
// of the process shares: a link, writer or device thread may ask while another one does.
std::string ErrorText(int error);

}  // namespace qrt
