// Edit panes of the tests' own, behind the pane interfaces: each keeps its values in a table the
// test reads and writes, loads the values of the item it is given as a pane does, records its
// Initialize calls, raises its events on request and, hidden by its container while dirty,
// raises OnDirtyClose.
#pragma once

#include "dbeditor/PaneCreators.h"
#include "dbeditor/ServerObject.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "platform/com/Bstr.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/forms/Control.h"

#include <QEvent>
#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakepanes {

// Gives the edit control panes without boxes, whose contents are a table of values by property
// name. The control's Initialize call reads the item's properties through read, where a null
// object yields an empty value, and stores them; the getters called later answer from the same
// table through the out overloads. In between a test may overwrite values, set dirty and raise the
// pane's events. Except for the raw pane, a dirty pane raises OnDirtyClose when it is loaded again
// or hidden. installFakePanes has to run before the control creates its panes.
inline com::Variant read(IDispatch* object, const char* name) {
    return object ? com::getProperty(object, name) : com::Variant();
}

// What every fake shares: the values, the flag and the record of loads.
class PaneState {
public:
    // The keys are the property names of the interfaces, such as "Operator" and "NewOperator". A
    // name that is not in the table reads as an empty text, 0, false or null and is no error.
    std::map<std::string, com::Variant> values;
    // Raised by the tests. A load takes it down again, and so does ClearDirty or put_Dirty where
    // the pane has one.
    bool dirty = false;
    std::vector<std::string> loads; // one line per Initialize: its arguments' texts
    // Set by the constructors of the panes that ask before they are left; while it is empty,
    // hiding does nothing.
    std::function<void()> onHiddenWhileDirty;

    // Uses find because operator[] would add the missing name to the table, and could not be used
    // in a const method.
    std::string text(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second.toString();
    }

protected:
    // detach gives up ownership: by COM's rule the caller frees the string it is handed.
    HRESULT out(const std::string& name, BSTR* p) {
        *p = com::Bstr(text(name)).detach();
        return S_OK;
    }
    HRESULT out(const std::string& name, LONG* p) {
        const auto found = values.find(name);
        *p = found == values.end() ? 0 : found->second.toLong();
        return S_OK;
    }
    HRESULT out(const std::string& name, DATE* p) {
        const auto found = values.find(name);
        *p = found == values.end() ? DATE(0) : found->second.toDate();
        return S_OK;
    }
    // VARIANT_TRUE is -1 and not 1, hence the conversion.
    HRESULT out(const std::string& name, VARIANT_BOOL* p) {
        const auto found = values.find(name);
        *p = toVariantBool(found != values.end() && found->second.toBool());
        return S_OK;
    }
    // A missing or empty object is answered with null and S_OK. Otherwise QueryInterface decides:
    // it adds the reference that the caller has to release, or returns its failure when the object
    // lacks the interface.
    template <typename I> HRESULT out(const std::string& name, I** p) {
        const auto found = values.find(name);
        *p = nullptr;
        // The type is tested first, since pdispVal shares its storage with the other kinds of
        // value and means something only under VT_DISPATCH.
        if (found != values.end() && found->second.vt == VT_DISPATCH && found->second.pdispVal)
            return found->second.pdispVal->QueryInterface(I::uuid, reinterpret_cast<void**>(p));
        return S_OK;
    }
    // The loaded value and the box's text alike.
    void load(const std::string& name, const std::string& newName, const com::Variant& value) {
        // Loaded value and new value start out equal, so an update right after a load finds
        // nothing changed. An empty newName marks a value that has no box, such as DocId.
        values[name] = value;
        if (!newName.empty())
            values[newName] = value;
    }
    // Only declared here, because its body needs the complete HideWatcher.
    void watchHide(QWidget& widget);
};

// Turns Qt's Hide event of a pane's widget into the pane's dirty close, whoever hides the widget.
// It keeps only a reference to the pane and must not be used after it.
class HideWatcher : public QObject {
public:
    HideWatcher(PaneState& pane, QObject* owner) : QObject(owner), m_pane(pane) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt also sends Hide to the visible children of a window that is hidden, so closing the
        // editor over a dirty pane asks just as changing to another pane does.
        if (event->type() == QEvent::Hide && m_pane.dirty && m_pane.onHiddenWhileDirty)
            m_pane.onHiddenWhileDirty();
        // The base returns false, which lets the event go on to the widget.
        return QObject::eventFilter(watched, event);
    }

private:
    PaneState& m_pane;
};

inline void PaneState::watchHide(QWidget& widget) {
    widget.installEventFilter(new HideWatcher(*this, &widget)); // owned by the widget
}

template <typename Self, typename I, const com::CoclassInfo& Coclass, typename Events>
class FakePane : public forms::Control<Self, I, Coclass, Events>, public PaneState {
public:
    // Uses the lock of the editor's own module, so these panes count as objects of that module.
    static com::ModuleLock& moduleLock() { return dbeditor::mirlMdbEditorLock(); }

    // Raises the pane's events, as its buttons do.
    typename Events::Raiser events() const { return this->template raise<Events>(); }

protected:
    // Both bases are complete by now, so the widget exists. The handler is assigned only later, in
    // the derived constructor, which is why the watcher tests it for being empty.
    FakePane() { watchHide(this->widget()); }
    // Accepted without effect: this call hides nothing and so can't set off a dirty close.
    HRESULT put_Visible(VARIANT_BOOL) override { return S_OK; }
};

class FakeProjectPane
    : public FakePane<FakeProjectPane, _projectPane, COCLASS_projectPane, __projectPane> {
public:
    FakeProjectPane() {
        onHiddenWhileDirty = [this] { raiseDirtyClose(); };
    }
    HRESULT get_currProject(BSTR* p) override { return out("currProject", p); }
    // Changes the loaded name only; the name in the box and the flag stay as they are.
    HRESULT put_currProject(BSTR v) override {
        values["currProject"] = com::Variant(com::toUtf8(v));
        return S_OK;
    }
    HRESULT ClearDirty() override {
        dirty = false;
        return S_OK;
    }
    using forms::ControlBase::Initialize;
    // Declaring Initialize here would hide the base's overload of the same name, so the using line
    // brings it back.
    HRESULT Initialize(BSTR* description, BSTR* Project) override {
        // Has to come before the load: the event passes the old project's names, which the lines
        // below overwrite.
        if (dirty)
            raiseDirtyClose();
        // Both arguments with a bar between, so a record for Steel ends in "|Steel".
        loads.push_back(com::toUtf8(*description) + "|" + com::toUtf8(*Project));
        load("currProject", "ProjectNewName", com::Variant(com::toUtf8(*Project)));
        dirty = false;
        return S_OK;
    }
    HRESULT get_ProjectNewName(BSTR* p) override { return out("ProjectNewName", p); }
    HRESULT get_IsDirty(VARIANT_BOOL* p) override {
        *p = toVariantBool(dirty);
        return S_OK;
    }
    HRESULT CanClose(VARIANT_BOOL* p) override {
        *p = toVariantBool(!dirty);
        return S_OK;
    }
    // This event carries its data, while the other panes' dirty close has no arguments and leaves
    // the handler to the getters. After loading Alloy and typing Bronze it passes "Alloy" and
    // "Bronze".
    HRESULT raiseDirtyClose() {
        com::TextArgument prev(text("currProject"));
        com::TextArgument next(text("ProjectNewName"));
        return raise<__projectPane>().OnDirtyClose(prev.ref(), next.ref());
    }
};

class FakeExperimentPane : public FakePane<FakeExperimentPane, _experimentPane,
                                           COCLASS_experimentPane, __experimentPane> {
public:
    FakeExperimentPane() {
        onHiddenWhileDirty = [this] { raise<__experimentPane>().OnDirtyClose(); };
    }
    HRESULT ClearDirty() override {
        dirty = false;
        return S_OK;
    }
    HRESULT get_DocId(LONG* p) override { return out("DocId", p); }
    HRESULT get_Project(BSTR* p) override { return out("Project", p); }
    HRESULT get_Experiment(BSTR* p) override { return out("Experiment", p); }
    HRESULT get_ExperimentDate(DATE* p) override { return out("ExperimentDate", p); }
    HRESULT get_NewProjectName(BSTR* p) override { return out("NewProjectName", p); }
    HRESULT get_NewExperimentName(BSTR* p) override { return out("NewExperimentName", p); }
    HRESULT get_ExperimentDescription(BSTR* p) override { return out("ExperimentDescription", p); }
    HRESULT get_NewDescription(BSTR* p) override { return out("NewDescription", p); }
    HRESULT get_Operator(BSTR* p) override { return out("Operator", p); }
    HRESULT get_NewOperator(BSTR* p) override { return out("NewOperator", p); }
    using forms::ControlBase::Initialize;
    // The unit may be null. The call is then recorded with "-" for the ID and the table keeps the
    // values of the item before, but the flag is still taken down.
    HRESULT Initialize(BSTR* summary, _MdbRawDataUnit** ru, BSTR* op) override {
        if (dirty)
            raise<__experimentPane>().OnDirtyClose();
        IDispatch* unit = *ru;
        loads.push_back(com::toUtf8(*summary) + "|" + (unit ? read(unit, "ID").toString() : "-") +
                        "|" + com::toUtf8(*op));
        if (unit) {
            load("Project", "NewProjectName", read(unit, "Project"));
            load("Experiment", "NewExperimentName", read(unit, "Experiment"));
            load("ExperimentDescription", "NewDescription", read(unit, "comment"));
            // The operator comes as an argument of its own; the other values are read from the
            // unit.
            load("Operator", "NewOperator", com::Variant(com::toUtf8(*op)));
            load("ExperimentDate", "", read(unit, "expDate"));
            load("DocId", "", read(unit, "ID"));
        }
        dirty = false;
        return S_OK;
    }
};

// Neither sets onHiddenWhileDirty nor looks at dirty when loaded, so leaving this pane never
// raises an event.
class FakeRawMRSPane
    : public FakePane<FakeRawMRSPane, _rawMRSPane, COCLASS_rawMRSPane, __rawMRSPane> {
public:
    // Initialize doesn't fill this value, so it is false until a test sets it. NewMRSDate and
    // MRSDate likewise read as 0.
    HRESULT get_PropagateToAnalyses(VARIANT_BOOL* p) override {
        return out("PropagateToAnalyses", p);
    }
    HRESULT get_RawUnit(_MdbRawDataUnit** p) override { return out("RawUnit", p); }
    HRESULT get_DocId(LONG* p) override { return out("DocId", p); }
    HRESULT get_description(BSTR* p) override { return out("description", p); }
    HRESULT get_Operator(BSTR* p) override { return out("Operator", p); }
    HRESULT get_MRSDate(DATE* p) override { return out("MRSDate", p); }
    HRESULT get_NewMRSDate(DATE* p) override { return out("NewMRSDate", p); }
    HRESULT get_NewOperator(BSTR* p) override { return out("NewOperator", p); }
    HRESULT get_NewDescription(BSTR* p) override { return out("NewDescription", p); }
    using forms::ControlBase::Initialize;
    HRESULT Initialize(_MRSInfo** info, _MdbRawDataUnit** ru) override {
        loads.push_back(read(*info, "summary").toString() + "|" + read(*ru, "ID").toString());
        // The cast makes the value a plain dispatch pointer, the form in which the object overload
        // of out looks for it when RawUnit is read.
        values["RawUnit"] = com::Variant(static_cast<IDispatch*>(*ru));
        load("DocId", "", read(*ru, "ID"));
        load("description", "NewDescription", read(*info, "description"));
        load("Operator", "NewOperator", read(*info, "Operator"));
        dirty = false;
        return S_OK;
    }
};

class FakeAnalysisPane
    : public FakePane<FakeAnalysisPane, _analysisPane, COCLASS_analysisPane, __analysisPane> {
public:
    FakeAnalysisPane() {
        onHiddenWhileDirty = [this] { raise<__analysisPane>().OnDirtyClose(); };
    }
    using forms::ControlBase::Initialize;
    HRESULT Initialize(_AnalysisInfo** info, _MdbDatesetUnit** du) override {
        if (dirty)
            raise<__analysisPane>().OnDirtyClose();
        loads.push_back(read(*info, "summary").toString() + "|" + read(*du, "ID").toString());
        load("DocId", "", read(*du, "ID"));
        load("description", "NewDescription", read(*info, "description"));
        load("Operator", "NewOperator", read(*info, "Operator"));
        // The name is a property of the data unit; description and operator come from the info
        // object.
        load("AnalysisName", "NewAnalysisName", read(*du, "DocName"));
        const com::Variant date = read(*info, "expDate");
        // A value that is no date, such as an empty one, is stored as DATE(0) in both places, so
        // the pair still compares as unchanged.
        load("AnalysisDate", "NewAnalysisDate", date.vt == VT_DATE ? date : com::Variant(DATE(0)));
        dirty = false;
        return S_OK;
    }
    HRESULT ClearDirty() override {
        dirty = false;
        return S_OK;
    }
    HRESULT get_Dirty(VARIANT_BOOL* p) override {
        *p = toVariantBool(dirty);
        return S_OK;
    }
    // Initialize stores no DataUnit, so this gives null with S_OK unless a test has put an object
    // in the table.
    HRESULT get_DataUnit(_MdbDatesetUnit** p) override { return out("DataUnit", p); }
    HRESULT get_DocId(LONG* p) override { return out("DocId", p); }
    HRESULT get_description(BSTR* p) override { return out("description", p); }
    HRESULT get_Operator(BSTR* p) override { return out("Operator", p); }
    HRESULT get_AnalysisDate(DATE* p) override { return out("AnalysisDate", p); }
    HRESULT get_NewAnalysisDate(DATE* p) override { return out("NewAnalysisDate", p); }
    HRESULT get_AnalysisName(BSTR* p) override { return out("AnalysisName", p); }
    HRESULT get_NewAnalysisName(BSTR* p) override { return out("NewAnalysisName", p); }
    HRESULT get_NewOperator(BSTR* p) override { return out("NewOperator", p); }
    HRESULT get_NewDescription(BSTR* p) override { return out("NewDescription", p); }
};

class FakeSpectrumPane
    : public FakePane<FakeSpectrumPane, _spectrumPane, COCLASS_spectrumPane, __spectrumPane> {
public:
    FakeSpectrumPane() {
        onHiddenWhileDirty = [this] { raise<__spectrumPane>().OnDirtyClose(); };
    }
    using forms::ControlBase::Initialize;
    HRESULT Initialize(_MdbSpectrumDataset** sp, _SpectrumInfo** info) override {
        if (dirty)
            raise<__spectrumPane>().OnDirtyClose();
        loads.push_back(read(*info, "summary").toString() + "|" + read(*info, "ID").toString());
        load("Id", "", read(*info, "ID"));
        load("Comment", "NewComment", read(*info, "comment"));
        load("Operator", "NewOperator", read(*info, "Operator"));
        load("SpectrumName", "NewSpectrumName", read(*info, "SpectrumName"));
        load("Region", "NewRegionName", read(*info, "Region"));
        const com::Variant parent = read(*sp, "ParentDataUnit");
        // A spectrum counts as raw when its ParentDataUnit is no object or a null one. Raw
        // spectrum 3 of the sample gives true, analysis spectrum 2 gives false.
        values["InRaw"] = com::Variant(!(parent.vt == VT_DISPATCH && parent.pdispVal));
        dirty = false;
        return S_OK;
    }
    HRESULT get_Dirty(VARIANT_BOOL* p) override {
        *p = toVariantBool(dirty);
        return S_OK;
    }
    // This pane has no ClearDirty, so its flag is lowered from outside through this property.
    // Anything but VARIANT_FALSE counts as true, so a caller passing 1 instead of -1 is understood
    // too.
    HRESULT put_Dirty(VARIANT_BOOL v) override {
        dirty = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_InRaw(VARIANT_BOOL* p) override { return out("InRaw", p); }
    HRESULT get_SpectrumUnit(_MdbSpectrumDataset** p) override { return out("SpectrumUnit", p); }
    HRESULT get_Id(LONG* p) override { return out("Id", p); }
    HRESULT get_Comment(BSTR* p) override { return out("Comment", p); }
    HRESULT get_Operator(BSTR* p) override { return out("Operator", p); }
    HRESULT get_SpectrumName(BSTR* p) override { return out("SpectrumName", p); }
    HRESULT get_NewSpectrumName(BSTR* p) override { return out("NewSpectrumName", p); }
    HRESULT get_NewOperator(BSTR* p) override { return out("NewOperator", p); }
    HRESULT get_NewComment(BSTR* p) override { return out("NewComment", p); }
    HRESULT get_NewRegionName(BSTR* p) override { return out("NewRegionName", p); }
};

// Installs the fakes as the panes the edit control creates.
inline void installFakePanes() {
    using dbeditor::PaneKind;
    // The fixture casts the pane of a kind to the fake named here without a check, so a kind and
    // its fake have to be changed in both places together.
    dbeditor::setPaneCreator(PaneKind::experiment, &FakeExperimentPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::project, &FakeProjectPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::rawMRS, &FakeRawMRSPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::analysis, &FakeAnalysisPane::createInstance);
    dbeditor::setPaneCreator(PaneKind::spectrum, &FakeSpectrumPane::createInstance);
}

} // namespace fakepanes
