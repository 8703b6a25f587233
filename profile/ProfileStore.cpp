#include "profile/ProfileStore.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "common/Exception.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/DBEngine.h"
#include "platform/ui/MessageService.h"
#include "profile/Oleerrorinfo.h"
#include "profile/ServerCalls.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdio>
#include <optional>

namespace profile {

namespace {

constexpr LCID EnglishUnitedStates = 1033;

com::ComPtr<IDispatch> unitDispatch(IUnknown* object) {
    com::ComPtr<IDispatch> dispatch;
    if (object)
        object->QueryInterface(IDispatch::uuid, dispatch.putVoid());
    return dispatch;
}

void addProperty(IPropertyList* list, const char* name, IDispatch* value) {
    // The result is not looked at: a property of that name already there stays as it was.
    if (list && FAILED(list->Add(com::Bstr(name).get(), com::Variant(value))))
        static_cast<void>(com::takeErrorInfo());
}

std::shared_ptr<dao::Database> openForLoad(const std::string& path) {
    return dao::DBEngine::instance().OpenDatabase(path);
}

com::ComPtr<IDaoWorkspace>& keptWorkspace() {
    static com::ComPtr<IDaoWorkspace> workspace;
    return workspace;
}

} // namespace

UnitKind ClassifyUnit(IUnknown* unit) {
    const auto dispatch = unitDispatch(unit);
    if (!dispatch)
        return UnitKind::Neither;
    std::u16string name = u"parent";
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, EnglishUnitedStates, &id);
    if (SUCCEEDED(hr))
        return UnitKind::Reduced;
    return hr == DISP_E_UNKNOWNNAME ? UnitKind::Raw : UnitKind::Neither;
}

LONG UnitId(IUnknown* unit) {
    return com::getProperty(unitDispatch(unit).get(), "ID").toLong();
}

com::ComPtr<IDispatch> ResolveUnit(const std::string& path, UnitKind kind, LONG id) {
    const auto index = com::createInstance<_MdbIndex>("VDataSer.MdbIndex");
    OleCheckErrorInfo(index->ScanFile(com::Bstr(path).get()), index.get(), _MdbIndex::uuid);
    com::ComPtr<IDispatch> unit;
    HRESULT hr = E_FAIL;
    if (kind == UnitKind::Raw) {
        com::ComPtr<_MdbRawDataUnit> raw;
        hr = index->LookupRawDatasetUnitById(id, raw.put());
        unit = unitDispatch(raw.get());
    } else if (kind == UnitKind::Reduced) {
        com::ComPtr<_MdbDatesetUnit> reduced;
        hr = index->LookupDatasetUnitById(id, reduced.put());
        unit = unitDispatch(reduced.get());
    }
    if (FAILED(hr) || !unit) {
        static_cast<void>(com::takeErrorInfo());
        throw Exception("LoadFromMdb: the database '" + path + "' holds no such data unit");
    }
    return unit;
}

com::ComPtr<IEDoc> LoadFromMdb(const std::string& path, IUnknown* unit) {
    const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
    const auto db = dao::toAutomation(openForLoad(path));
    if (!unit)
        throw Exception("LoadFromMdb: invalid unit as argument");
    com::ComPtr<IEDoc> doc;
    com::ComPtr<IDispatch> raw;
    const com::Variant allSpectra = com::Variant::error(DISP_E_PARAMNOTFOUND);
    switch (ClassifyUnit(unit)) {
    case UnitKind::Reduced: {
        OleCheckErrorInfo(serializer->LoadDataUnit(db.get(), UnitId(unit), allSpectra, doc.put()),
                          serializer.get(), _EDocSerializer2::uuid);
        addProperty(readObject(doc.get(), &IEDoc::get_Properties).get(), "DataUnit",
                    unitDispatch(unit).get());
        com::Variant parent;
        try {
            parent = com::getProperty(unitDispatch(unit).get(), "Parent");
        } catch (const com::Error& e) {
            char code[16];
            std::snprintf(code, sizeof(code), "%x", static_cast<unsigned>(e.hr()));
            throw Exception(
                std::string("LoadFromMdb: unable to retrieve rawdataunit parent of data unit (0x") +
                code + ")");
        }
        if (parent.vt == VT_DISPATCH && parent.pdispVal)
            raw = parent.pdispVal;
        break;
    }
    case UnitKind::Raw:
        raw = unitDispatch(unit);
        OleCheckErrorInfo(serializer->LoadRawUnit(db.get(), UnitId(unit), allSpectra, doc.put()),
                          serializer.get(), _EDocSerializer2::uuid);
        break;
    case UnitKind::Neither:
        throw Exception("unexpected object passed to LoadFromMdb");
    }
    PROFILE_ASSERT(raw, "ru.IsBound()");
    const auto datasets = readObject(doc.get(), &IEDoc::get_Datasets);
    const LONG n = read(datasets.get(), &IDatasetCollection::get_Count);
    for (LONG i = 1; i <= n; ++i) {
        com::ComPtr<ISpectrumDataset> spectrum;
        com::check(datasets->get_Item(com::Variant(i), spectrum.put()));
        addProperty(readObject(spectrum.get(), &ISpectrumDataset::get_Properties).get(),
                    "RawDataUnit", raw.get());
    }
    addProperty(readObject(doc.get(), &IEDoc::get_Properties).get(), "RawDataUnit", raw.get());
    return doc;
}

com::ComPtr<IDaoWorkspace> SharedWorkspace() {
    com::ComPtr<IDaoWorkspace>& kept = keptWorkspace();
    if (!kept) {
        const auto workgroup = com::createInstance<_Vozorura>("VDataSer.Ridovuva");
        com::check(workgroup->GetVozoruraWorkspace(kept.put()));
    }
    return kept;
}

void ReleaseSharedWorkspace() {
    keptWorkspace().reset();
}

std::string DefaultLabel(const std::tm& date) {
    char text[32];
    std::snprintf(text, sizeof(text), "DR%2d-%2d-%2d", date.tm_year + 1900, date.tm_mon + 1,
                  date.tm_mday);
    return text;
}

std::string DefaultLabel() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DefaultLabel(local);
}

// ---- The overwrite answers -------------------------------------------------------------------

TOverWriteEventHandler::TOverWriteEventHandler()
    : m_sink(com::EventSink::create(__EDocSerializer2::info())) {
    m_sink->on("OnOverwrite", [this](com::EventArgs& args) {
        if (args.size() >= 3 && (args.raw(2).vt & VT_BYREF) &&
            (args.raw(2).vt & VT_TYPEMASK) == VT_BOOL)
            args.answer(2, com::Variant(Overwrite()));
    });
}

void TOverWriteEventHandler::Connect(IUnknown* serializer) {
    m_connection = m_sink->advise(serializer);
}

bool TOverWriteEventHandler::Overwrite() {
    return true;
}

bool TOverWriteQueryHandler::Overwrite() {
    ui::Question question;
    question.text = "Reduced data set " + docName + " already exists. Overwrite?";
    question.buttons = ui::Buttons::YesNo;
    question.icon = ui::Icon::Question;
    return ui::service()->ask(question) == ui::Answer::Yes;
}

LONG SaveToMdb(const std::string& path, IEDoc* doc, bool overwrite) {
    const auto serializer = com::createInstance<_EDocSerializer2>("VDataSer.EDocSerializer2");
    const auto db = dao::toAutomation(openForLoad(path));
    TOverWriteEventHandler always;
    TOverWriteQueryHandler asking;
    if (overwrite) {
        always.Connect(serializer.get());
    } else {
        asking.docName = readText(doc, &IEDoc::get_DocName);
        asking.Connect(serializer.get());
    }
    LONG result = 0;
    OleCheckErrorInfo(serializer->SaveEdoc(db.get(), doc, &result), serializer.get(),
                      _EDocSerializer2::uuid);
    return result;
}

} // namespace profile
