#include "capture/run/ExecutorHost.h"

#include "platform/com/OleDate.h"

#include <chrono>
#include <thread>

namespace capture::run {

DATE ExecutorHost::Now() {
    return com::now();
}

void ExecutorHost::WaitWithoutEvents(int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

// The host before the main window is installed: no controls, nothing shown.
class IdleHost final : public ExecutorHost {
public:
    com::ComPtr<IDispatch> ViewControl() override { return nullptr; }
    com::ComPtr<IDispatch> DocumentControl() override { return nullptr; }
    recipe::VezoScript* Script() override { return nullptr; }
    void SetStatusText(int, const std::string&) override {}
    std::string StatusText(int) override { return {}; }
    void SetViewTag(const std::string&) override {}
    std::string OperatorName() override { return {}; }
    std::string ShownRecipeName() override { return {}; }
    void StateEng(const std::string&) override {}
    void RunTool(const std::string&) override {}
    void DoEvents() override {}
    void SetMotorsButtonColor(int32_t) override {}
    void ShowTestInformation() override {}
};

ExecutorHost& idleHost() {
    static IdleHost host;
    return host;
}

ExecutorHost*& installedHost() {
    static ExecutorHost* host = nullptr;
    return host;
}

} // namespace

ExecutorHost& executorHost() {
    ExecutorHost* host = installedHost();
    return host ? *host : idleHost();
}

ExecutorHost* SetExecutorHost(ExecutorHost* host) {
    ExecutorHost* previous = installedHost();
    installedHost() = host;
    return previous;
}

} // namespace capture::run
