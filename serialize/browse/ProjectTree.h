// The rules of the project browser tree that both browsers (PrjBrowse2, PrjBrowse) follow: open a
// project database on the workgroup workspace, scan it with a new project index at every fill,
// build the tree of projects, experiments, raw sets, analyses and spectra in the platform tree
// control, and tell the host which kind of item was clicked. The second browser also keys every
// item (TNodeMapper) and gives each raw set copies of its document's analyses.
//
// The tree's nodes carry the numbers of their index objects in the object store (TObjRefStorage);
// each index object holds its node in its Tag. The browser control owns one ProjectTree, routes
// the tree control's clicks to ClickNode and raises the events it is told of.
#pragma once

#include "platform/com/ComPtr.h"
#include "serialize/browse/NodeMapper.h"
#include "serialize/browse/ObjRefStorage.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct INode;

namespace dao {
class Database;
class Workspace;
} // namespace dao

namespace forms {
class TreeView;
}

namespace browse {

// The browser's four events; dbname is the browser's CurrentDatabase.
class ProjectTreeEvents {
public:
    virtual void RawNodeClicked(INode* node, _MdbRawDataUnit* req, const std::string& dbname) = 0;
    virtual void DredNodeClicked(INode* node, _MdbDatesetUnit* req, const std::string& dbname) = 0;
    virtual void SpectrumNodeClicked(INode* node, _MdbSpectrumDataset* req,
                                     const std::string& dbname) = 0;
    virtual void LabelNodeClicked(INode* node, const std::string& dbname) = 0;

protected:
    ~ProjectTreeEvents() = default;
};

class ProjectTree {
public:
    // Keyed: the second browser's node keys and analysis copies; Plain: the first browser.
    enum class Keys { Keyed, Plain };

    ProjectTree(forms::TreeView& tree, ProjectTreeEvents& events, Keys keys);
    ProjectTree(const ProjectTree&) = delete;
    ProjectTree& operator=(const ProjectTree&) = delete;
    ~ProjectTree();

    // ---- the database
    // ---------------------------------------------------------------------------- The workspace of
    // Ridovuva, fetched on first need and held; none while Ridovuva gives none.
    std::shared_ptr<dao::Workspace> GetVezoWorkspace();
    // The empty path clears the tree and keeps the shown database. Otherwise opens the path and
    // fills; an opening failure leaves the node "Error scanning file", no shown database, and
    // is raised again with "Error scanning file '<path>': " before its text.
    void SetCurrentDatabase(const std::string& path);
    // The shown database's path; empty for none.
    std::string CurrentDatabase() const;
    bool ShowIndividualSpectra() const { return m_showIndividualSpectra; }
    // A change refills the tree when a database is shown.
    void SetShowIndividualSpectra(bool show);

    // ---- fill and refresh
    // ------------------------------------------------------------------------ Rescans the shown
    // database and rebuilds the tree. Failures are shown in a message box and not passed on; the
    // pointer is normal again at every end.
    void FillList();
    // Fills again; with reposition, selects the item that was selected (found by its id) without
    // an event. Failures in finding the item go to the caller, later ones are ignored.
    void Refresh(bool reposition);

    // ---- nodes
    // ----------------------------------------------------------------------------------- Raises
    // the event of the node's kind: by its stored object, or LabelNodeClicked.
    void ClickNode(INode* node);
    // Selects the keyed node, or the first node when the key names none, and raises its event
    // unless it was selected already. vb::Error 35600 on an empty tree.
    void SelectNodeFromKey(_TNodeMapperKey* key);
    com::ComPtr<_TNodeMapperKey> GetKeyForNode(IUnknown* node) const;
    // The previous sibling's key, else the next sibling's; the parent's when that gives none.
    com::ComPtr<_TNodeMapperKey> GetNeighborKeyForNode(INode* node) const;
    // The selected node, selecting the first node when none is. vb::Error 35600 on an empty tree.
    com::ComPtr<INode> CurrentNode();
    // The stored object of a node with a numeric tag; none for another tag.
    com::ComPtr<IDispatch> GetObjectFromNode(INode* node) const;
    // The stored object of the selected node; none for none and on any failure.
    com::ComPtr<IDispatch> MdbSelection() const;
    // Selects the node of the analysis with that id, shows it and raises DredNodeClicked; the
    // index's failure for an unknown id goes to the caller.
    bool SelectLoadDatasetUnit(int32_t docId);

    // The keys of the current fill (the second browser's); null for the first browser.
    TNodeMapper* nodeMapper() const;

private:
    struct FillState;
    struct Reselection;

    void fillTree();
    void addRawDocument(_MdbRawDataUnit* document, FillState& state);
    void addRawSet(_MdbRawDataUnit* document, _MdbRawDataUnit* member, bool first, INode* parent,
                   FillState& state);
    void addAnalysis(_MdbDatesetUnit* analysis, INode* parent);
    // The spectrum nodes of a raw set (with its group number) or an analysis, when shown.
    void addSpectra(IDispatch* unit, INode* parent, KBrowseLevel level,
                    std::optional<int32_t> rawSetGroupId);
    void copyAnalyses(_MdbRawDataUnit* document, _MdbRawDataUnit* member);
    com::ComPtr<INode> addNode(INode* parent, const std::string& text);
    // Stores the object, writes its number into the node's tag and the node into its Tag.
    template <typename I> void link(INode* node, I* object);
    void registerKey(KBrowseLevel level, const std::string& key, INode* node);
    void reportFillFailure(const std::string& text);

    std::optional<Reselection> reselectionFrom(INode* selected) const;
    void reselect(const Reselection& target);
    com::ComPtr<INode> rawSetNodeOf(int32_t documentId, int32_t groupId) const;
    void showNode(INode* node);
    void raiseFor(INode* node, IDispatch* object);

    forms::TreeView& m_tree;
    ProjectTreeEvents& m_events;
    const Keys m_keys;
    bool m_showIndividualSpectra = true;
    com::ComPtr<_MdbIndex> m_index;
    TObjRefStorage m_store;
    com::ComPtr<com::ComObject<TNodeMapper>> m_mapper;
    std::shared_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_database;
};

} // namespace browse
