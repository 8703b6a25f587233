// Document commands: new documents, experiment deletion, loading, reloading, clearing, the chart
// picture.
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/DocumentNameDialog.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Activation.h"
#include "platform/com/OleDate.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Error.h"
#include "platform/dao/Parameter.h"
#include "platform/dao/QueryDef.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Forms.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ToolBarObject.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EDocSerializer2.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

using viewctl::Object;

namespace {

constexpr int32_t errCreateDocument = 10009;
constexpr const char* createDocumentSource = "Create new Document";
constexpr unsigned openDialogFlags = 0x4800; // share-aware, path must exist
constexpr const char* presetFileName = "*.mdb";
constexpr const char* chartPictureName = "mychart.svg";
constexpr int32_t white = 0xFFFFFF;

void showMessage(const std::string& text) {
    MessageBox(text, "", MB_OK);
}

bool isNothing(const VARIANT& value) {
    const VARIANT& v = com::disp::deref(value);
    return com::disp::isMissing(v) || v.vt == VT_NULL || (v.vt == VT_DISPATCH && !v.pdispVal) ||
           (v.vt == VT_UNKNOWN && !v.punkVal);
}

IUnknown* objectIn(const VARIANT& value) {
    const VARIANT& v = com::disp::deref(value);
    return v.vt == VT_DISPATCH ? v.pdispVal : v.vt == VT_UNKNOWN ? v.punkVal : nullptr;
}

// A database argument: a path opened in the default workspace, or a database of the engine.
std::shared_ptr<dao::Database> databaseOf(const VARIANT& src) {
    const VARIANT& v = com::disp::deref(src);
    if (v.vt == VT_BSTR)
        return dao::DBEngine::instance().OpenDatabase(vb::CStr(v));
    return dao::fromAutomation<dao::Database>(objectIn(v));
}

// Stores the database in the caller's variable.
void handBack(VARIANT& target, const std::shared_ptr<dao::Database>& db) {
    const com::Variant value(static_cast<IDispatch*>(dao::toAutomation(db).get()));
    if (target.vt & VT_BYREF) {
        com::check(com::disp::assignByRef(target, value));
        return;
    }
    com::check(VariantCopy(&target, &value));
}

std::string textOf(const BSTR* text) {
    return text ? com::toUtf8(*text) : std::string();
}

} // namespace

struct ViewCtl::DocumentPart {
    // --- NewDoc

    static bool newDoc(ViewCtl& view, VARIANT& db, const VARIANT& givenName) {
        viewctl::skipFailure([&] { view.setOmniraMode(); });
        ensureEngine(view);
        const std::shared_ptr<dao::Database> database = openDatabase(view, db);
        if (!database && isNothing(db))
            return false;
        std::string name;
        std::string description;
        if (com::disp::isMissing(com::disp::deref(givenName))) {
            if (!askDocumentName(name, description))
                return false;
        } else {
            viewctl::skipFailure([&] { name = vb::CStr(givenName); });
        }
        if (name.empty()) {
            showMessage("You must enter a valid name for this document.  Action aborted.");
            return false;
        }
        try {
            view.m_cdoc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        } catch (const std::exception& e) {
            showMessage("Unable to create a Document.  The error was '" +
                        viewer::ErrorDescription(e) + "'.");
            return false;
        }
        describeNewDocument(*view.m_cdoc, name, description, database);
        return true;
    }

    static void ensureEngine(ViewCtl& view) {
        if (view.m_dEng)
            return;
        try {
            view.m_dEng =
                com::createInstance<IDispatch>(std::string("MirlReduce.DataReductionEngine"));
        } catch (const std::exception& e) {
            throw vb::Error(errCreateDocument,
                            "Could not create a new document object.  The error was '" +
                                viewer::ErrorDescription(e) + "'.",
                            createDocumentSource);
        }
    }

    // The given database, or the one the user picks in the Open dialog (handed back in db). A
    // cancelled dialog leaves the preset "*.mdb", which is never opened. None after the message.
    static std::shared_ptr<dao::Database> openDatabase(ViewCtl& view, VARIANT& db) {
        std::shared_ptr<dao::Database> database;
        if (!isNothing(db)) {
            viewctl::skipFailure(
                [&] { database = dao::fromAutomation<dao::Database>(objectIn(db)); });
            return database;
        }
        ui::CommonDialog& dialog = view.m_comDlg1;
        dialog.DefaultExt = ".mdb";
        dialog.FileName = presetFileName;
        dialog.Flags = openDialogFlags;
        bool chosen = false;
        viewctl::skipFailure([&] { chosen = dialog.ShowOpen(); });
        try {
            if (!chosen)
                throw dao::Error(dao::errFileNotFound, dialog.FileName);
            database = dao::DBEngine::instance().OpenDatabase(dialog.FileName);
            handBack(db, database);
        } catch (const std::exception& e) {
            showMessage("Could not open database.  Error was '" + viewer::ErrorDescription(e) +
                        "'");
            return nullptr;
        }
        return database;
    }

    // The name dialog with empty proposals; without one installed, as a Cancel.
    static bool askDocumentName(std::string& name, std::string& description) {
        const viewer::DocumentNameDialog& dialog = viewer::documentNameDialog();
        if (!dialog)
            return false;
        bool accepted = false;
        viewctl::skipFailure([&] { accepted = dialog(name, description); });
        return accepted;
    }

    static void describeNewDocument(IEDoc& doc, const std::string& name,
                                    const std::string& description,
                                    const std::shared_ptr<dao::Database>& database) {
        viewctl::skipFailure([&] { com::check(doc.put_DocName(com::Bstr(name).get())); });
        viewctl::skipFailure(
            [&] { com::check(doc.put_DocDescription(com::Bstr(description).get())); });
        viewctl::skipFailure([&] { com::check(doc.put_DocDate(com::now())); });
        viewctl::skipFailure([&] {
            if (!database)
                throw vb::Error(91);
            com::check(doc.put_DocPath(com::Bstr(database->Name()).get()));
        });
        viewctl::skipFailure([&] { com::check(doc.put_IsDirty(VARIANT_TRUE)); });
    }

    // --- experiment deletion

    static void deleteRawExperiment(const VARIANT& src, const std::string& project,
                                    const std::string& experiment) {
        const auto database = databaseOf(src);
        const auto query = database->QueryDefs()("qryDelRawExperiment");
        query->Parameters()("pparm")->SetValue(com::Variant(project));
        query->Parameters()("eparm")->SetValue(com::Variant(experiment));
        query->Execute();
    }

    static void deleteExperiment(const VARIANT& src, BSTR* project, BSTR* experiment) {
        const auto database = databaseOf(src);
        const auto serializer = com::ComObject<EDocSerializer2>::create();
        VARIANT_BOOL failOnReducedData = VARIANT_TRUE;
        com::check(serializer->DeleteExperiment(dao::toAutomation(database).get(), project,
                                                experiment, &failOnReducedData));
    }

    // The view emptied; its current dataset, one of those just removed, goes with them.
    static void afterDeletion(ViewCtl& view) {
        LoadSaveDoc::ClearView(view.self());
        if (view.m_CSpectrum)
            view.setCurrentSpectrum(nullptr);
        view.raiseSpectrumListChanged(view.m_ccycle);
    }

    // --- loading

    static DATE loadPriorDoc(ViewCtl& view, const std::string& dbpath, const std::string& project,
                             const std::string& experiment) {
        if (view.m_IsScanning)
            return 0;
        LoadSaveDoc::ClearView(view.self());
        com::ComPtr<IEDoc> doc = view.m_cdoc;
        const auto loader = view.m_docPrefix.empty() ? LoadSaveDoc::LoadReducedDocument
                                                     : LoadSaveDoc::LoadRawDocument;
        const DATE result = loader(view.self(), doc, dbpath, project, experiment);
        view.m_cdoc = doc;
        view.hookupSpec();
        const auto datasets = viewctl::itemsOf(view.m_cdoc.get(), "Datasets");
        for (const Object& item : datasets) {
            const Object graph = viewctl::graphOf(item.get());
            viewctl::put(graph.get(), "Visible", viewctl::get(item.get(), "Visible"));
            viewctl::put(graph.get(), "SVisible", com::Variant(false));
        }
        viewctl::call(view.m_GSControl.get(), "Repaint");
        if (!datasets.empty()) {
            com::ComPtr<ISpectrumDataset> first;
            com::check(datasets.front()->QueryInterface(ISpectrumDataset::uuid, first.putVoid()));
            view.raiseSpectrumChanged(view.m_CSpectrum.get(), first.get());
        }
        view.raiseSpectrumListChanged(view.m_ccycle);
        return result;
    }

    // --- Clear

    static void clear(ViewCtl& view) {
        Object zoomTool = zoomToolOf(view);
        unloadElementList();
        IDispatch* tool = zoomTool.get();
        com::check(view.ActiveBar1_Click(&tool));
        LoadSaveDoc::ClearView(view.self());
        viewer::ResetReservedSeries(view.m_GSControl.get());
        // The document is gone, and with it its changes: nothing is left to save, and the
        // composition table lets go of its areas and groups before it redraws for no spectrum.
        view.m_DocDirty = false;
        forms::reportUntrapped(view.raise<__ViewCtl>().AreasRemoved());
        forms::reportUntrapped(view.raise<__ViewCtl>().CompsRemoved());
        view.setCurrentSpectrum(nullptr);
        viewctl::call(viewctl::member(view.m_GSControl.get(), "Zoom").get(), "Undo");
    }

    static Object zoomToolOf(ViewCtl& view) {
        const com::ComPtr<IToolBarObject> bar = ui::toAutomation(view.ActiveBar1());
        const std::array<com::Variant, 1> bandName{com::Variant("mnuGBand")};
        const Object band = viewctl::objectOf(com::getProperty(bar.get(), "Bands", bandName));
        const std::array<com::Variant, 1> toolName{com::Variant("mnuZoom")};
        return viewctl::objectOf(com::getProperty(band.get(), "Tools", toolName));
    }

    static void unloadElementList() { viewer::UnloadForm("frmelementlist"); }

    // --- the chart picture

    // The chart's picture on a white panel, written where AppDir names (nothing is written
    // without an AppDir). Every step's failure is passed over; the path is the result.
    static std::string writeChartPicture(ViewCtl& view) {
        const std::string folder = viewer::AppDir();
        const std::string path = folder + "/" + chartPictureName;
        const Object chart(view.m_graph1->control().get());
        Object panel;
        viewctl::skipFailure([&] { panel = viewctl::member(chart.get(), "Panel"); });
        std::optional<com::Variant> colour;
        viewctl::skipFailure([&] { colour = viewctl::get(panel.get(), "Color"); });
        // The chart has no background picture to clear.
        viewctl::skipFailure([&] { viewctl::put(panel.get(), "Color", com::Variant(white)); });
        viewctl::skipFailure([&] { viewctl::call(chart.get(), "Repaint"); });
        if (!folder.empty()) {
            std::error_code ignored; // a missing file is no error
            std::filesystem::remove(path, ignored);
            viewctl::skipFailure([&] {
                viewctl::call(viewctl::member(chart.get(), "Export").get(), "SaveToMetafile", path);
            });
        }
        viewctl::skipFailure([&] {
            if (colour)
                viewctl::put(panel.get(), "Color", *colour);
        });
        viewctl::skipFailure([&] { viewctl::call(chart.get(), "Repaint"); });
        return path;
    }
};

HRESULT ViewCtl::NewDoc(VARIANT* db, VARIANT DocName, VARIANT_BOOL* pVal) {
    return guarded([&] {
        VARIANT nothing;
        VariantInit(&nothing);
        *pVal = toVariantBool(DocumentPart::newDoc(*this, db ? *db : nothing, DocName));
        return S_OK;
    });
}

HRESULT ViewCtl::KelnoKillExperiment(VARIANT* Src, BSTR* Project, VARIANT* Experiment,
                                     VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        if (!Src || !Experiment)
            throw vb::Error(91);
        DocumentPart::deleteRawExperiment(*Src, textOf(Project),
                                          vb::CStr(com::disp::deref(*Experiment)));
        DocumentPart::afterDeletion(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::KillExperiment(VARIANT* Src, BSTR* Project, BSTR* Experiment, VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        if (!Src)
            throw vb::Error(91);
        DocumentPart::deleteExperiment(*Src, Project, Experiment);
        DocumentPart::afterDeletion(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::loadPriorDoc(BSTR* dbpath, BSTR* Project, BSTR* Experiment, DATE* pVal) {
    return guarded([&] {
        *pVal = 0;
        try {
            *pVal = DocumentPart::loadPriorDoc(*this, textOf(dbpath), textOf(Project),
                                               textOf(Experiment));
        } catch (const std::exception&) {
            // the first failure ends the member without a message; what was done stays
        }
        return S_OK;
    });
}

HRESULT ViewCtl::XReloadCDoc(IDispatch** cdoc, BSTR* dbname, BSTR* Project, BSTR* Experiment,
                             DATE* pVal) {
    return guarded([&] {
        com::ComPtr<IDispatch> collection(cdoc ? *cdoc : nullptr);
        *pVal = LoadSaveDoc::ReloadRawDocument(collection, textOf(dbname), textOf(Project),
                                               textOf(Experiment), self());
        if (cdoc && collection.get() != *cdoc) {
            if (*cdoc)
                (*cdoc)->Release();
            *cdoc = collection.detach();
        }
        return S_OK;
    });
}

HRESULT ViewCtl::DocClear(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        LoadSaveDoc::ClearView(self());
        return S_OK;
    });
}

HRESULT ViewCtl::Clear() {
    return guarded([&] {
        DocumentPart::clear(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::get_CurrentDocDBname(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_CurrentDocDBname).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::get_SetCurrentDatabase(VARIANT* pVal) {
    return get_CurrentDocDBname(pVal);
}

HRESULT ViewCtl::get_GetDocName(VARIANT* pVal) {
    return guarded([&] {
        std::string name;
        if (m_cdoc) {
            BSTR text = nullptr;
            com::check(m_cdoc->get_DocName(&text));
            name = com::Bstr::attach(text).str();
        }
        *pVal = com::Variant(name).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::get_WMFile(BSTR* pVal) {
    return guarded([&] {
        *pVal = com::Bstr(DocumentPart::writeChartPicture(*this)).detach();
        return S_OK;
    });
}
