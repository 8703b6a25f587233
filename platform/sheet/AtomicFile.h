// Writing a file through a temporary file beside it, renamed over the target when complete, so a
// failed write leaves an existing file as it was.
#pragma once

#include <functional>
#include <string>

namespace sheet {

// write fills the temporary file it is given, throwing on failure; the temporary is removed then.
void WriteFileAtomically(const std::string& path,
                         const std::function<void(const std::string&)>& write);

} // namespace sheet
