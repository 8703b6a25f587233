// New, load and close of documents; the serializer's questions while an analysis is saved.
#include "Viewer/ViewLateBound.h"
#include "Viewer/docpanel/DocCtl.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/com/OleDate.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/grid/qt/SpreadView.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/store/PropertyAccess.h"

#include <QLineEdit>
#include <algorithm>

using viewctl::Object;

namespace {

constexpr LONG shirley = 2;
constexpr LONG endPointsToAverage = 2;
constexpr LONG depthProfileKind = 1;

// The view's early-bound members (by-reference arguments); 91 without a view.
com::ComPtr<_ViewCtl> viewCtlOf(IDispatch* view) {
    if (!view)
        throw vb::Error(91);
    com::ComPtr<_ViewCtl> v;
    com::check(view->QueryInterface(_ViewCtl::uuid, v.putVoid()));
    return v;
}

template <typename I> bool is(IDispatch* object) {
    return Object(object).query<I>().get() != nullptr;
}

com::ComPtr<IPropertyList> propertiesOf(IDispatch* object) {
    return viewctl::member(object, "Properties").query<IPropertyList>();
}

bool viewDocDirty(IDispatch* view) {
    return viewctl::get(view, "DocDirty").toBool();
}

std::string nowText() {
    com::Variant now;
    now.vt = VT_DATE;
    now.date = com::now();
    return now.toString();
}

// What a unit loads: the document, and the raw and analysis units it came from.
struct LoadedUnit {
    com::ComPtr<IEDoc> doc;
    Object rawUnit;
    Object dataUnit;
};

LoadedUnit loadUnit(IDaoDatabase* db, IDispatch* unit) {
    LoadedUnit loaded;
    const auto serializer = com::ComObject<EDocSerializer2>::create();
    com::Variant noSpectrum;
    if (is<_MdbDatesetUnit>(unit)) {
        loaded.dataUnit = unit;
        loaded.rawUnit = viewctl::member(unit, "Parent");
        com::check(serializer->LoadDataUnit(db, viewctl::get(unit, "ID").toLong(), noSpectrum,
                                            loaded.doc.put()));
        if (loaded.doc)
            PropertyAccess::SetProperty(propertiesOf(loaded.doc.get()).get(),
                                        com::Variant("DataUnit"), com::Variant(unit));
    } else if (is<_MdbRawDataUnit>(unit)) {
        loaded.rawUnit = unit;
        com::check(serializer->put_UseFilter(VARIANT_TRUE));
        com::check(serializer->put_FilterGroupID(viewctl::get(unit, "GroupID").toLong()));
        com::check(serializer->LoadRawUnit(db, viewctl::get(unit, "ID").toLong(), noSpectrum,
                                           loaded.doc.put()));
        if (loaded.doc)
            DocCtl::AddWholeSpectrumAreas(loaded.doc.get());
    } else if (is<_MdbSpectrumDataset>(unit)) {
        loaded.rawUnit = viewctl::member(unit, "ParentRawDataUnit");
        const com::Variant id(viewctl::get(unit, "ID").toLong());
        const Object dataUnit = viewctl::member(unit, "ParentDataUnit");
        if (!dataUnit) {
            com::check(serializer->LoadRawUnit(
                db, viewctl::get(loaded.rawUnit.get(), "ID").toLong(), id, loaded.doc.put()));
        } else {
            loaded.dataUnit = dataUnit;
            com::check(serializer->LoadDataUnit(db, viewctl::get(dataUnit.get(), "ID").toLong(), id,
                                                loaded.doc.put()));
        }
    }
    return loaded;
}

void tagWithRawUnit(IEDoc* doc, IDispatch* rawUnit) {
    const com::Variant key("RawDataUnit");
    const com::Variant value(rawUnit);
    for (const Object& dataset : viewctl::itemsOf(doc, "Datasets"))
        PropertyAccess::SetProperty(propertiesOf(dataset.get()).get(), key, value);
    PropertyAccess::SetProperty(propertiesOf(doc).get(), key, value);
}

} // namespace

void DocCtl::newDoc(const std::string& dbpath, const std::string& project,
                    const std::string& experiment, const std::string& comment) {
    if (!m_cdoc) {
        const com::ComPtr<IDispatch> parent = m_parent.get();
        if (!parent)
            throw vb::Error(91);
        SetViewer(viewctl::member(parent.get(), "ViewCtl1").get());
    }
    const auto view = viewCtlOf(m_cdoc.get());
    if (document() && viewDocDirty(m_cdoc.get()))
        com::check(view->SaveCDocINPlace(com::Variant(false)));
    com::Bstr path(dbpath), proj(project), exp(experiment), desc(comment);
    BSTR p = path.get(), pr = proj.get(), e = exp.get(), d = desc.get();
    VARIANT_BOOL made = VARIANT_FALSE;
    com::check(view->NewDocObj(&p, &pr, &e, &d, &made));
    ProjNameTxt().setText(QString::fromStdString(project));
    ExpNameTxt().setText(QString::fromStdString(experiment));
    ExpDescTxt().setText(QString::fromStdString(comment));
    LastRunDateTxt = nowText();
    m_projectEdited = false;
    m_experimentEdited = false;
}

bool DocCtl::loadDocument(const std::string& dbname, const std::string& projName,
                          const std::string& expName) {
    try {
        const auto database = dao::DBEngine::instance().OpenDatabase(dbname);
        com::ComPtr<_MdbRawDataUnit> unit;
        {
            com::ComPtr<_MdbIndex> index;
            com::check(
                serialize::index::MdbIndex::create(nullptr, _MdbIndex::uuid, index.putVoid()));
            com::check(index->ScanFile(com::Bstr(dbname).get()));
            com::check(index->LookupRawDatasetUnitByProjExp(com::Bstr(projName).get(),
                                                            com::Bstr(expName).get(), unit.put()));
        }
        const auto view = viewCtlOf(m_cdoc.get());
        VARIANT_BOOL depthShown = VARIANT_FALSE;
        com::check(view->IsDPloaded(&depthShown));
        if (depthShown)
            com::check(view->ClearDP());
        if (!unit)
            return false;
        bool replace = true;
        justForTestingShouldGoAway(dao::toAutomation(database).get(), unit.get(), replace);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void DocCtl::justForTestingShouldGoAway(IDispatch* db, IDispatch* mdbUnit, bool& replace) {
    OfferSave();
    const auto database = Object(db).query<IDaoDatabase>();
    if (!database)
        throw vb::Error(13);
    const LoadedUnit loaded = loadUnit(database.get(), mdbUnit);
    if (!loaded.doc)
        return;
    if (loaded.rawUnit)
        tagWithRawUnit(loaded.doc.get(), loaded.rawUnit.get());

    const auto view = viewCtlOf(m_cdoc.get());
    IDispatch* shown = loaded.doc.get();
    VARIANT_BOOL byRef = replace ? VARIANT_TRUE : VARIANT_FALSE;
    com::Variant ignored;
    com::check(view->DorviTryLoadDoc(&shown, &byRef, &ignored));
    replace = byRef != VARIANT_FALSE;
    ScanlistView().setEnabled(true);
    if (!loaded.rawUnit || !replace)
        return;

    IDispatch* raw = loaded.rawUnit.get();
    const std::string comment = viewctl::get(raw, "comment").toString();
    ProjNameTxt().setText(QString::fromStdString(viewctl::get(raw, "Project").toString()));
    ExpNameTxt().setText(QString::fromStdString(viewctl::get(raw, "Experiment").toString()));
    ExpDescTxt().setText(QString::fromStdString(comment));
    com::check(view->put_DocDescription(com::Bstr(comment).get()));
    viewctl::put(m_cdoc.get(), "DocDirty", com::Variant(false));
    if (!loaded.dataUnit) {
        AnalysisNameTxt().setText(QStringLiteral("Raw data"));
        const com::ComPtr<IEDoc> current = document();
        if (current)
            com::check(current->put_DocName(com::Bstr(NextAnalysisName(raw)).get()));
    } else {
        AnalysisNameTxt().setText(
            QString::fromStdString(viewctl::get(loaded.dataUnit.get(), "DocName").toString()));
    }
}

void DocCtl::closeDoc() {
    com::check(viewCtlOf(m_cdoc.get())->Clear());
    for (QLineEdit* box : {m_ProjNameTxt, m_ExpNameTxt, m_ExpDescTxt, m_AnalysisNameTxt})
        box->clear();
    m_Scanlist.SetMaxRows(0);
}

void DocCtl::closeDocPolitely() {
    OfferSave();
    closeDoc();
}

bool DocCtl::OfferSave() {
    if (!document() || !viewDocDirty(m_cdoc.get()))
        return false; // a view without a document has nothing to save

    if (MessageBox("The current analysis has been changed.  Would you like to save it?", "",
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    dorviSaveCurrentDoc(false);
    return true;
}

void DocCtl::AddWholeSpectrumAreas(IEDoc* doc) {
    viewctl::skipFailure([&] {
        const LONG docType =
            PropertyAccess::GetPropertyOr(propertiesOf(doc).get(), com::Variant("DocType"),
                                          com::Variant(LONG(0)))
                .toLong();
        if (docType % 100 != depthProfileKind)
            return;
        for (const Object& dataset : viewctl::itemsOf(doc, "Datasets")) {
            const LONG last = viewctl::get(dataset.get(), "Npts").toLong() - 1;
            viewctl::call(dataset.get(), "AddAreaPeak", last, last, LONG(0), endPointsToAverage,
                          shirley, false);
        }
    });
}

std::string DocCtl::NextAnalysisName(IDispatch* rawUnit) {
    const std::vector<Object> analyses = viewctl::itemsOf(rawUnit, "Children");
    const auto n = static_cast<long>(analyses.size());
    const std::string first = "DR" + std::to_string(n + 1);
    const bool taken = std::any_of(analyses.begin(), analyses.end(), [&](const Object& unit) {
        return com::equalsNoCase(viewctl::get(unit.get(), "DocName").toString(), first);
    });
    return taken ? "DR" + std::to_string(n + 2) : first;
}

void DocCtl::m_ser_OnOverwrite(IDispatch*, IDispatch* doc, VARIANT_BOOL& overwrite) {
    const std::string name = viewctl::get(doc, "DocName").toString();
    overwrite = MessageBox("Replace existing analysis " + name + "?", "",
                           MB_OKCANCEL | MB_ICONQUESTION) == IDOK
                    ? VARIANT_TRUE
                    : VARIANT_FALSE;
}

void DocCtl::m_ser_OnUpdate(IDispatch* db, const std::string&, VARIANT_BOOL& abort) {
    const std::string path = dao::fromAutomation<dao::Database>(db)->Name();
    const int answer = MessageBox("The database file '" + path + "' is about to be updated. " +
                                      "Fields will be added and spectra marked obsolete will be "
                                      "deleted. Continue?",
                                  "Save current analysis", MB_OKCANCEL | MB_ICONQUESTION);
    abort = answer == IDOK ? VARIANT_FALSE : VARIANT_TRUE;
}
