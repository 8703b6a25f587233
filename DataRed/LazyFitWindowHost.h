// The fitting window of a server that does not link it: a host that loads the window library the
// first time the window is needed, lets the library install its own host through its one C entry
// point and forwards to that host from then on. A process that never shows the window never maps
// the library nor the toolkit it links.
#pragma once

#include "DataRed/FitWindowHook.h"

#include <memory>
#include <mutex>
#include <string>

namespace mirl {

// The C entry point of a fitting window library: installs the library's host with
// setFitWindowHost.
inline constexpr const char* FitWindowEntryPoint = "MirlInstallFitWindow";

class TLazyFitWindowHost final : public TFitWindowHost {
public:
    // `library`: the window library's file name, looked for beside the library that holds this
    // host, with the server's other layers (a library of that name already in the process is the
    // one used); a path is loaded as it stands.
    explicit TLazyFitWindowHost(std::string library, std::string entryPoint = FitWindowEntryPoint);

    // Throws Exception, naming the library and the loader's reason, when the window library
    // cannot be loaded or installs no window; otherwise as the window's own host.
    void CheckCanShow() override;
    TFitWindowResult ShowModal(const TFitWindowRequest& request, const TLoadFitPeaks& load,
                               const TStoreFitPeaks& store) override;

private:
    TFitWindowHost& window();

    const std::string m_library;
    const std::string m_entryPoint;
    std::mutex m_mutex;
    std::shared_ptr<TFitWindowHost> m_window; // the library's host once loaded
};

// Installs a TLazyFitWindowHost over the window library of that file name.
void installLazyFitWindow(const std::string& library);

} // namespace mirl
