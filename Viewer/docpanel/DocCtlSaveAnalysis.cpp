// Saving the view's document as an analysis, and the existence test of the panel's experiment.
#include "Viewer/ViewLateBound.h"
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/docpanel/GetEdocName.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/store/PropertyAccess.h"

#include <QLineEdit>

namespace {

std::string docNameOf(IEDoc& doc) {
    BSTR name = nullptr;
    com::check(doc.get_DocName(&name));
    const com::Bstr owned = com::Bstr::attach(name);
    return owned.str();
}

void setDocName(IEDoc& doc, const std::string& name) {
    com::check(doc.put_DocName(com::Bstr(name).get()));
}

std::string docPathOf(IEDoc& doc) {
    BSTR path = nullptr;
    com::check(doc.get_DocPath(&path));
    return com::Bstr::attach(path).str();
}

// The analysis unit the document was loaded from, or none.
viewctl::Object dataUnitOf(IEDoc& doc) {
    com::ComPtr<IPropertyList> list;
    com::check(doc.get_Properties(list.put()));
    com::Variant unit;
    if (!PropertyAccess::TryGetProperty(list.get(), com::Variant("DataUnit"), unit))
        return {};
    return viewctl::objectOf(unit);
}

} // namespace

int32_t DocCtl::dorviSaveCurrentDoc(bool saveAs) {
    const auto created = com::ComObject<EDocSerializer2>::create();
    _EDocSerializer2* const serializer = created.get();
    m_serConnection = {};
    m_ser = com::ComPtr<IDispatch>(serializer);
    m_serSink = com::EventSink::create(__EDocSerializer2::info());
    m_serSink->on("OnOverwrite", [this](com::EventArgs& args) {
        VARIANT_BOOL overwrite = VARIANT_FALSE;
        m_ser_OnOverwrite(viewctl::objectOf(args[0]).get(), viewctl::objectOf(args[1]).get(),
                          overwrite);
        args.answer(2, com::Variant(overwrite != VARIANT_FALSE));
    });
    m_serSink->on("OnUpdate", [this](com::EventArgs& args) {
        VARIANT_BOOL abort = VARIANT_FALSE;
        m_ser_OnUpdate(viewctl::objectOf(args[0]).get(), args[1].toString(), abort);
        args.answer(2, com::Variant(abort != VARIANT_FALSE));
    });
    m_serConnection = m_serSink->advise(serializer);

    const com::ComPtr<IEDoc> doc = document();
    if (!doc)
        throw vb::Error(91);
    std::string path = docPathOf(*doc);
    if (path.empty())
        path = DefaultDataDir;
    const auto database = dao::toAutomation(dao::DBEngine::instance().OpenDatabase(path));
    const std::string formerName = docNameOf(*doc);
    const viewctl::Object dataUnit = dataUnitOf(*doc);

    LONG result = 0;
    std::string name = formerName;
    if (!saveAs && dataUnit) {
        setDocName(*doc, viewctl::get(dataUnit.get(), "DocName").toString());
        com::check(serializer->SaveEdoc(database.get(), doc.get(), &result));
    } else if (docpanel::GetEdocName(name)) {
        setDocName(*doc, name);
        com::check(serializer->SaveEdoc(database.get(), doc.get(), &result));
    }

    m_serConnection = {};
    m_serSink = nullptr;
    m_ser = nullptr;
    const std::string savedName = docNameOf(*doc);
    AnalysisNameTxt().setText(QString::fromStdString(savedName));
    if (!com::equalsNoCase(formerName, savedName))
        setDocName(*doc, formerName);
    if (result > 0)
        viewctl::put(m_cdoc.get(), "DocDirty", com::Variant(false));
    return result;
}

int32_t DocCtl::curDocExist() {
    const com::ComPtr<IEDoc> doc = m_cdoc ? document() : com::ComPtr<IEDoc>();
    if (!doc)
        return 0;
    const std::string path = docPathOf(*doc);
    if (path.empty())
        return 0;
    const auto database = dao::toAutomation(dao::DBEngine::instance().OpenDatabase(path));
    const auto serializer = com::ComObject<EDocSerializer2>::create();
    com::Bstr project(ProjNameTxt().text().toStdString());
    com::Bstr experiment(ExpNameTxt().text().toStdString());
    BSTR prj = project.get(), exp = experiment.get();
    LONG result = 0;
    com::check(serializer->CurDocExist(database.get(), &prj, &exp, &result));
    return result;
}
