/*
 * Turns the index of a project database into a tree of projects, experiments, raw sets, analyses
 * and optional spectra, and finds the index object behind a node again. A fill scans the file into
 * a new index and walks its raw documents. Each node made for an index object carries the number
 * under which m_store holds that object, and the object's tag points back at the node; an empty
 * tag marks a label. Clicks go from node to number to object to event, reselection from id to
 * object to node. Store numbers last for one fill, so a selection crosses a refill as kind and id.
 */
#include "serialize/browse/ProjectTree.h"

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/TreeView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/browse/NodeCaptions.h"
#include "serialize/browse/NodeMapperKey.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/KeyedCollection.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/index/MdbRawDataUnitCollection.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/store/Ridovuva.h"

#include <QCoreApplication>
#include <exception>
#include <map>
#include <vector>

namespace browse {

using serialize::earlybound::read;
using serialize::earlybound::readText;
using serialize::earlybound::readVariant;

namespace {

const char* const fillFailureText = "An error occured while trying to access project database: ";

serialize::index::MdbIndex& indexOf(const com::ComPtr<_MdbIndex>& index) {
    return *serialize::index::classOf<serialize::index::MdbIndex>(index.get());
}

// The elements of a collection of index objects, in order.
template <typename I, typename C> std::vector<com::ComPtr<I>> elementsOf(C* collection) {
    std::vector<com::ComPtr<I>> elements;
    const LONG count = read<LONG>(collection, &C::get_Count);
    // These collections count from 1, so the last element has the index count.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<I> element;
        com::check(collection->get_Item(com::Variant(i), element.put()));
        elements.push_back(element);
    }
    return elements;
}

// Raw sets and analyses offer their spectra through different interfaces, so both are tried, raw
// first. A unit that is neither, or has no collection, raises object-not-set.
std::vector<com::ComPtr<_MdbSpectrumDataset>> spectraOf(IDispatch* unit) {
    com::ComPtr<_MdbSpectrumCollection> spectra;
    if (auto raw = com::ComPtr<IDispatch>(unit).query<_MdbRawDataUnit>())
        com::check(raw->get_Spectra(spectra.put()));
    else if (auto analysis = com::ComPtr<IDispatch>(unit).query<_MdbDatesetUnit>())
        com::check(analysis->get_Spectra(spectra.put()));
    if (!spectra)
        throw vb::Error(vb::errObjectNotSet);
    return elementsOf<_MdbSpectrumDataset>(spectra.get());
}

std::vector<com::ComPtr<_MdbDatesetUnit>> analysesOf(_MdbRawDataUnit* unit) {
    com::ComPtr<_MdbDatasetUnitCollection> children;
    com::check(unit->get_Children(children.put()));
    if (!children)
        throw vb::Error(vb::errObjectNotSet);
    return elementsOf<_MdbDatesetUnit>(children.get());
}

// The raw sets hang on a second interface of the document; a document without it is a type
// mismatch.
std::vector<com::ComPtr<_MdbRawDataUnit>> groupsOf(_MdbRawDataUnit* document) {
    const auto group = com::ComPtr<_MdbRawDataUnit>(document).query<_MdbRawDataUnitGrp>();
    if (!group)
        throw vb::Error(vb::errTypeMismatch);
    com::ComPtr<_MdbRawDataUnitCollection> groups;
    com::check(group->get_Groups(groups.put()));
    return elementsOf<_MdbRawDataUnit>(groups.get());
}

template <typename I> int32_t idOf(I* object) {
    return read<LONG>(object, &I::get_ID);
}

std::string idText(int32_t id) {
    return std::to_string(id);
}

// A label node's tag: nothing or the empty text.
bool isEmptyTag(const VARIANT& tag) {
    if (tag.vt == VT_EMPTY)
        return true;
    if (tag.vt != VT_BSTR)
        return false;
    return SysStringLen(tag.bstrVal) == 0;
}

com::Variant tagOf(INode* node) {
    return readVariant(node, &INode::get_Tag);
}

// The store number of a numeric tag; none for another one.
std::optional<int32_t> numberOf(const com::Variant& tag) {
    // An empty tag is ruled out first, as VT_EMPTY would convert to 0 and look like a store
    // number.
    if (isEmptyTag(tag))
        return std::nullopt;
    com::Variant number;
    // A text tag "12" gives 12 as well, while text that is no number gives none instead of an
    // error.
    if (FAILED(VariantChangeType(&number, &tag, 0, VT_I4)))
        return std::nullopt;
    return number.lVal;
}

// Reads the back reference that link put in an object's tag; a tag that holds no node gives null.
com::ComPtr<INode> nodeOfTag(const com::Variant& tag) {
    if (tag.vt != VT_DISPATCH || !tag.pdispVal)
        return nullptr;
    return com::ComPtr<IDispatch>(tag.pdispVal).query<INode>();
}

template <typename I> com::ComPtr<INode> taggedNodeOf(I* object) {
    if (!object)
        return nullptr;
    return nodeOfTag(readVariant(object, &I::get_Tag));
}

// Takes the getter as a member pointer, so one function serves parent, child and siblings. Null
// means there is no such relative.
com::ComPtr<INode> relative(INode* node, HRESULT (INode::*getter)(INode**)) {
    com::ComPtr<INode> other;
    com::check((node->*getter)(other.put()));
    return other;
}

// A failure as the error it is, its text preceded by prefix.
com::Error withPrefix(const std::exception& error, const std::string& prefix) {
    // Keeps the code, source and interface id, so the caller can still tell which error it was;
    // other exceptions become a general one.
    if (const auto* known = dynamic_cast<const com::Error*>(&error))
        return com::Error(known->hr(), prefix + known->what(), known->source(), known->iid());
    return com::Error(DISP_E_EXCEPTION, prefix + error.what());
}

} // namespace

// What one fill carries from one raw document to the next.
struct ProjectTree::FillState {
    // The node of each project, by its trimmed name folded to one letter case: names that differ
    // only in case or in outer blanks are one project, wherever the scan order puts them.
    std::map<std::string, com::ComPtr<INode>> projects;
    std::string caption; // of the raw set made last; kinds without a caption keep it
};

// The object of the node selected before a refresh, by kind and id.
struct ProjectTree::Reselection {
    enum class Kind { RawSet, Analysis, DocSpectrum, RawSpectrum };
    Kind kind;
    int32_t id;
    int32_t groupId = 0; // of a raw set
};

ProjectTree::ProjectTree(forms::TreeView& tree, ProjectTreeEvents& events, Keys keys)
    : m_tree(tree), m_events(events), m_keys(keys), m_index(serialize::index::newMdbIndex()) {
    // In Plain mode the mapper stays null, and the key lookups test for that.
    if (m_keys == Keys::Keyed)
        m_mapper = com::ComObject<TNodeMapper>::create();
}

ProjectTree::~ProjectTree() = default;

// ---- the database ------------------------------------------------------------------------------

std::shared_ptr<dao::Workspace> ProjectTree::GetVezoWorkspace() {
    // Fetched on first use and then kept, so later databases open in the same workspace. A null
    // result isn't remembered as such: the next call tries again.
    if (!m_workspace)
        m_workspace = com::ComObject<Ridovuva>::create()->GetVozoruraWorkspace();
    return m_workspace;
}

void ProjectTree::SetCurrentDatabase(const std::string& path) {
    if (path.empty()) {
        m_tree.clear();
        return;
    }
    try {
        const auto workspace = GetVezoWorkspace();
        if (!workspace)
            throw vb::Error(vb::errObjectNotSet);
        m_database = workspace->OpenDatabase(path);
    } catch (const std::exception& e) {
        m_tree.clear();
        // The old tree would show a database that is no longer current, so it gives way to a
        // single error label. The database is dropped too, which makes CurrentDatabase return an
        // empty text, and the error goes on to the caller with the path in front.
        addNode(nullptr, scanErrorText);
        m_database.reset();
        throw withPrefix(e, std::string(scanErrorText) + " '" + path + "': ");
    }
    // Outside the try block: a failed open reaches the caller as an error, a failed fill is shown
    // in a message box by FillList.
    FillList();
}

std::string ProjectTree::CurrentDatabase() const {
    return m_database ? m_database->Name() : std::string();
}

void ProjectTree::SetShowIndividualSpectra(bool show) {
    // Setting the same value again costs no rescan and keeps the selection.
    if (show == m_showIndividualSpectra)
        return;
    m_showIndividualSpectra = show;
    if (m_database)
        FillList();
}

// ---- fill --------------------------------------------------------------------------------------

void ProjectTree::FillList() {
    // Catches standard exceptions from the fill, so its callers go on after the message box as
    // they would after a good fill.
    try {
        fillTree();
    } catch (const std::exception& e) {
        reportFillFailure(e.what());
    }
}

void ProjectTree::fillTree() {
    m_index = serialize::index::newMdbIndex();
    // Numbers start afresh with the new index; the objects of the previous fill must not be found
    // under them.
    m_store.Clear();
    // Shows the busy pointer until the function is left, by an exception too.
    const ui::WaitCursor busy;
    if (!m_database)
        throw vb::Error(vb::errObjectNotSet);
    indexOf(m_index).ScanFile(m_database->Name());
    // The old mapper names nodes that are about to be cleared, so a keyed tree starts with an
    // empty one.
    if (m_keys == Keys::Keyed)
        m_mapper = com::ComObject<TNodeMapper>::create();
    m_tree.clear();
    const auto& documents = indexOf(m_index).RawDocuments().items();
    // A database without raw documents shows one label, so the tree isn't blank.
    if (documents.size() == 0) {
        addNode(nullptr, noDataText);
        return;
    }
    FillState state;
    for (std::size_t i = 0; i < documents.size(); ++i)
        addRawDocument(documents.at(i), state);
}

void ProjectTree::addRawDocument(_MdbRawDataUnit* document, FillState& state) {
    const std::string project = trimmed(readText(document, &_MdbRawDataUnit::get_Project));
    // A reference into the map: a new name inserts a null pointer here, and the assignment below
    // fills it. With "Alpha" and then "alpha", the second document finds the first one's node,
    // whose text stays "Alpha".
    com::ComPtr<INode>& projectNode = state.projects[serialize::index::foldedKey(project)];
    if (!projectNode) {
        projectNode = addNode(nullptr, projectText(project));
        registerKey(BL_Project, project, projectNode.get());
    }
    // Made for each document without a lookup, so two documents with the same experiment name give
    // two nodes. The node is never linked to an object and so stays a label.
    const auto experiment = addNode(
        projectNode.get(), experimentText(readText(document, &_MdbRawDataUnit::get_Experiment)));
    // The key is the document's id and not the experiment name, so experiments of the same name
    // keep different keys.
    registerKey(BL_Experiment, idText(idOf(document)), experiment.get());

    bool first = true;
    // Raw sets are added before analyses, so they stand first under the experiment. A reselection
    // that starts at a label takes first children and relies on this order.
    for (const auto& member : groupsOf(document)) {
        addRawSet(document, member.get(), first, experiment.get(), state);
        first = false;
    }
    for (const auto& analysis : analysesOf(document))
        addAnalysis(analysis.get(), experiment.get());
}

void ProjectTree::addRawSet(_MdbRawDataUnit* document, _MdbRawDataUnit* member, bool first,
                            INode* parent, FillState& state) {
    const int32_t groupId = read<LONG>(member, &_MdbRawDataUnit::get_GroupID);
    // A group id without a caption of its own reuses the last one, which may come from the
    // previous document, as state lives for the whole fill.
    if (const auto caption = rawSetCaption(groupId))
        state.caption = *caption;
    const auto node = addNode(parent, state.caption);
    link(node.get(), member);
    if (m_keys == Keys::Keyed) {
        copyAnalyses(document, member);
        // rawSetNodeOf finds a document by a raw set's id, so the sets of one document share that
        // id. A key of level and id can therefore name only one of them, and the first gets it.
        if (first)
            registerKey(BL_Raw, idText(idOf(member)), node.get());
    }
    addSpectra(member, node.get(), BL_RawSpectrum, groupId);
}

// Gives a raw set its own entries for the document's analyses, so a host that receives the raw set
// finds them among its children. The new entries get no nodes; those come from the document's own
// analyses in addAnalysis.
void ProjectTree::copyAnalyses(_MdbRawDataUnit* document, _MdbRawDataUnit* member) {
    com::ComPtr<_MdbDatasetUnitCollection> copies;
    com::check(member->get_Children(copies.put()));
    for (const auto& analysis : analysesOf(document)) {
        // Held in a variable because the call below passes the same text twice.
        const com::Bstr name(readText(analysis.get(), &_MdbDatesetUnit::get_DocName));
        com::ComPtr<_MdbDatesetUnit> copy;
        com::check(
            copies->Add(com::Bstr(readText(analysis.get(), &_MdbDatesetUnit::get_Project)).get(),
                        com::Bstr(readText(analysis.get(), &_MdbDatesetUnit::get_Experiment)).get(),
                        name.get(), member, name.get(), copy.put()));
    }
}

void ProjectTree::addAnalysis(_MdbDatesetUnit* analysis, INode* parent) {
    const auto node = addNode(parent, readText(analysis, &_MdbDatesetUnit::get_DocName));
    link(node.get(), analysis);
    registerKey(BL_Analysis, idText(idOf(analysis)), node.get());
    // No group id is passed, which makes addSpectra use the analysis form of the caption.
    addSpectra(analysis, node.get(), BL_AnalysisSpectrum, std::nullopt);
}

void ProjectTree::addSpectra(IDispatch* unit, INode* parent, KBrowseLevel level,
                             std::optional<int32_t> rawSetGroupId) {
    // With spectra switched off neither nodes nor keys are made, and the spectrum collections
    // aren't read.
    if (!m_showIndividualSpectra)
        return;
    const auto spectra = spectraOf(unit);
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        _MdbSpectrumDataset* spectrum = spectra[i].get();
        // The caption counts spectra from 1: the element at i = 0 is number 1.
        const SpectrumCaption caption{readText(spectrum, &_MdbSpectrumDataset::get_SpectrumName),
                                      int32_t(i + 1),
                                      read<double>(spectrum, &_MdbSpectrumDataset::get_Lbe),
                                      read<double>(spectrum, &_MdbSpectrumDataset::get_WW),
                                      read<LONG>(spectrum, &_MdbSpectrumDataset::get_Npts)};
        // The cycle is read for raw spectra only; the presence of a group id decides which form
        // applies.
        const std::string text =
            rawSetGroupId ? rawSpectrumText(caption, *rawSetGroupId,
                                            read<LONG>(spectrum, &_MdbSpectrumDataset::get_Cycle))
                          : spectrumText(caption);
        const auto node = addNode(parent, text);
        link(node.get(), spectrum);
        registerKey(level, idText(idOf(spectrum)), node.get());
    }
}

com::ComPtr<INode> ProjectTree::addNode(INode* parent, const std::string& text) {
    // Without a parent the node goes to the end of the top level.
    const auto node = m_tree.add(parent, parent ? forms::tvwChild : forms::tvwLast, "", text);
    // Each node starts as a label; link replaces the empty tag when an object belongs to it.
    com::check(node->put_Tag(com::Variant("")));
    return node;
}

template <typename I> void ProjectTree::link(INode* node, I* object) {
    // Ties both directions: the node's tag takes the store number, for clicks and MdbSelection,
    // and the object's tag takes the node, for reselection. If the first object gets number n, a
    // click on its node reads n and fetches that object.
    const int32_t number = m_store.Add(object);
    com::check(node->put_Tag(com::Variant(LONG(number))));
    com::check(object->putref_Tag(com::Variant(static_cast<IDispatch*>(node))));
}

void ProjectTree::registerKey(KBrowseLevel level, const std::string& key, INode* node) {
    if (m_keys == Keys::Keyed)
        m_mapper->Add(TNodeMapperKey::make(level, key).get(), node);
}

void ProjectTree::reportFillFailure(const std::string& text) {
    MessageBox(fillFailureText + CurrentDatabase() + ".  The error was '" + text + "'.",
               QCoreApplication::applicationName().toStdString(), MB_OK);
}

// ---- refresh -----------------------------------------------------------------------------------

void ProjectTree::Refresh(bool reposition) {
    // The selection is noted before the refill, which clears both the nodes and the store it is
    // read from. A failure while noting it reaches the caller, whereas one while reselecting is
    // swallowed.
    std::optional<Reselection> target;
    if (reposition)
        if (const auto selected = m_tree.selectedNode())
            target = reselectionFrom(selected.get());
    FillList();
    if (!target)
        return;
    try {
        reselect(*target);
    } catch (const std::exception&) {
        // an item that has gone, or a failing lookup, leaves the tree without a selection
    }
}

std::optional<ProjectTree::Reselection> ProjectTree::reselectionFrom(INode* selected) const {
    com::ComPtr<INode> node(selected);
    // A label stands for the first item below it: a selected project leads to its first experiment
    // and on to that one's first raw set. If the chain ends at a label, such as the no-data text,
    // there is nothing to reselect.
    while (node && isEmptyTag(tagOf(node.get())))
        node = relative(node.get(), &INode::get_Child);
    if (!node)
        return std::nullopt;
    const com::ComPtr<IDispatch> object = m_store.Fetch(vb::CLng(tagOf(node.get())));
    if (const auto raw = object.query<_MdbRawDataUnit>())
        return Reselection{Reselection::Kind::RawSet, idOf(raw.get()),
                           read<LONG>(raw.get(), &_MdbRawDataUnit::get_GroupID)};
    if (const auto analysis = object.query<_MdbDatesetUnit>())
        return Reselection{Reselection::Kind::Analysis, idOf(analysis.get())};
    const auto spectrum = object.query<_MdbSpectrumDataset>();
    if (!spectrum)
        throw vb::Error(vb::errTypeMismatch);
    // Spectra of analyses and of raw sets are looked up in separate ways by id, so the parent
    // decides the kind: with a parent data unit it is an analysis spectrum, without one a raw
    // spectrum.
    com::ComPtr<_MdbDatesetUnit> parent;
    com::check(spectrum->get_ParentDataUnit(parent.put()));
    return Reselection{parent ? Reselection::Kind::DocSpectrum : Reselection::Kind::RawSpectrum,
                       idOf(spectrum.get())};
}

void ProjectTree::reselect(const Reselection& target) {
    const auto& index = indexOf(m_index);
    com::ComPtr<INode> node;
    switch (target.kind) {
    case Reselection::Kind::RawSet:
        // The document's own unit carries no node: its raw set of the same group does.
        node = taggedNodeOf(index.LookupRawDatasetUnitById(target.id));
        // The group id is needed here because the id alone would not tell the raw sets of one
        // document apart.
        if (!node)
            node = rawSetNodeOf(target.id, target.groupId);
        break;
    case Reselection::Kind::Analysis:
        node = taggedNodeOf(index.LookupDatasetUnitById(target.id));
        break;
    case Reselection::Kind::DocSpectrum:
        node = taggedNodeOf(index.LookupDocSpectrumById(target.id));
        break;
    case Reselection::Kind::RawSpectrum:
        node = taggedNodeOf(index.LookupRawSpectrumById(target.id));
        break;
    }
    // Only selects and scrolls; no click event is raised from here, so the host must ask for the
    // selection itself.
    if (node)
        showNode(node.get());
}

// Matches the document by id first, then its raw set by group. For document 7 and group 2 the
// other groups of 7 are passed over, and null results if the refilled document has no group 2.
com::ComPtr<INode> ProjectTree::rawSetNodeOf(int32_t documentId, int32_t groupId) const {
    const auto& documents = indexOf(m_index).RawDocuments().items();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (idOf(documents.at(i)) != documentId)
            continue;
        for (const auto& member : groupsOf(documents.at(i)))
            if (read<LONG>(member.get(), &_MdbRawDataUnit::get_GroupID) == groupId)
                return taggedNodeOf(member.get());
    }
    return nullptr;
}

void ProjectTree::showNode(INode* node) {
    m_tree.select(node);
    VARIANT_BOOL visible = VARIANT_FALSE;
    // The answer isn't used, but the call needs somewhere to put it; only a failed call counts.
    com::check(node->EnsureVisible(&visible));
}

// ---- nodes -------------------------------------------------------------------------------------

void ProjectTree::ClickNode(INode* node) {
    if (!node)
        throw vb::Error(vb::errObjectNotSet);
    const com::Variant tag = tagOf(node);
    // Tested before the conversion to a number, since a label's empty text isn't one.
    if (isEmptyTag(tag)) {
        m_events.LabelNodeClicked(node, CurrentDatabase());
        return;
    }
    raiseFor(node, m_store.Fetch(vb::CLng(tag)).get());
}

void ProjectTree::raiseFor(INode* node, IDispatch* object) {
    // Holds a reference of its own, so the object lives through the event even if the host's
    // handler refills the tree and clears the store.
    const com::ComPtr<IDispatch> held(object);
    if (const auto raw = held.query<_MdbRawDataUnit>())
        m_events.RawNodeClicked(node, raw.get(), CurrentDatabase());
    else if (const auto analysis = held.query<_MdbDatesetUnit>())
        m_events.DredNodeClicked(node, analysis.get(), CurrentDatabase());
    else if (const auto spectrum = held.query<_MdbSpectrumDataset>())
        m_events.SpectrumNodeClicked(node, spectrum.get(), CurrentDatabase());
}

// Selects the node of a key and raises its click event if that changes the selection. A key
// without a node, or a tree without a mapper, falls back to the first node.
void ProjectTree::SelectNodeFromKey(_TNodeMapperKey* key) {
    com::ComPtr<INode> node;
    if (m_mapper)
        node = m_mapper->Fetch(key).query<INode>();
    // Read before select changes it, as the comparison below needs the old selection.
    const com::ComPtr<INode> before = m_tree.selectedNode();
    if (!node)
        node = m_tree.item(1);
    m_tree.select(node.get());
    // Compares COM identity, since two interface pointers to one node may differ. Asking for the
    // node already selected ends here, without a second event.
    if (before && com::identity(before.get()) == com::identity(node.get()))
        return;
    ClickNode(node.get());
}

com::ComPtr<_TNodeMapperKey> ProjectTree::GetKeyForNode(IUnknown* node) const {
    return m_mapper ? m_mapper->KeyFromNode(node) : nullptr;
}

// Prefers the previous sibling and tries the next one only if there is no previous. A sibling
// without a key leads to the parent: for a third raw set the previous one is the unkeyed second,
// so the experiment's key is returned.
com::ComPtr<_TNodeMapperKey> ProjectTree::GetNeighborKeyForNode(INode* node) const {
    if (!node)
        throw vb::Error(vb::errObjectNotSet);
    com::ComPtr<_TNodeMapperKey> key;
    if (const auto previous = relative(node, &INode::get_Previous))
        key = GetKeyForNode(previous.get());
    else if (const auto next = relative(node, &INode::get_Next))
        key = GetKeyForNode(next.get());
    if (key)
        return key;
    const auto parent = relative(node, &INode::get_Parent);
    return parent ? GetKeyForNode(parent.get()) : nullptr;
}

com::ComPtr<INode> ProjectTree::CurrentNode() {
    // Asking for the current node can change the tree: with nothing selected the first node
    // becomes selected, without a click event from here.
    if (!m_tree.selectedNode())
        m_tree.select(m_tree.item(1).get());
    return m_tree.selectedNode();
}

com::ComPtr<IDispatch> ProjectTree::GetObjectFromNode(INode* node) const {
    if (!node)
        throw vb::Error(vb::errObjectNotSet);
    // More lenient than ClickNode: a label or a tag that is no number gives null, where ClickNode
    // raises a label event or a conversion error.
    const auto number = numberOf(tagOf(node));
    return number ? m_store.Fetch(*number) : nullptr;
}

com::ComPtr<IDispatch> ProjectTree::MdbSelection() const {
    try {
        const auto selected = m_tree.selectedNode();
        if (!selected)
            return nullptr;
        const com::Variant tag = tagOf(selected.get());
        // A label counts as no selection, which is what keeps the pane's load buttons disabled on
        // it.
        if (isEmptyTag(tag))
            return nullptr;
        return m_store.Fetch(vb::CLng(tag));
    } catch (const std::exception&) {
        return nullptr; // any failure gives nothing
    }
}

bool ProjectTree::SelectLoadDatasetUnit(int32_t docId) {
    _MdbDatesetUnit* unit = indexOf(m_index).LookupDatasetUnitById(docId);
    // An unknown id is an ordinary answer, false, and leaves the selection alone; an indexed
    // analysis without a node is an error.
    if (!unit)
        return false;
    const auto node = taggedNodeOf(unit);
    if (!node)
        throw vb::Error(vb::errObjectNotSet);
    showNode(node.get());
    // Raised even if the node was already selected, unlike in SelectNodeFromKey, so the host is
    // told on each successful call.
    m_events.DredNodeClicked(node.get(), unit, CurrentDatabase());
    return true;
}

// Null in Plain mode. A keyed fill replaces the mapper, so the pointer shouldn't be kept across a
// refresh.
TNodeMapper* ProjectTree::nodeMapper() const {
    return m_mapper.get();
}

} // namespace browse
