// The document writer: a whole document as new rows of the document tables.
#include "Viewer/Defaults.h"
#include "Viewer/LoadSaveDoc.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/ReductionEngine.h"
#include "serialize/store/PropertyAccess.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace LoadSaveDoc {

namespace {

using Object = com::ComPtr<IDispatch>;

constexpr LONG spectrumAnnotation = 0;
constexpr LONG peakAnnotation = 1;

// The save stops: its message has been chosen.
struct Abort {
    std::string message;
};

// The pending error of the continue-on-error steps: the last failure since it was cleared.
class Pending {
public:
    template <typename F> void attempt(F&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            m_description = viewer::ErrorDescription(e);
        }
    }
    void clear() { m_description.reset(); }
    explicit operator bool() const { return m_description.has_value(); }
    const std::string& description() const { return *m_description; }

private:
    std::optional<std::string> m_description;
};

com::Variant get(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}

Object objectOf(const com::Variant& value) {
    Object object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    else if (value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_IDispatch, object.putVoid());
    return object;
}

std::vector<Object> itemsOf(IDispatch* owner, const char* collection) {
    const Object list = objectOf(get(owner, collection));
    std::vector<Object> items;
    const LONG count = get(list.get(), "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        items.push_back(objectOf(com::getProperty(list.get(), "Item", index)));
    }
    return items;
}

IPropertyList* propertiesOf(IDispatch* object, com::ComPtr<IPropertyList>& holder) {
    const Object list = objectOf(get(object, "Properties"));
    if (list)
        list->QueryInterface(IPropertyList::uuid, holder.putVoid());
    return holder.get();
}

// The entry of the object's property list; raises when it has none.
com::Variant property(IDispatch* object, const char* name) {
    com::ComPtr<IPropertyList> list;
    com::Variant value;
    if (!PropertyAccess::TryGetProperty(propertiesOf(object, list), com::Variant(name), value))
        throw vb::Error(vb::errInvalidProcedureCall);
    return value;
}

bool isEmptyText(const com::Variant& value) {
    return value.vt == VT_EMPTY || (value.vt == VT_BSTR && vb::CStr(value).empty());
}

// One table opened for appending rows, its columns written in continue-on-error mode.
class Appender {
public:
    Appender(dao::Database& db, const std::string& table, Pending& pending)
        : m_rs(db.OpenRecordset(table, dao::dbOpenTable, dao::dbAppendOnly)), m_pending(pending) {}

    void begin() {
        m_pending.attempt([&] { m_rs->AddNew(); });
    }
    void set(const char* column, const std::function<com::Variant()>& value) {
        m_pending.attempt([&] { m_rs->Fields()(column)->SetValue(value()); });
    }
    void copy(const char* column, IDispatch* object, const char* member) {
        set(column, [&] { return get(object, member); });
    }
    LONG key(const char* column) {
        LONG key = 0;
        m_pending.attempt([&] { key = m_rs->Fields()(column)->Value().toLong(); });
        return key;
    }
    void store() {
        m_pending.attempt([&] { m_rs->Update(); });
    }
    void close() {
        m_pending.attempt([&] { m_rs->Close(); });
    }

private:
    std::shared_ptr<dao::Recordset> m_rs;
    Pending& m_pending;
};

class DocumentWriter {
public:
    DocumentWriter(dao::Database& db, std::string prefix, IDispatch* doc)
        : m_db(db), m_prefix(std::move(prefix)), m_doc(doc) {}

    void markObsolete() {
        m_pending.attempt([&] {
            const auto query = m_db.CreateQueryDef(
                "", "PARAMETERS pparm Text, eparm Text; UPDATE " + table("DataSets") +
                        " SET obsolete = True WHERE [Project Name] = pparm AND "
                        "[Experiment Name] = eparm;");
            query->Parameters()("pparm")->SetValue(get(m_doc, "DocName"));
            query->Parameters()("eparm")->SetValue(property(m_doc, "Experiment"));
            query->Execute();
        });
    }

    void writeSpectra() {
        Appender spectra(m_db, table("DataSets"), m_pending);
        for (const Object& spectrum : itemsOf(m_doc, "Datasets"))
            writeSpectrum(spectra, spectrum.get());
    }

private:
    std::string table(const char* name) const { return m_prefix + name; }

    Appender open(const char* name, const std::string& failure) {
        m_pending.clear();
        try {
            return Appender(m_db, table(name), m_pending);
        } catch (const std::exception& e) {
            throw Abort{failure + viewer::ErrorDescription(e) + "'.  Save aborted."};
        }
    }

    void check(const std::string& failure) {
        if (m_pending)
            throw Abort{failure + m_pending.description() + "'.  Save aborted."};
    }

    com::Variant packed(IDispatch* object, const char* member) {
        return m_engine.pack(get(object, member));
    }

    void writeSpectrum(Appender& row, IDispatch* s) {
        row.begin();
        row.copy("name", s, "Name");
        row.copy("project name", m_doc, "DocName");
        row.set("experiment name", [&] { return property(m_doc, "Experiment"); });
        row.copy("DocDate", m_doc, "DocDate");
        // docId stays Null: no header row of tbldoc is written, and 0 would name none.
        row.set("History", [&] { return textOr(s, "History", "None"); });
        row.copy("comment", s, "Comment");
        m_pending.clear();
        row.set("user", [&] { return textOr(s, "SOperator", "Unknown"); });
        const std::pair<const char*, const char*> plain[] = {{"Lbe", "LowBe"},
                                                             {"cbe", "CenterBE"},
                                                             {"xShift", "XShift"},
                                                             {"YOffset", "YOffset"},
                                                             {"YScale", "YScale"},
                                                             {"WW", "WindowWidth"},
                                                             {"StartTime", "StartTime"},
                                                             {"EndTime", "EndTime"},
                                                             {"Res", "Resolution"},
                                                             {"XRayType", "Xray"},
                                                             {"GroupID", "GroupID"},
                                                             {"SpotSize", "SpotSize"},
                                                             {"Sig", "Sig"},
                                                             {"Dither", "Dither"},
                                                             {"Hlin", "Hlin"},
                                                             {"NumScans", "NScans"},
                                                             {"EvStep/dbe", "DBe"},
                                                             {"DataType", "DataType"}};
        for (const auto& [column, member] : plain)
            row.copy(column, s, member);
        row.set("Data", [&] { return packed(s, "Data"); });
        const std::pair<const char*, const char*> more[] = {{"npts", "Npts"},
                                                            {"Method", "Method"},
                                                            {"Template", "Template"},
                                                            {"scriptlinenum", "ScriptLineNumber"}};
        for (const auto& [column, member] : more)
            row.copy(column, s, member);
        row.set("Tag", [&] { return textOr(s, "Tag", "Not Entered"); });
        const std::pair<const char*, const char*> last[] = {
            {"IsScanned", "IsScanned"}, {"DwellMs", "DwellMs"}, {"DetWidth", "DetWidth"},
            {"Visible", "Visible"},     {"FGeV", "FGeV"},       {"region", "Region"}};
        for (const auto& [column, member] : last)
            row.copy(column, s, member);
        row.set("Recipe", [&] { return textOr(s, "Recipe", "Not Entered"); });
        m_pending.clear();
        writeLookProperties(row, s);
        const LONG id = row.key("ID");
        row.copy("cycle", s, "Cycle");
        row.set("SrcEnergy", [&] { return property(s, "SrcEnergy"); });
        row.copy("SenFactorExp", s, "SensFactorExp");
        m_pending.clear();
        row.store();
        if (m_pending)
            throw Abort{"Error saving Spectrum Data.  The error was '" + m_pending.description() +
                        "'.  Save aborted."};
        markClean(s);

        writeAnnotations(s, id, spectrumAnnotation, "annotations",
                         "Error saving Spectrum annotations.  The error was '");
        Appender groups =
            open("CompositionGroups", "Error opening the Comp table.  The error was '");
        for (const Object& group : itemsOf(s, "CompositionGroups"))
            writeGroup(groups, group.get(), id);
    }

    // Color, LineStyle and EtchTime, each with its own fallback.
    void writeLookProperties(Appender& row, IDispatch* s) {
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
                const com::Variant stored = property(s, look.name);
                com::check(VariantChangeType(converted.out(), &stored, 0, look.vt));
                value = converted;
            } catch (const std::exception&) {
                // the fallback stands
            }
            row.set(look.name, [&] { return value; });
        }
    }

    void markClean(IDispatch* s) {
        com::ComPtr<IPropertyList> list;
        propertiesOf(s, list);
        if (!list)
            return;
        const com::Bstr name("isDirty");
        if (FAILED(list->put_Item(com::Variant(name), com::Variant(false))))
            list->Add(name.get(), com::Variant(false));
    }

    com::Variant textOr(IDispatch* object, const char* member, const char* replacement) {
        const com::Variant value = get(object, member);
        return isEmptyText(value) ? com::Variant(replacement) : value;
    }

    void writeAnnotations(IDispatch* owner, LONG parent, LONG type, const char* tableName,
                          const std::string& failure) {
        Appender rows = open(tableName, failure);
        for (const Object& a : itemsOf(owner, "Annotations")) {
            rows.begin();
            rows.set("parent", [&] { return com::Variant(parent); });
            rows.set("annotationtype", [&] { return com::Variant(type); });
            const std::pair<const char*, const char*> columns[] = {
                {"BeCoord", "BeCoord"}, {"YCoord", "YCoord"},       {"XOffset", "XOffset"},
                {"YOffset", "YOffset"}, {"Angle", "Angle"},         {"Attrib", "Attribute"},
                {"Color", "Color"},     {"Alignment", "Alignment"}, {"Pitch", "FontSize"},
                {"Caption", "Caption"}, {"FontName", "FontName"},   {"FontSize", "FontSize"}};
            for (const auto& [column, member] : columns)
                rows.copy(column, a.get(), member);
            rows.store();
        }
        rows.close();
        check(failure);
    }

    void writeGroup(Appender& row, IDispatch* g, LONG datasetId) {
        row.begin();
        row.set("DatasetID", [&] { return com::Variant(datasetId); });
        const LONG id = row.key("compositiongroupid");
        const std::pair<const char*, const char*> indexes[] = {{"LowBEIndex", "LowBEIndex"},
                                                               {"MidBEIndex", "MidBEIndex"},
                                                               {"HighBEIndex", "HighBEIndex"},
                                                               {"area", "Area"}};
        for (const auto& [column, member] : indexes)
            row.copy(column, g, member);
        row.set("XPSLine", [&] { return property(g, "XPSLine"); });
        m_pending.clear();
        const std::pair<const char*, const char*> columns[] = {
            {"MultiFlg", "MultFlag"},
            {"BackgroundType", "BackgroundType"},
            {"BackgroundDataType", "BackgroundDataType"}};
        for (const auto& [column, member] : columns)
            row.copy(column, g, member);
        row.set("BackgroundYValues", [&] { return packed(g, "BackgroundYValues"); });
        row.set("BackgroundXValues", [&] { return packed(g, "BackgroundXValues"); });
        row.copy("CompositeDataType", g, "CompositeDataType");
        row.copy("WasFitted", g, "WasFitted");
        if (vb::CBool(get(g, "WasFitted"))) {
            row.copy("Chisquare", g, "Chisquare");
            row.copy("NumIterations", g, "NumIterations");
            row.set("CompositeArray", [&] { return packed(g, "CompositeArray"); });
        }
        row.store();
        check("Error saving Compsitions.  The error was '");
        Appender peaks = open("PeakList", "Error opening the Peaks table.  The error was '");
        for (const Object& peak : itemsOf(g, "Peaks"))
            writePeak(peaks, peak.get(), id);
    }

    void writePeak(Appender& row, IDispatch* p, LONG groupId) {
        row.begin();
        row.set("PeakGroupID", [&] { return com::Variant(groupId); });
        const LONG id = row.key("PeakID");
        const std::pair<const char*, const char*> columns[] = {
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
            {"SrcEnergy", "SrcEnergy"},
            {"CrossSec", "SensitivityFactor"},
            {"SensFactorExponent", "SensFactorExp"},
            {"EnvDataType", "EnvDataType"}};
        for (const auto& [column, member] : columns)
            row.copy(column, p, member);
        if (vb::CBool(get(p, "IsFitted")))
            row.set("EnvelopeArray", [&] { return packed(p, "EnvelopeArray"); });
        row.set("IsIncluded",
                [&] { return com::Variant(vb::CBool(get(p, "IsIncluded")) ? "Y" : "N"); });
        if (m_pending)
            row.set("IsIncluded", [] { return com::Variant("N"); });
        m_pending.clear();
        row.store();
        check("Error saving Document Peaks.  The error was '");

        writeAnnotations(p, id, peakAnnotation, "Annotations",
                         "Error saving Document annotations.  The error was '");
        const std::string failure = "Error saving Peak Restrictions.  The error was '";
        Appender constraints = open("PeakFitConstraints",
                                    "Error opening the Peaks Constraints table.  The error was '");
        for (const Object& c : itemsOf(p, "Constraints")) {
            constraints.begin();
            constraints.set("PeakID", [&] { return com::Variant(id); });
            for (const char* member :
                 {"PkParam", "IsFixed", "MasterPeakParam", "RelationType", "ConstValue", "Tag"})
                constraints.copy(member, c.get(), member);
            constraints.store();
        }
        check(failure);
    }

    dao::Database& m_db;
    std::string m_prefix;
    IDispatch* m_doc;
    Pending m_pending;
    serialize::ReductionEngine m_engine;
};

// The project database of the document: its path, or the file the user picks.
std::shared_ptr<dao::Database> openProject(IDispatch* doc) {
    std::string path = vb::CStr(get(doc, "DocPath"));
    if (path.empty()) {
        ui::OpenFileQuestion dialog;
        dialog.fileName = "*.mdb";
        path = ui::service()->chooseOpenFile(dialog).value_or(std::string());
        if (path.empty())
            throw Abort{"No database was identified.  Action aborted."};
    }
    try {
        return dao::DBEngine::instance().OpenDatabase(path);
    } catch (const std::exception&) {
        throw Abort{"Unable to open the database '" + path + "'.  Action aborted."};
    }
}

void requireTable(dao::Database& db, const std::string& table, const std::string& message) {
    try {
        db.OpenRecordset(table, dao::dbOpenTable, dao::dbAppendOnly)->Close();
    } catch (const std::exception& e) {
        throw Abort{message + viewer::ErrorDescription(e)};
    }
}

void save(const ViewDocument& view) {
    if (!view.cdoc)
        throw Abort{"There is no document to save.  Action aborted."};
    Object doc;
    com::check(view.cdoc->QueryInterface(IID_IDispatch, doc.putVoid()));
    const auto db = openProject(doc.get());
    try {
        requireTable(*db, "tbldoc", "");
    } catch (const Abort&) {
        throw Abort{"Could not locate the Document tables within the identified database.  "
                    "Action aborted."};
    }
    try {
        requireTable(*db, view.docPrefix + "DataSets",
                     "Could not open the spectrum tables the error was '");
    } catch (const Abort& abort) {
        throw Abort{abort.message + "'.  Save aborted."};
    }
    if (get(objectOf(get(doc.get(), "Datasets")).get(), "Count").toLong() == 0)
        throw Abort{"No datasets exist for this save.  Action aborted."};

    DocumentWriter writer(*db, view.docPrefix, doc.get());
    db->BeginTrans();
    try {
        writer.markObsolete();
        writer.writeSpectra();
        db->CommitTrans();
    } catch (...) {
        db->Rollback();
        throw;
    }
}

} // namespace

void SaveDocument(const ViewDocument& view) {
    try {
        save(view);
    } catch (const Abort& abort) {
        viewer::ShowMessage(abort.message);
    } catch (const std::exception& e) {
        viewer::ShowMessage("Error saving the document.  The error was '" +
                            viewer::ErrorDescription(e) + "'.  Save aborted.");
    }
}

} // namespace LoadSaveDoc
