// What both project browser controls (PrjBrowse2 and the first one, PrjBrowse) share: the tree
// control TreeView1 in the control's widget, the routing of its clicks to the browser's rules
// (ProjectTree), the input focus on mouse movement, the layout, the four events and the members
// that both default interfaces name alike.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/EventSink.h"
#include "platform/dao/Automation.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "platform/forms/TreeView.h"
#include "platform/vb/Error.h"
#include "serialize/ServerObject.h"
#include "serialize/browse/EventArguments.h"
#include "serialize/browse/ProjectTree.h"
#include "serialize/interfaces/VDataSer.h"

#include <algorithm>
#include <memory>
#include <string>

namespace browse {

// The tree lies at the control's top left corner, this much narrower and lower (twips).
inline constexpr double treeWidthMargin = 400;
inline constexpr double treeHeightMargin = 200;

// The node behind an argument; none for none, vb::Error 13 for an object that is no node.
com::ComPtr<INode> nodeArgument(IDispatch* node);

template <typename Self, typename I, const com::CoclassInfo& Coclass, typename Events>
class BrowserControl : public forms::Control<Self, I, Coclass, Events>, public ProjectTreeEvents {
    using Base = forms::Control<Self, I, Coclass, Events>;

public:
    static com::ModuleLock& moduleLock() { return serialize::mirlSerializeLock(); }

    // The rules of the tree and the tree control, for the control's own code and for tests.
    ProjectTree& rules() { return *m_rules; }
    forms::TreeView& treeView() const { return *m_tree; }

    // Members both default interfaces name alike, in the order of _PrjBrowse.
    HRESULT GetVezoWorkspace(IDaoWorkspace** pVal) override {
        return this->guarded([&] {
            *pVal = dao::toAutomation(m_rules->GetVezoWorkspace()).detach();
            return S_OK;
        });
    }
    HRESULT SelectLoadDatasetUnit(LONG docId, VARIANT_BOOL* pVal) override {
        return this->guarded([&] {
            *pVal = toVariantBool(m_rules->SelectLoadDatasetUnit(docId));
            return S_OK;
        });
    }
    HRESULT get_CurrentDatabase(BSTR* pVal) override {
        return this->guarded([&] {
            *pVal = com::Bstr(m_rules->CurrentDatabase()).detach();
            return S_OK;
        });
    }
    HRESULT put_ShowIndividualSpectra(VARIANT_BOOL newVal) override {
        return this->guarded([&] {
            m_rules->SetShowIndividualSpectra(newVal != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT get_ShowIndividualSpectra(VARIANT_BOOL* pVal) override {
        return this->guarded([&] {
            *pVal = toVariantBool(m_rules->ShowIndividualSpectra());
            return S_OK;
        });
    }
    HRESULT put_CurrentDatabase(BSTR newVal) override {
        return this->guarded([&] {
            m_rules->SetCurrentDatabase(com::toUtf8(newVal));
            return S_OK;
        });
    }
    HRESULT get_MdbSelection(IDispatch** pVal) override {
        return this->guarded([&] {
            *pVal = m_rules->MdbSelection().detach();
            return S_OK;
        });
    }
    HRESULT FillList(VARIANT* pVal) override {
        return this->guarded([&] {
            m_rules->FillList();
            VariantInit(pVal);
            return S_OK;
        });
    }

protected:
    explicit BrowserControl(ProjectTree::Keys keys)
        : m_host(this->widget()), m_tree(forms::TreeView::create()),
          m_treeSite(m_host.add(com::ComPtr<IUnknown>(static_cast<ITreeView*>(m_tree.get())),
                                "TreeView1")),
          m_rules(std::make_unique<ProjectTree>(*m_tree, *this, keys)) {
        auto sink = com::EventSink::create(DTreeViewEvents::info());
        sink->on("NodeClick", [this](com::EventArgs& args) {
            m_rules->ClickNode(nodeArgument(args[0].pdispVal).get());
        });
        sink->on("MouseMove", [this](com::EventArgs&) { com::check(m_tree->SetFocus()); });
        m_treeEvents = sink->advise(static_cast<ITreeView*>(m_tree.get()));
    }

    // The tree at the top left corner, narrower and lower than the inner area; a size below
    // the margins gives an empty tree.
    void Resize() override {
        const QWidget& widget = this->widget();
        m_treeSite.setBounds({0, 0, std::max(0.0, forms::scaleWidthTwips(widget) - treeWidthMargin),
                              std::max(0.0, forms::scaleHeightTwips(widget) - treeHeightMargin)});
    }

    // ProjectTreeEvents: raised to the host; a failing handler is reported as the host's
    // untrapped error.
    void RawNodeClicked(INode* node, _MdbRawDataUnit* req, const std::string& dbname) override {
        ObjectArgument<IDispatch> theNode(node);
        ObjectArgument<_MdbRawDataUnit> object(req);
        TextArgument db(dbname);
        forms::reportUntrapped(
            this->template raise<Events>().RawNodeClicked(theNode.ref(), object.ref(), db.ref()));
    }
    void DredNodeClicked(INode* node, _MdbDatesetUnit* req, const std::string& dbname) override {
        ObjectArgument<IDispatch> theNode(node);
        ObjectArgument<_MdbDatesetUnit> object(req);
        TextArgument db(dbname);
        forms::reportUntrapped(
            this->template raise<Events>().DredNodeClicked(theNode.ref(), object.ref(), db.ref()));
    }
    void SpectrumNodeClicked(INode* node, _MdbSpectrumDataset* req,
                             const std::string& dbname) override {
        ObjectArgument<IDispatch> theNode(node);
        ObjectArgument<_MdbSpectrumDataset> object(req);
        TextArgument db(dbname);
        forms::reportUntrapped(this->template raise<Events>().SpectrumNodeClicked(
            theNode.ref(), object.ref(), db.ref()));
    }
    void LabelNodeClicked(INode* node, const std::string& dbname) override {
        ObjectArgument<IDispatch> theNode(node);
        TextArgument db(dbname);
        forms::reportUntrapped(
            this->template raise<Events>().LabelNodeClicked(theNode.ref(), db.ref()));
    }

private:
    forms::ControlHost m_host;
    com::ComPtr<forms::ControlObject<forms::TreeView>> m_tree;
    forms::ControlSite& m_treeSite;
    std::unique_ptr<ProjectTree> m_rules;
    com::Connection m_treeEvents;
};

} // namespace browse
