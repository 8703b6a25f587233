/*
 * Makes one database workspace on first use and hands the same one to each later caller.
 */
#include "capture/maintenance/PrivateWorkspace.h"

#include "platform/dao/DBEngine.h"
#include "serialize/store/WorkgroupSettings.h"

namespace capture {

std::shared_ptr<dao::Workspace> PrivateWorkspace(const std::filesystem::path& programFolder) {
    static std::shared_ptr<dao::Workspace> workspace;
    if (!workspace) {
        auto& engine = dao::DBEngine::instance();
        // The workgroup file is named before the workspace is created, because the logon is
        // checked against it.
        engine.SetSystemDB((programFolder / WorkgroupFileName).string());
        const WorkgroupSettings account = WorkgroupSettings::read();
        workspace =
            engine.CreateWorkspace(PrivateWorkspaceName, account.accountName(), account.password());
    }
    return workspace;
}

} // namespace capture
