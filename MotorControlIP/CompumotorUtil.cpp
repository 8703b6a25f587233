#include "MotorControlIP/CompumotorUtil.h"

#include "MotorControlIP/CFormat.h"
#include "MotorControlIP/CompumotorRegistry.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/sixk/ComSrvError.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace vmc {

namespace {

constexpr const char* ErrorPrompt = "\r\n? ";
constexpr const char* ReadyPrompt = "\r\n> ";

// The shortest real wait for the controller's output, however fast the process clock runs: the
// peer's latency is real time, and a busy machine may take that long to schedule it.
constexpr std::chrono::milliseconds MinimumRealWait{25};

// Waits up to `ms` of the process clock for the controller's output: on a clock that runs with
// real time (scaled or not), until text arrives; on one that moves only when told, a plain sleep.
void waitForText(sixk::Net& net, int ms) {
    const auto clock = thread::clock();
    const auto deadline = clock->systemDeadline(clock->now() + thread::Duration(ms));
    if (deadline == thread::SystemTime::max()) {
        thread::sleep(ms);
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const auto floor = std::min(MinimumRealWait, std::chrono::milliseconds(ms));
    net.WaitForText(std::max(left, floor));
}

std::string trimReturns(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

constexpr int MaxFailedAttempts = 4;

struct ConnectionState {
    std::mutex mutex; // the callers keep to one thread; this only guards the statics
    NetPtr shared;
    std::unique_ptr<ipc::NamedMutex> marker;
    bool firstProcess = false;
    bool initialised = false;
    int failures = 0;
};

ConnectionState& state() {
    static ConnectionState s;
    return s;
}

void addLog(std::vector<std::string>* log, const std::string& line) {
    if (log)
        log->push_back(line);
}

} // namespace

ComSrvException::ComSrvException(const std::string& label, const std::string& command, int code)
    : Exception(label + " cmd(" + command + ") err " + std::to_string(code) + " (" +
                sixk::ComSrvErrorText(code) + ")"),
      m_code(code) {}

namespace {

// The command lock is opened in the private folder of the time of its first use; closing the
// connection state lets the next exchange open it anew (a test's folder of its own). A closed one
// is kept, not destroyed, so that a reference still held stays valid.
struct CommandLockState {
    std::mutex mutex;
    std::unique_ptr<ipc::NamedMutex> lock;
    std::vector<std::unique_ptr<ipc::NamedMutex>> closed;
};

CommandLockState& commandLockState() {
    static CommandLockState s;
    return s;
}

void closeCommandLock() {
    CommandLockState& s = commandLockState();
    const std::lock_guard guard(s.mutex);
    if (s.lock)
        s.closed.push_back(std::move(s.lock));
}

} // namespace

ipc::NamedMutex& CommandLock() {
    CommandLockState& s = commandLockState();
    const std::lock_guard guard(s.mutex);
    if (!s.lock)
        s.lock = std::make_unique<ipc::NamedMutex>("MutexCompUtil");
    return *s.lock;
}

bool Send6KCommand(const NetPtr& net, const std::string& label, const std::string& command,
                   std::string& response, bool noReply) {
    std::string text = command;
    if (text.empty() || (text.back() != '\n' && text.back() != '\r' && text.back() != ':'))
        text += '\n';
    const std::lock_guard lock(CommandLock());
    if (!net)
        throw ComSrvException(label, text, sixk::comSrv::NotConnected);
    net->Flush();
    if (const int16_t code = net->Write(text); code < 0)
        throw ComSrvException(label, text, code);
    if (noReply)
        return false;
    std::string buffer;
    int reads = 0;
    std::size_t prompt = std::string::npos;
    bool error = false;
    for (;;) {
        buffer += net->Read();
        if (++reads > 20)
            throw ComSrvException(label, text, sixk::comSrv::Timeout);
        if ((prompt = buffer.find(ErrorPrompt)) != std::string::npos) {
            error = true;
            break;
        }
        if ((prompt = buffer.find(ReadyPrompt)) != std::string::npos)
            break;
        waitForText(*net, 200);
    }
    const auto star = buffer.find('*');
    if (star == std::string::npos || star > prompt)
        response.clear();
    else
        response = trimReturns(buffer.substr(star + 1, prompt - star + 1));
    return error;
}

const std::vector<std::string>& BuiltInInitStrings() {
    static const std::vector<std::string> strings = {
        "!K\n",         "!@AXSDEF0\n", "!@DRFEN1\n", "!DRES25000,25000,25000,36000\n",
        "!LH3,3,3,0\n", "!@DRIVE1\n",  "!SCALE0\n",  "!COMEXC1\n"};
    return strings;
}

std::string ResolveControllerAddress(const std::string& address, std::vector<std::string>* log) {
    if (!address.empty())
        return address;
    std::string configured;
    errno = 0;
    if (ReadIpAddress(configured))
        return configured;
    const int error = errno;
    addLog(log, std::string("Unable to read ip address from registry") +
                    (error ? std::string(std::strerror(error)) : std::string()));
    return DefaultControllerAddress;
}

HRESULT ConnectCom6srv(NetPtr& slot, const std::string& address, bool sendInit,
                       const std::vector<std::string>* initStrings, std::vector<std::string>* log) {
    const std::string target = ResolveControllerAddress(address, log);
    EnsureArpEntry(target);
    slot = std::make_shared<sixk::Net>();
    slot->setPort(ReadControllerPort());
    if (const int16_t code = slot->Connect(target); code < 0) {
        addLog(log,
               "Com6srv failed to connect to (" + target + "): " + sixk::ComSrvErrorText(code));
        slot.reset(); // an unconnected link is no connection
        return E_FAIL;
    }
    if (!sendInit)
        return S_OK;
    std::vector<std::string> strings;
    if (initStrings)
        strings = *initStrings;
    else if (!ReadInitStrings(strings))
        strings = BuiltInInitStrings();
    std::string ignored;
    Send6KCommand(slot, "Connecting to Com6srv -- setting ERRLVL4", "ERRLVL4\n", ignored, true);
    for (const std::string& line : strings) {
        std::string reply;
        if (Send6KCommand(slot, "Connecting to Com6srv -- InitStrings", line, reply))
            addLog(log,
                   "Com6srv error with init string(" + line + "): " + sixk::ComSrvErrorText(1));
    }
    return S_OK;
}

NetPtr Get6KConnection(HRESULT& hr, bool& reset, const std::string& address,
                       const std::vector<std::string>* initStrings, std::vector<std::string>* log) {
    ConnectionState& s = state();
    const std::lock_guard guard(s.mutex);
    hr = S_OK;
    if (reset)
        s.shared.reset();
    reset = false;
    if (!s.marker) {
        try {
            s.marker = std::make_unique<ipc::NamedMutex>("vtmc6Kmonitor");
        } catch (const std::system_error& e) {
            throw Exception(std::string("Get6KConnection error creating mutex: ") +
                            e.code().message());
        }
        s.firstProcess = !s.marker->alreadyExisted();
    }
    if (s.shared && !s.shared->ConnectionLost())
        return s.shared;
    s.shared.reset();
    if (s.failures < MaxFailedAttempts) {
        const bool sendInit = s.firstProcess && !s.initialised;
        hr = ConnectCom6srv(s.shared, address, sendInit, initStrings, log);
        if (FAILED(hr)) {
            ++s.failures;
        } else {
            s.shared->SetFastStatusEnabled(false);
            s.shared->SetFastStatusInterval(200);
            s.shared->SetFastStatusEnabled(true);
            s.failures = 0;
            s.initialised = s.initialised || sendInit;
        }
    } else {
        addLog(log, "Limit of connection attempts exceeds.");
    }
    return s.shared;
}

NetPtr SharedConnection() {
    ConnectionState& s = state();
    const std::lock_guard guard(s.mutex);
    return s.shared;
}

bool ConnectionAttemptsExhausted() {
    ConnectionState& s = state();
    const std::lock_guard guard(s.mutex);
    return s.failures >= MaxFailedAttempts;
}

void RestartConnectionAttempts() {
    ConnectionState& s = state();
    const std::lock_guard guard(s.mutex);
    s.failures = 0;
}

void CloseConnectionState() {
    ConnectionState& s = state();
    const std::lock_guard guard(s.mutex);
    s.shared.reset();
    s.marker.reset();
    s.firstProcess = s.initialised = false;
    s.failures = 0;
    closeCommandLock();
}

void FetchFastStatus(const NetPtr& net, FastStatusStruct& status, bool requestUpdate) {
    if (!net)
        throw Exception("GetFastStatus returned NULL safearray");
    // A record that does not come is an error, never the last one read: over a lost link the
    // stage goes on moving while a stale record says where it was.
    const std::vector<uint8_t> bytes =
        requestUpdate ? net->RequestFastStatus() : net->GetFastStatus();
    if (requestUpdate && bytes.empty() && !net->ConnectionLost())
        throw Exception("GetFastStatus: the 6K controller sent no fresh fast-status record in "
                        "time");
    if (bytes.empty())
        throw Exception(net->ConnectionLost() ? LinkLostText
                                              : "GetFastStatus returned NULL safearray");
    if (bytes.size() < status.bytes.size())
        throw Exception("GetFastStatus returned " + std::to_string(bytes.size()) +
                        " bytes, fewer than the " + std::to_string(status.bytes.size()) +
                        " of a fast-status record");
    std::memcpy(status.bytes.data(), bytes.data(), status.bytes.size());
}

const FastStatusStruct& CachedFastStatus(FastStatusCache& cache, const NetPtr& net) {
    const uint32_t now = thread::tickCount();
    if (!cache.valid || int32_t(now - cache.lastTick) > cache.maxAge) {
        FetchFastStatus(net, cache.record, false);
        cache.lastTick = now;
        cache.valid = true;
    }
    return cache.record;
}

const FastStatusStruct& FreshFastStatus(FastStatusCache& cache, const NetPtr& net) {
    FetchFastStatus(net, cache.record, true);
    cache.lastTick = thread::tickCount();
    cache.valid = true;
    return cache.record;
}

int AxisConditionOf(uint32_t s) {
    const auto bit = [s](unsigned b) { return (s >> b) & 1u; };
    if (bit(12))
        return ConditionShutdown;
    if (bit(11))
        return ConditionStall;
    if (bit(13))
        return ConditionFault;
    if (bit(14) || bit(15))
        return ConditionLimit;
    if (bit(0))
        return ConditionMoving;
    return ConditionStopped;
}

int AxisCondition(int axis, const NetPtr& net, FastStatusCache& cache) {
    return AxisConditionOf(FreshFastStatus(cache, net).AxisStatus(axis));
}

std::string QueryIpAddress(const NetPtr& net) {
    std::string reply;
    if (Send6KCommand(net, "QueryIpAddress", "NTADDR\n", reply))
        throw Exception(reply);
    unsigned n[4] = {};
    if (cscanf(reply.c_str(), "NTADDR%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3]) != 4)
        throw Exception("QueryIpAddress: unexpected reply '" + reply + "'");
    return cformat("%u.%u.%u.%u", n[0] & 0xff, n[1] & 0xff, n[2] & 0xff, n[3] & 0xff);
}

void AppendAxisPattern(std::string& text, int axis, char mark, char other) {
    for (int i = 0; i < 4; ++i)
        text += i == axis ? mark : other;
}

} // namespace vmc
