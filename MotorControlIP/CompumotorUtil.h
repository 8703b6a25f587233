// The 6K connection and command layer: one connection to the controller per process (made once,
// the initialisation strings sent only by the first process of the machine), every command
// exchange under the machine-wide command lock MutexCompUtil, the fast-status record, and an
// axis's condition code. Shared by the motor server and the joystick program.
#pragma once

#include "MotorControlIP/FastStatusStruct.h"
#include "common/Exception.h"
#include "platform/com/Types.h"
#include "platform/sixk/Net.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ipc {
class NamedMutex;
}

namespace vmc {

// The connection to the controller, shared by the threads of a process.
using NetPtr = std::shared_ptr<sixk::Net>;

// Raised by Send6KCommand: "<label> cmd(<command>) err <code> (<text of the code>)".
class ComSrvException : public Exception {
public:
    ComSrvException(const std::string& label, const std::string& command, int code);
    int Code() const { return m_code; }

private:
    int m_code;
};

// Condition codes of an axis.
enum AxisConditionCode {
    ConditionStopped = 1,
    ConditionRequested = 2, // never read from the status: motion ended on request
    ConditionStall = 3,
    ConditionLimit = 4,
    ConditionShutdown = 5,
    ConditionFault = 6,
    ConditionMoving = 7,
    // Never read from the status either: an exchange with the controller failed during the
    // motion (lost link, late reply, short record), which the axis ended with an error.
    ConditionExchangeFailed = 8,
};

// The machine-wide command lock (created when the layer is first used in the process).
ipc::NamedMutex& CommandLock();

// One exchange: appends a line feed unless the command ends in LF, CR or ":", takes the command
// lock, flushes, writes and (unless noReply) reads until a prompt, at most 20 reads 200 ms
// apart. The response is the text after the first "*" up to the prompt. True when the
// controller answered with its error prompt.
bool Send6KCommand(const NetPtr& net, const std::string& label, const std::string& command,
                   std::string& response, bool noReply = false);

// The address a connection dials: the given one, else the registry's, else the default (logged).
std::string ResolveControllerAddress(const std::string& address, std::vector<std::string>* log);
HRESULT ConnectCom6srv(NetPtr& slot, const std::string& address, bool sendInit,
                       const std::vector<std::string>* initStrings, std::vector<std::string>* log);
// The process's shared connection (empty after a failure); hr the result of a connection attempt.
// A shared connection whose link is lost counts as none: the call connects anew, so that no caller
// is handed a link that can carry nothing. At most four failed attempts in a row are made; after
// them a call only logs "Limit of connection attempts exceeds.".
NetPtr Get6KConnection(HRESULT& hr, bool& reset, const std::string& address = {},
                       const std::vector<std::string>* initStrings = nullptr,
                       std::vector<std::string>* log = nullptr);
// The shared connection as it stands (no attempt is made): the one every user of the process's
// link follows when it is replaced.
NetPtr SharedConnection();
// Whether the limit of failed attempts in a row is reached.
bool ConnectionAttemptsExhausted();
// Starts a new series of attempts: for a program that retries on a schedule of its own (the
// joystick program's reconnection, after a pause), never for a caller that retries at once.
void RestartConnectionAttempts();
// What unloading the layer does: the shared connection, the first-process marker, the failure
// counter and the command lock go (the next exchange opens the lock anew).
void CloseConnectionState();
// The eight strings sent when no file is configured.
const std::vector<std::string>& BuiltInInitStrings();

// What a status read over a lost link raises.
inline constexpr const char* LinkLostText =
    "GetFastStatus: the connection to the 6K controller is lost";
// Raises when no record comes: none yet, the update request unanswered, the link lost, or a
// record shorter than 280 bytes.
void FetchFastStatus(const NetPtr& net, FastStatusStruct& status, bool requestUpdate);

// A caller's fast-status cache: read again when older than maxAge ms (tick counts).
struct FastStatusCache {
    uint32_t lastTick = 0;
    int maxAge = 200;
    bool valid = false;
    FastStatusStruct record;
};
const FastStatusStruct& CachedFastStatus(FastStatusCache& cache, const NetPtr& net);
const FastStatusStruct& FreshFastStatus(FastStatusCache& cache, const NetPtr& net);
int AxisConditionOf(uint32_t axisStatus);
int AxisCondition(int axis, const NetPtr& net, FastStatusCache& cache);

// "NTADDR" as "%u.%u.%u.%u"; raises the reply on an error prompt or a reply without the numbers.
std::string QueryIpAddress(const NetPtr& net);
void AppendAxisPattern(std::string& text, int axis, char mark, char other);

} // namespace vmc
