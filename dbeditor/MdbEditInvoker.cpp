/*
 * Runs the editor window modally on the caller's database and replaces the caller's key with the
 * one selected last.
 */
#include "dbeditor/MdbEditInvoker.h"

#include "dbeditor/EditNames.h"
#include "platform/com/Bstr.h"
#include "platform/forms/Control.h"
#include "platform/ui/MessageService.h"

#include <filesystem>
#include <memory>

HRESULT MdbEditInvoker::InvokeEditor(BSTR* pathToMdb, _TNodeMapperKey** key) {
    if (!pathToMdb || !key)
        return E_POINTER;
    return guarded([&] {
        forms::requireQApplication();
        const std::string path = com::toUtf8(*pathToMdb);
        auto window = std::make_unique<dbeditor::EditNames>();
        std::error_code error;
        // With the error code a path that cannot be examined counts as not found instead of
        // throwing.
        if (std::filesystem::is_regular_file(path, error)) {
            window->SetDefaultDb(path);
            window->Load();
            window->SelectNodeFromKey(*key);
        } else {
            ui::service()->ask(ui::Question{{}, "File " + path + " cannot be found"});
            window->Load();
        }
        forms::showModal(*window);
        com::ComPtr<_TNodeMapperKey> last = window->NodeMapperKey();
        // The key is an in/out argument: the caller's old reference is released before the new one
        // is handed over.
        com::ComPtr<_TNodeMapperKey>::attach(*key).reset();
        *key = last.detach();
        window.reset();
        return S_OK;
    });
}
