// The child process of the named-object tests: the program ipc_child, driven line by line.
#pragma once

#include "platform/testsupport/ChildProcess.h"

namespace ipctest {

class ChildProcess : public testsupport::ChildProcess {
public:
    ChildProcess() : testsupport::ChildProcess(IPC_CHILD) {}
};

using testsupport::ScopedIpcFolder;

} // namespace ipctest
