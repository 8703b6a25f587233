// The menu and tool-bar commands of frmOmnira: one dispatcher compares the clicked tool's name
// with the command names, without regard to case and in a fixed order, and runs the first that
// matches. Failing steps are skipped; only the analysis saves report their failures.
#include "DataRed/interfaces/MirlReduce.h"
#include "analysis/dialogs/BackupCommands.h"
#include "analysis/dialogs/BackupForm.h"
#include "analysis/dialogs/DocSaveAsForm.h"
#include "analysis/dialogs/HelpInfoForm.h"
#include "analysis/dialogs/SaveCommands.h"
#include "analysis/export/frmExp.h"
#include "analysis/main/OmniraMessages.h"
#include "analysis/main/frmOmnira.h"
#include "analysis/print/PrintCommands.h"
#include "analysis/print/ReportPrinter.h"
#include "analysis/print/ViewerPrintHost.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "platform/com/Activation.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/CallFault.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Collection.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/ToolBar.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Markers of the bar's tools and the view tools' display states.
constexpr int32_t ViewToolMarker = OmniraBarNames::viewMarker;

const char* const noDocumentToSave = "There is no document to save.  Action aborted.";
const char* const unsavedQuestion =
    "The current document is unsaved.  Would you like to save it now?";
const char* const noAnalystPreferences =
    "Analyst preferences are not available on this system: the analyst's name is not kept.";
const char* const unsavedOnExit =
    "The current analysis has been changed.  Would you like to save it before the program "
    "closes?";

// A step whose failure is skipped, so that the next step runs.
template <typename F> void step(F&& body) {
    com::passOverFailure(std::forward<F>(body));
}

com::ComPtr<IDispatch> objectOf(const com::Variant& value) {
    if (value.vt == VT_DISPATCH)
        return com::ComPtr<IDispatch>(value.pdispVal);
    if (value.vt == VT_UNKNOWN && value.punkVal)
        return com::ComPtr<IUnknown>(value.punkVal).query<IDispatch>();
    return nullptr;
}

com::Variant text(const std::string& value) {
    return com::Variant(value);
}

// The view's document (ViewCtl1.cdoc), null when there is none.
com::ComPtr<IDispatch> viewDocument(frmOmnira& window) {
    return objectOf(com::getProperty(window.ViewCtl1(), "cdoc"));
}

// Every tool of the bar, drop-downs' tools included.
void forEachTool(ui::ToolBar& bar, const std::function<void(ui::Tool&)>& visit) {
    std::function<void(ui::Tool&)> walk = [&](ui::Tool& tool) {
        visit(tool);
        for (std::size_t i = 0; i < tool.Count(); ++i)
            walk(tool.Item(i));
    };
    for (std::size_t b = 0; b < bar.BandCount(); ++b) {
        const ui::Band& band = bar.BandAt(b);
        for (std::size_t i = 0; i < band.Count(); ++i)
            walk(band.Item(i));
    }
}

// The display state of a view tool: 3 for the chosen organisation, 1 for the other.
void setDisplayState(ui::Tool& tool, int state) {
    tool.SetChecked(state == 3);
}

// The print commands and the host they print from, made on first use and kept by the window. Made
// before any dialog the host parents on the window, it is deleted before them.
class OmniraPrinting : public QObject {
public:
    static constexpr const char* Name = "OmniraPrinting";

    explicit OmniraPrinting(frmOmnira& window)
        : QObject(&window), m_host(window.ViewCtl1(), window.DocCtl1(), window.Comptbl1(),
                                   window.ProgramFolder(), &window),
          m_commands(m_host, window.ProgramFolder(),
                     std::make_shared<analysis::ReportPrinter>(&window)) {
        setObjectName(QString::fromUtf8(Name));
        m_commands.SetStatusListener(
            [&window](int box, const std::string& status) { window.SetStatusText(box, status); });
    }

    static analysis::PrintCommands& of(frmOmnira& window) {
        auto* printing =
            window.findChild<OmniraPrinting*>(QString::fromUtf8(Name), Qt::FindDirectChildrenOnly);
        if (!printing)
            printing = new OmniraPrinting(window); // owned by the window
        return printing->m_commands;
    }

private:
    analysis::ViewerPrintHost m_host;
    analysis::PrintCommands m_commands;
};

void printCommand(frmOmnira& window, void (analysis::PrintCommands::*command)()) {
    step([&] { (OmniraPrinting::of(window).*command)(); });
}

// ---- The commands -------------------------------------------------------------------------

void newDocument(frmOmnira& window) {
    com::ComPtr<IDispatch> doc;
    step([&] { doc = viewDocument(window); });
    if (!doc)
        return;
    bool save = false;
    step([&] { save = com::getProperty(doc.get(), "IsDirty").toBool(); });
    if (save && omnira::askYesNo(unsavedQuestion))
        step([&] { com::callMethod(window.DocCtl1(), "SaveCurrentDoc"); });
    step([&] { com::callMethod(window.DocCtl1(), "CloseDoc"); });
}

void openScanSource(frmOmnira& window) {
    ui::CommonDialog& dialog = window.ComDlg1();
    dialog.Flags = ui::cdlOFNPathMustExist | ui::cdlOFNShareAware;
    dialog.FileName = "*.mdb";
    step([&] { dialog.ShowOpen(); });
    step([&] { window.OpenProject(dialog.FileName); });
    step([&] {
        com::putProperty(window.DocCtl1(), "DefaultDataDir", text(window.CurrentProject()));
    });
    step([&] {
        const com::Variant args[] = {text(window.CurrentProject())};
        com::callMethod(window.Gproject1(), "DispPath", args);
    });
}

void exportDocument(frmOmnira& window) {
    step([&] {
        frmExp& form = forms::load<frmExp>();
        forms::showModeless(form);
        IDispatch* panel = window.DocCtl1();
        const auto doc = viewDocument(window);
        const auto edoc = doc ? doc.query<IEDoc>() : com::ComPtr<IEDoc>();
        form.Parameters(edoc.get(), com::getProperty(panel, "ProjectName").toString(),
                        com::getProperty(panel, "Expname").toString(),
                        com::getProperty(panel, "ExpDesc").toString());
    });
}

void compact(frmOmnira& window) {
    if (analysis::CompactCommand(window.CurrentProject()))
        window.unload();
}

void backup(frmOmnira& window) {
    const std::string project = window.CurrentProject();
    if (analysis::BackupCommand(project, [&] { analysisforms::ShowBackupForm(project, &window); }))
        window.unload();
}

// The open analysis takes what the database editor changed of it (its description and date),
// so that a later save keeps the edits instead of writing the old values back.
void takeEditedAnalysis(frmOmnira& window) {
    const auto doc = viewDocument(window);
    if (!doc)
        return;
    com::Variant unit;
    const auto properties = objectOf(com::getProperty(doc.get(), "Properties"));
    if (!PropertyAccess::TryGetProperty(properties.query<IPropertyList>().get(),
                                        com::Variant("DataUnit"), unit))
        return;
    const LONG id = com::getProperty(objectOf(unit).get(), "ID").toLong();
    const auto db = dao::DBEngine::instance().OpenDatabase(window.CurrentProject());
    const auto rows = db->OpenRecordset(
        "SELECT tblDoc.DocDesc, tblDoc.DocDate FROM tblDoc WHERE tblDoc.DocID = " +
            std::to_string(id),
        dao::dbOpenSnapshot);
    if (!rows->Eof()) {
        const com::Variant description = rows->Fields()("DocDesc")->Value();
        const com::Variant date = rows->Fields()("DocDate")->Value();
        com::putProperty(doc.get(), "DocDescription",
                         text(description.vt == VT_NULL ? std::string() : description.toString()));
        if (date.vt != VT_NULL)
            com::putProperty(doc.get(), "DocDate", date);
    }
    rows->Close();
    db->Close();
}

// Set Analyst: the analyst preference control is not part of this system; the click is answered.
void analystPreferences() {
    ui::Question question;
    question.caption = "Set Analyst";
    question.text = noAnalystPreferences;
    question.icon = ui::Icon::Information;
    ui::service()->ask(question);
}

void openMostRecent(frmOmnira& window, const std::string& toolName) {
    const ui::Tool* tool = window.ActiveBar1().findTool(toolName);
    if (!tool)
        return;
    const std::string path = analysis::MostRecentPath(tool->Text());
    step([&] { window.OpenProject(path); });
}

void chooseTreeView(frmOmnira& window, const std::string& toolName, const char* view) {
    step([&] { com::putProperty(window.Gproject1(), "SetCurrentView", text(view)); });
    ui::ToolBar& bar = window.ActiveBar1();
    forEachTool(bar, [](ui::Tool& tool) {
        if (tool.Tag() == ViewToolMarker)
            setDisplayState(tool, 1);
    });
    if (ui::Tool* clicked = bar.findTool(toolName))
        setDisplayState(*clicked, 3);
    window.SetTreeViewName(view);
}

void saveInPlace(frmOmnira& window) {
    com::ComPtr<IDispatch> doc;
    step([&] { doc = viewDocument(window); });
    if (!doc) {
        omnira::showMessage(noDocumentToSave);
        return;
    }
    step([&] { com::callMethod(window.DocCtl1(), "SaveCurrentDoc"); });
    step([&] { com::callMethod(window.Gproject1(), "Refresh"); });
}

void showAbout(frmOmnira& window) {
    step([&] { analysisforms::ShowAboutBox(&window); });
}

void editScofield(frmOmnira& window) {
    step([&] { com::callMethod(window.ViewCtl1(), "EditScofield"); });
}

// Brings up a window of this process titled "MirlProfile"; false when there is none.
bool activateProfileWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == QStringLiteral("MirlProfile")) {
            top->showMaximized();
            top->raise();
            top->activateWindow();
            return true;
        }
    }
    return false;
}

void startProfile(frmOmnira& window) {
    if (activateProfileWindow())
        return;
    const std::filesystem::path program = window.ProgramFolder() / "MirlProfile";
    QStringList arguments;
    for (const std::string& argument : frmOmnira::ProfileArguments(window.CurrentProject()))
        arguments << QString::fromStdString(argument);
    // A failed start is ignored.
    static_cast<void>(QProcess::startDetached(QString::fromStdString(program.string()), arguments));
}

} // namespace

std::vector<std::string> frmOmnira::ProfileArguments(const std::string& project) {
    if (project.empty())
        return {};
    try {
        const auto db = dao::DBEngine::instance().OpenDatabase(project, false, true);
        const auto rows = db->OpenRecordset("SELECT DocID, GroupID FROM RawDataSets "
                                            "ORDER BY DocID",
                                            dao::dbOpenSnapshot);
        for (; !rows->Eof(); rows->MoveNext()) {
            const com::Variant doc = rows->Fields()("DocID")->Value();
            const com::Variant group = rows->Fields()("GroupID")->Value();
            if (doc.isNull() || group.isNull() || group.toLong() % 100 != 1)
                continue; // a depth profile's raw set has the type 1
            return {"-f=" + project, "-r=1", "-n=" + std::to_string(doc.toLong())};
        }
    } catch (const std::exception&) {
        // A project that cannot be read: the viewer starts without a profile.
    }
    return {};
}

namespace {

// ---- The dispatcher -----------------------------------------------------------------------

struct Command {
    const char* name;
    void (*run)(frmOmnira& window, const std::string& toolName);
};

const Command commands[] = {
    {"mnuAllRegQ",
     [](frmOmnira& w, const std::string&) {
         printCommand(w, &analysis::PrintCommands::mnuAllRegQ);
     }},
    {"prAddQue",
     [](frmOmnira& w, const std::string&) { printCommand(w, &analysis::PrintCommands::prAddQue); }},
    {"prPreview", [](frmOmnira& w,
                     const std::string&) { printCommand(w, &analysis::PrintCommands::prPreview); }},
    {"prPrintNow",
     [](frmOmnira& w, const std::string&) {
         printCommand(w, &analysis::PrintCommands::prPrintNow);
     }},
    {"prEmpty",
     [](frmOmnira& w, const std::string&) { printCommand(w, &analysis::PrintCommands::prEmpty); }},
    {"prDesign",
     [](frmOmnira& w, const std::string&) { printCommand(w, &analysis::PrintCommands::prDesign); }},
    {"prSelectTemplate",
     [](frmOmnira& w, const std::string&) {
         printCommand(w, &analysis::PrintCommands::prSelectTemplate);
     }},
    {"mnuNewDoc", [](frmOmnira& w, const std::string&) { newDocument(w); }},
    {"Open", [](frmOmnira& w, const std::string&) { openScanSource(w); }},
    {"mnuExport", [](frmOmnira& w, const std::string&) { exportDocument(w); }},
    {"Compact", [](frmOmnira& w, const std::string&) { compact(w); }},
    {"mnuBak", [](frmOmnira& w, const std::string&) { backup(w); }},
    {"mnuMR1", openMostRecent},
    {"mnuMR2", openMostRecent},
    {"mnuMR3", openMostRecent},
    {"mnuMR4", openMostRecent},
    {"mnuProject", [](frmOmnira& w, const std::string& n) { chooseTreeView(w, n, "Project"); }},
    {"mnuRecipe", [](frmOmnira& w, const std::string& n) { chooseTreeView(w, n, "Recipe"); }},
    {"save", [](frmOmnira& w, const std::string&) { saveInPlace(w); }},
    {"saveas", [](frmOmnira& w, const std::string&) { w.saveas(); }},
    {"exit", [](frmOmnira& w, const std::string&) { w.unload(); }},
    {"print",
     [](frmOmnira& w, const std::string&) { printCommand(w, &analysis::PrintCommands::print); }},
    {"SaveDoc", [](frmOmnira& w, const std::string&) { w.SaveDoc(false); }},
    {"SaveDocAs", [](frmOmnira& w, const std::string&) { w.SaveDoc(true); }},
    {"MnuRevNbr", [](frmOmnira& w, const std::string&) { showAbout(w); }},
    {"mnuScofield", [](frmOmnira& w, const std::string&) { editScofield(w); }},
    {"stMirlProfile", [](frmOmnira& w, const std::string&) { startProfile(w); }},
    {"mnuEditMdb", [](frmOmnira& w, const std::string&) { w.EditProjectDatabase(true); }},
    {"prAnalyst", [](frmOmnira&, const std::string&) { analystPreferences(); }},
};

} // namespace

void frmOmnira::ActiveBar1_ToolClick(const std::string& toolName) {
    for (const Command& command : commands) {
        if (com::equalsNoCase(toolName, command.name)) {
            command.run(*this, toolName);
            return;
        }
    }
}

void frmOmnira::EditProjectDatabase(bool reselect) {
    try {
        const auto node = objectOf(com::callMethod(Gproject1(), "GetKeyForTreeCurrentNode"));
        if (!node)
            return;
        com::ObjectArgument<_TNodeMapperKey> key(node.query<_TNodeMapperKey>().get());
        com::TextArgument path(CurrentProject());
        const auto editor = com::createInstance<_MdbEditInvoker>(CLSID_MdbEditInvoker);
        com::check(editor->InvokeEditor(path.ref(), key.ref()));
        step([&] { takeEditedAnalysis(*this); });
        com::callMethod(Gproject1(), "Refresh");
        if (reselect) {
            const com::Variant args[] = {com::Variant(static_cast<IDispatch*>(key.get()))};
            com::callMethod(Gproject1(), "SelectTreeNodeFromKey", args);
        }
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        // A failure ends the command without a message; the tree is then not refreshed.
    }
}

void frmOmnira::SaveDoc(bool asNew) {
    analysis::SaveAnalysis(
        {[this, asNew] {
             return static_cast<int32_t>(
                 com::callMethod(DocCtl1(), asNew ? "DorviSaveCurrentDocAs" : "DorviSaveCurrentDoc")
                     .toLong());
         },
         [this](int32_t saved) {
             com::callMethod(Gproject1(), "Refresh");
             const com::Variant args[] = {com::Variant(static_cast<LONG>(saved))};
             com::callMethod(Gproject1(), "SelectLoadDatasetUnit", args);
         }});
}

// As the document panel tells a changed analysis: the view's DocDirty, or the document's own
// flag.
bool frmOmnira::HasUnsavedAnalysis() {
    bool dirty = false;
    step([&] {
        if (const auto doc = viewDocument(*this))
            dirty = com::getProperty(ViewCtl1(), "DocDirty").toBool() ||
                    com::getProperty(doc.get(), "IsDirty").toBool();
    });
    return dirty;
}

bool frmOmnira::QueryUnload(forms::UnloadMode) {
    if (!HasUnsavedAnalysis())
        return false;
    ui::Question question;
    question.caption = "Data Analysis";
    question.text = unsavedOnExit;
    question.buttons = ui::Buttons::YesNoCancel;
    question.icon = ui::Icon::Question;
    switch (ui::service()->ask(question)) {
    case ui::Answer::Yes:
        SaveDoc(false);
        return HasUnsavedAnalysis(); // not saved (cancelled or failed): the window stays
    case ui::Answer::No:
        return false;
    default:
        return true;
    }
}

void frmOmnira::saveas() {
    com::ComPtr<IDispatch> doc;
    const auto document = [&] {
        if (!doc)
            throw vb::Error(vb::errObjectNotSet);
        return doc.get();
    };
    analysis::SaveDocumentAs({[&] {
                                  doc = viewDocument(*this);
                                  return analysis::DocumentTexts{
                                      com::getProperty(document(), "DocPath").toString(),
                                      com::getProperty(document(), "DocName").toString(),
                                      com::getProperty(document(), "DocDescription").toString()};
                              },
                              [this](analysis::DocumentTexts& texts) {
                                  analysisforms::frmDocSaveAs dialog(this);
                                  dialog.GetSaveAs(texts);
                              },
                              [&](const analysis::DocumentTexts& texts) {
                                  com::putProperty(document(), "DocPath", text(texts[0]));
                                  com::putProperty(document(), "DocName", text(texts[1]));
                                  com::putProperty(document(), "DocDescription", text(texts[2]));
                                  com::callMethod(DocCtl1(), "SaveCurrentDoc");
                                  com::putProperty(document(), "IsDirty", com::Variant(false));
                              }});
}
