// The rules of the project pane that both panes (Gproject2, Gproject) follow: the load buttons
// are enabled by a click on an item of the tree and disabled by a click on a label; "&Load Data"
// and "&Add Data" ask the host to load the tree's selection (LoadRequested); the pane passes the
// database path, refreshes and node keys between its host and its tree, which it calls late-bound
// by member name.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>

namespace browse {

// What the pane's widgets show and what it raises.
class ProjectPaneView {
public:
    virtual void EnableLoadButtons(bool enabled) = 0;
    virtual void ShowPath(const std::string& path) = 0;
    virtual void LoadRequested(IDispatch* req, const std::string& dbname, bool replace) = 0;

protected:
    ~ProjectPaneView() = default;
};

class ProjectPane {
public:
    ProjectPane(IDispatch* tree, ProjectPaneView& view);

    bool SelectLoadDatasetUnit(int32_t docId);
    // The view name, held for the host only.
    com::Variant CurrentView() const { return com::Variant(m_viewName); }
    // Stores the value as text and refreshes the tree.
    void SetCurrentView(const VARIANT& view);
    // The tree's Refresh, reposition left at its default.
    void Refresh();
    void SetCurrentDatabase(const VARIANT& path);
    static com::Variant NZ(const VARIANT& invar, const VARIANT& ifnull);
    void DispPath(const std::string& path);
    com::ComPtr<IDispatch> TreeCurrentNode();
    com::ComPtr<_TNodeMapperKey> GetKeyForTreeNode(IDispatch* node);
    // None when the tree's CurrentNode is none.
    com::ComPtr<_TNodeMapperKey> GetKeyForTreeCurrentNode();
    void SelectTreeNodeFromKey(_TNodeMapperKey* key);

    // The tree's events: a raw set, analysis or spectrum enables both load buttons, a label
    // disables them.
    void ItemNodeClicked();
    void LabelNodeClicked();
    // "&Load Data" (replace) and "&Add Data": LoadRequested with the tree's selection and
    // database; nothing without a selection.
    void LoadClicked(bool replace);

private:
    com::ComPtr<IDispatch> m_tree;
    ProjectPaneView& m_view;
    std::string m_viewName;
};

} // namespace browse
