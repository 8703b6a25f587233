#include "Viewer/store/DocumentWriter.h"

#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/store/PropertyAccess.h"


namespace LoadSaveDoc::writer {

namespace {

IPropertyList* propertiesOf(IDispatch* object, com::ComPtr<IPropertyList>& holder) {
    const Object list = objectOf(get(object, "Properties"));
    if (list)
        list->QueryInterface(IPropertyList::uuid, holder.putVoid());
    return holder.get();
}

bool isEmptyText(const com::Variant& value) {
    return value.vt == VT_EMPTY || (value.vt == VT_BSTR && vb::CStr(value).empty());
}

} // namespace

bool reportingAbort(const std::function<void()>& save) {
    try {
        save();
        return true;
    } catch (const Abort& abort) {
        MsgBox(abort.message);
    } catch (const std::exception& e) {
        MsgBox("Error saving the document.  The error was '" + viewer::ErrorDescription(e) +
               "'.  Save aborted.");
    }
    return false;
}

std::shared_ptr<dao::Database> openProject(IDispatch* doc) {
    std::string path = vb::CStr(get(doc, "DocPath"));
    if (path.empty()) {
        ui::OpenFileQuestion dialog;
        dialog.fileName = "*.mdb";
        path = ui::service()->chooseOpenFile(dialog).value_or(std::string());
        // A dialog left as it was preset is no choice: the pattern is never opened.
        if (path.empty() || path == dialog.fileName)
            throw Abort{"No database was identified.  Action aborted."};
    }
    try {
        return dao::DBEngine::instance().OpenDatabase(path);
    } catch (const std::exception&) {
        throw Abort{"Unable to open the database '" + path + "'.  Action aborted."};
    }
}

void Pending::record(const std::exception& e) {
    m_description = viewer::ErrorDescription(e);
}

com::Variant property(IDispatch* object, const char* name) {
    com::ComPtr<IPropertyList> list;
    com::Variant value;
    if (!PropertyAccess::TryGetProperty(propertiesOf(object, list), com::Variant(name), value))
        throw vb::Error(vb::errInvalidProcedureCall);
    return value;
}

com::Variant textOr(IDispatch* object, const char* member, const char* replacement) {
    const com::Variant value = get(object, member);
    return isEmptyText(value) ? com::Variant(replacement) : value;
}

// ---- Appender ----------------------------------------------------------------------------------

namespace {

// A dynaset of a whole table is opened on its SELECT text: the database layer opens a table's
// name as a dynaset that cannot be updated.
std::string sourceOf(const std::string& table, OpenMode mode) {
    return mode.type == dao::dbOpenDynaset ? "SELECT * FROM [" + table + "]" : table;
}

} // namespace

Appender::Appender(dao::Database& db, const std::string& table, OpenMode mode, Pending& pending)
    : m_rs(db.OpenRecordset(sourceOf(table, mode), mode.type, mode.options)), m_pending(pending) {}

void Appender::begin() {
    m_pending.attempt([&] { m_rs->AddNew(); });
}

void Appender::set(const char* column, const std::function<com::Variant()>& value) {
    m_pending.attempt([&] { m_rs->Fields()(column)->SetValue(value()); });
}

void Appender::copy(const char* column, IDispatch* object, const char* member) {
    set(column, [&] { return get(object, member); });
}

void Appender::copy(Columns columns, IDispatch* object) {
    for (const auto& [column, member] : columns)
        copy(column, object, member);
}

LONG Appender::key(const char* column) {
    LONG key = 0;
    m_pending.attempt([&] { key = m_rs->Fields()(column)->Value().toLong(); });
    return key;
}

void Appender::store() {
    m_pending.attempt([&] { m_rs->Update(); });
}

void Appender::close() {
    m_pending.attempt([&] { m_rs->Close(); });
}

// ---- ModelChanges ------------------------------------------------------------------------------

void ModelChanges::setKey(IDispatch* object, LONG key) {
    const com::Variant before = get(object, "ID");
    com::putProperty(object, "ID", com::Variant(key));
    m_undo.push_back([object = Object(object), before] {
        try {
            com::putProperty(object.get(), "ID", before);
        } catch (const std::exception&) {
            // an object that took the key takes its old one back; nothing else to restore
        }
    });
}

void ModelChanges::markClean(IDispatch* spectrum) {
    com::ComPtr<IPropertyList> list;
    if (!propertiesOf(spectrum, list))
        return;
    const com::Variant name("isDirty");
    com::Variant before;
    const bool had = PropertyAccess::TryGetProperty(list.get(), name, before);
    if (FAILED(list->put_Item(name, com::Variant(false))))
        list->Add(com::Bstr("isDirty").get(), com::Variant(false));
    m_undo.push_back([list, name, had, before] {
        // Failures are dropped: the entry is then as the save left it.
        if (had)
            list->put_Item(name, before);
        else
            list->Remove(name);
    });
}

void ModelChanges::undo() noexcept {
    for (auto step = m_undo.rbegin(); step != m_undo.rend(); ++step)
        (*step)();
    m_undo.clear();
}

// ---- DocumentWriter ----------------------------------------------------------------------------

DocumentWriter::DocumentWriter(dao::Database& db, std::string prefix, IDispatch* doc, Layout layout)
    : m_db(db), m_prefix(std::move(prefix)), m_doc(doc), m_layout(layout) {}

void DocumentWriter::inTransaction(const std::function<void()>& body) {
    m_db.BeginTrans();
    try {
        body();
        m_db.CommitTrans();
    } catch (...) {
        try {
            m_db.Rollback();
        } catch (const std::exception&) {
            // a closed database has dropped the work already
        }
        m_changes.undo();
        throw;
    }
}

Appender DocumentWriter::open(const char* name, OpenMode mode, const std::string& leading,
                              const char* closing) {
    m_pending.clear();
    try {
        return Appender(m_db, table(name), mode, m_pending);
    } catch (const std::exception& e) {
        throw Abort{leading + viewer::ErrorDescription(e) + closing};
    }
}

void DocumentWriter::check(const std::string& leading) {
    if (m_pending)
        throw Abort{leading + m_pending.description() + "'.  Save aborted."};
}

com::Variant DocumentWriter::packed(IDispatch* object, const char* member) {
    return m_engine.pack(get(object, member));
}

void DocumentWriter::giveKey(IDispatch* object, LONG key) {
    if (m_layout.keysIntoObjects)
        m_pending.attempt([&] { m_changes.setKey(object, key); });
}

bool DocumentWriter::isTrue(IDispatch* object, const char* member) {
    bool result = true;
    m_pending.attempt([&] { result = vb::CBool(get(object, member)); });
    return result;
}

void DocumentWriter::writeLookProperties(Appender& row, IDispatch* spectrum) {
    const struct {
        const char* name;
        VARTYPE vt;
        com::Variant fallback;
    } looks[] = {{"Color", VT_I4, com::Variant(LONG(0))},
                 {"LineStyle", VT_I2, com::Variant(SHORT(0))},
                 {"EtchTime", VT_DATE, com::Variant(DATE(0.0))}};
    for (const auto& look : looks) {
        com::Variant value = look.fallback;
        try {
            com::Variant converted;
            const com::Variant stored = property(spectrum, look.name);
            com::check(VariantChangeType(converted.out(), &stored, 0, look.vt));
            value = converted;
        } catch (const std::exception&) {
            // the fallback stands
        }
        row.set(look.name, [&] { return value; });
    }
}

void DocumentWriter::writeAnnotations(Appender& rows, IDispatch* owner,
                                      const std::function<com::Variant()>& parent,
                                      AnnotationKind kind) {
    static constexpr std::pair<const char*, const char*> placed[] = {
        {"BeCoord", "BeCoord"}, {"YCoord", "YCoord"},      {"XOffset", "XOffset"},
        {"YOffset", "YOffset"}, {"Angle", "Angle"},        {"Attrib", "Attribute"},
        {"Color", "Color"},     {"Alignment", "Alignment"}};
    static constexpr std::pair<const char*, const char*> lettered[] = {
        {"Pitch", "FontSize"}, {"Caption", "Caption"}, {"FontName", "FontName"}};
    for (const Object& a : itemsOf(owner, "Annotations")) {
        rows.begin();
        if (kind.type != documentAnnotation.type)
            giveKey(a.get(), m_layout.keysIntoObjects ? rows.key("annotationid") : 0);
        rows.set("parent", parent);
        rows.set("annotationtype", [&] { return com::Variant(kind.type); });
        rows.copy(placed, a.get());
        rows.copy(lettered, a.get());
        if (kind.withTag)
            rows.copy("Tag", a.get(), "Tag");
        rows.copy("FontSize", a.get(), "FontSize");
        rows.store();
    }
}

void DocumentWriter::writeGroups(IDispatch* spectrum, LONG datasetId) {
    Appender groups = open("CompositionGroups", m_layout.groups,
                           "Error opening the Comp table.  The error was '", "'  Save aborted.");
    for (const Object& group : itemsOf(spectrum, "CompositionGroups"))
        writeGroup(groups, group.get(), datasetId);
}

void DocumentWriter::writeGroup(Appender& row, IDispatch* g, LONG datasetId) {
    static constexpr std::pair<const char*, const char*> indexes[] = {
        {"LowBEIndex", "LowBEIndex"}, {"MidBEIndex", "MidBEIndex"}, {"HighBEIndex", "HighBEIndex"}};
    static constexpr std::pair<const char*, const char*> kinds[] = {
        {"MultiFlg", "MultFlag"},
        {"BackgroundType", "BackgroundType"},
        {"BackgroundDataType", "BackgroundDataType"}};
    row.begin();
    row.set("DatasetID", [&] { return com::Variant(datasetId); });
    const LONG id = row.key("compositiongroupid");
    giveKey(g, id);
    row.copy(indexes, g);
    if (m_layout.areaForgiven)
        row.copy("area", g, "Area");
    row.set("XPSLine", [&] { return property(g, "XPSLine"); });
    m_pending.clear();
    if (!m_layout.areaForgiven)
        row.copy("area", g, "Area");
    row.copy(kinds, g);
    row.set("BackgroundYValues", [&] { return packed(g, "BackgroundYValues"); });
    row.set("BackgroundXValues", [&] { return packed(g, "BackgroundXValues"); });
    row.copy("CompositeDataType", g, "CompositeDataType");
    row.copy("WasFitted", g, "WasFitted");
    if (isTrue(g, "WasFitted")) {
        row.copy("Chisquare", g, "Chisquare");
        row.copy("NumIterations", g, "NumIterations");
        row.set("CompositeArray", [&] { return packed(g, "CompositeArray"); });
    }
    row.store();
    check("Error saving Compsitions.  The error was '");
    Appender peaks =
        open("PeakList", m_layout.peaks, "Error opening the Peaks table.  The error was '");
    for (const Object& peak : itemsOf(g, "Peaks"))
        writePeak(peaks, peak.get(), id);
}

void DocumentWriter::writePeak(Appender& row, IDispatch* p, LONG groupId) {
    static constexpr std::pair<const char*, const char*> columns[] = {
        {"DisplayName", "DisplayName"},
        {"ChemicalID", "ChemicalID"},
        {"Sensitivity Factor", "SensitivityFactor"},
        {"Be", "Be"},
        {"IsFitted", "IsFitted"},
        {"Fwhm", "Fwhm"},
        {"height", "Height"},
        {"area", "Area"},
        {"GaussPct", "GaussPct"},
        {"AsymmPct", "AsymmPct"},
        {"SrcEnergy", "SrcEnergy"}};
    row.begin();
    row.set("PeakGroupID", [&] { return com::Variant(groupId); });
    const LONG id = row.key("PeakID");
    giveKey(p, id);
    row.copy(columns, p);
    if (m_layout.crossSec)
        row.copy("CrossSec", p, "SensitivityFactor");
    row.copy("SensFactorExponent", p, "SensFactorExp");
    row.copy("EnvDataType", p, "EnvDataType");
    if (isTrue(p, "IsFitted"))
        row.set("EnvelopeArray", [&] { return packed(p, "EnvelopeArray"); });
    row.set("IsIncluded", [&] {
        const com::Variant included = get(p, "IsIncluded");
        const bool yes = m_layout.includedOnlyForTrue
                             ? included.vt == VT_BOOL && included.boolVal == VARIANT_TRUE
                             : vb::CBool(included);
        return com::Variant(yes ? "Y" : "N");
    });
    if (m_pending)
        row.set("IsIncluded", [] { return com::Variant("N"); });
    m_pending.clear();
    row.store();
    check("Error saving Document Peaks.  The error was '");

    const std::string failure = "Error saving Document annotations.  The error was '";
    Appender notes = open("Annotations", m_layout.peakAnnotations, failure);
    writeAnnotations(
        notes, p, [&] { return com::Variant(id); }, peakAnnotation);
    notes.close();
    check(failure);
    writeConstraints(p, id);
}

void DocumentWriter::writeConstraints(IDispatch* p, LONG peakId) {
    static constexpr std::pair<const char*, const char*> columns[] = {
        {"PkParam", "PkParam"},
        {"IsFixed", "IsFixed"},
        {"MasterPeakParam", "MasterPeakParam"},
        {"RelationType", "RelationType"},
        {"ConstValue", "ConstValue"}};
    Appender rows = open("PeakFitConstraints", m_layout.constraints,
                         "Error opening the Peaks Constraints table.  The error was '");
    for (const Object& c : itemsOf(p, "Constraints")) {
        rows.begin();
        giveKey(c.get(), m_layout.keysIntoObjects ? rows.key("constraintid") : 0);
        rows.set("PeakID", [&] { return com::Variant(peakId); });
        rows.copy(columns, c.get());
        if (m_layout.constraintTag)
            rows.copy("Tag", c.get(), "Tag");
        rows.store();
    }
    rows.close();
    check("Error saving Peak Restrictions.  The error was '");
}

} // namespace LoadSaveDoc::writer
