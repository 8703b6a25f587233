#include "platform/com/Apartment.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace com {

void ThreadAffinity::wrongThread(const char* what) const {
    std::ostringstream threads;
    threads << "object of thread " << m_owner << " called on thread " << std::this_thread::get_id();
    std::fprintf(stderr, "%s: %s (objects live in one apartment)\n", what, threads.str().c_str());
    std::abort();
}

} // namespace com
