// The older whole-document writer: the changed spectra of a document as new rows of the older
// table layout, each spectrum row carrying the document's project, experiment and comment, the
// spectrum's earlier rows marked obsolete by the project database's stored query.
#include "Viewer/store/DocumentWriter.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"

namespace LoadSaveDoc {

namespace {

using namespace writer;

constexpr OpenMode dynaset{dao::dbOpenDynaset, 0};
constexpr OpenMode appendingDynaset{dao::dbOpenDynaset, dao::dbAppendOnly};
// Deny write and deny read: no one else reads or writes the table while it is open.
constexpr OpenMode lockedDynaset{dao::dbOpenDynaset, 3};

constexpr Layout olderLayout{.annotations = appendingDynaset,
                             .groups = dynaset,
                             .peaks = dynaset,
                             .peakAnnotations = dynaset,
                             .constraints = lockedDynaset,
                             .keysIntoObjects = true,
                             .areaForgiven = false,
                             .crossSec = false,
                             .includedOnlyForTrue = true,
                             .constraintTag = false};

// "isDirty" = True as a variant comparison; raises when it cannot be worked out.
bool equalsTrue(const com::Variant& value) {
    if (vb::IsNull(value))
        return false;
    if (value.vt == VT_BOOL)
        return value.boolVal == VARIANT_TRUE;
    return vb::CDbl(value) == vb::True;
}

class OlderWriter {
public:
    OlderWriter(dao::Database& db, const std::string& prefix, IDispatch* doc)
        : m_db(db), m_prefix(prefix), m_writer(db, prefix, doc, olderLayout),
          m_pending(m_writer.pending()) {}

    void run() {
        m_writer.inTransaction([&] {
            Appender spectra = m_writer.open("DataSets", dynaset,
                                             "Could not open the spectrum tables the error was '");
            for (const Object& spectrum : itemsOf(doc(), "Datasets"))
                takeTurn(spectra, spectrum.get());
        });
    }

private:
    IDispatch* doc() const { return m_writer.doc(); }

    void takeTurn(Appender& spectra, IDispatch* s) {
        if (isDirty(s)) {
            if (m_pending)
                m_writer.changes().markClean(s);
            m_pending.clear();
            markOld(s);
            writeSpectrum(spectra, s);
        }
        m_pending.attempt([&] { m_writer.changes().markClean(s); });
        m_pending.clear();
    }

    // An entry that cannot be read counts as set; its failure is left pending.
    bool isDirty(IDispatch* s) {
        bool dirty = true;
        m_pending.attempt([&] { dirty = equalsTrue(property(s, "isDirty")); });
        return dirty;
    }

    // The spectrum's earlier row marked obsolete; its failure is dropped with the columns'.
    void markOld(IDispatch* s) {
        m_pending.attempt([&] {
            const auto raw = m_db.QueryDefs()("qryRawMarkOld");
            const auto reduced = m_db.QueryDefs()("qryMarkOld");
            const auto query = com::equalsNoCase(m_prefix, "Raw") ? raw : reduced;
            query->Parameters()("pparm")->SetValue(get(doc(), "DocName"));
            query->Parameters()("eparm")->SetValue(property(doc(), "Experiment"));
            query->Parameters()("iparm")->SetValue(com::Variant(get(s, "ID").toLong()));
            query->Execute();
        });
    }

    void writeSpectrum(Appender& row, IDispatch* s) {
        static constexpr std::pair<const char*, const char*> measured[] = {
            {"WW", "WindowWidth"}, {"StartTime", "StartTime"}, {"EndTime", "EndTime"},
            {"Res", "Resolution"}, {"XRayType", "Xray"},       {"SpotSize", "SpotSize"},
            {"Sig", "Sig"},        {"GroupID", "GroupID"},     {"Dither", "Dither"},
            {"Hlin", "Hlin"},      {"NumScans", "NScans"}};
        static constexpr std::pair<const char*, const char*> counts[] = {{"EvStep/dbe", "DBe"},
                                                                         {"DataType", "DataType"}};
        static constexpr std::pair<const char*, const char*> scripted[] = {
            {"npts", "Npts"},           {"Method", "Method"},
            {"Template", "Template"},   {"scriptlinenum", "ScriptLineNumber"},
            {"IsScanned", "IsScanned"}, {"DwellMs", "DwellMs"},
            {"DetWidth", "DetWidth"},   {"region", "Region"}};
        static constexpr std::pair<const char*, const char*> shown[] = {
            {"cycle", "Cycle"},   {"Visible", "Visible"}, {"FGeV", "FGeV"},
            {"xShift", "XShift"}, {"YOffset", "YOffset"}, {"YScale", "YScale"}};
        row.begin();
        m_writer.giveKey(s, row.key("ID"));
        row.copy("name", s, "Name");
        row.copy("project name", doc(), "DocName");
        row.set("experiment name", [&] { return property(doc(), "Experiment"); });
        row.copy("Experiment Comment", doc(), "DocDescription");
        row.copy("DocDate", doc(), "DocDate");
        row.set("ScriptCopyID", [&] { return property(doc(), "ScriptCopyID"); });
        m_pending.clear();
        // docId stays Null: no header row of tbldoc is written, and 0 would name none.
        row.set("History", [&] { return textOr(s, "History", "None"); });
        row.copy("comment", s, "Comment");
        row.copy("Lbe", s, "LowBe");
        row.copy("cbe", s, "CenterBE");
        m_pending.clear();
        row.set("user", [&] { return textOr(s, "SOperator", "Unknown"); });
        row.copy(measured, s);
        row.set("Recipe", [&] { return textOr(s, "Recipe", "Not Entered"); });
        row.copy(counts, s);
        row.set("Data", [&] { return m_writer.packed(s, "Data"); });
        row.copy(scripted, s);
        m_pending.clear();
        m_writer.writeLookProperties(row, s);
        row.copy(shown, s);
        row.set("SrcEnergy", [&] { return property(s, "SrcEnergy"); });
        row.copy("SenFactorExp", s, "SensFactorExp");
        m_pending.clear();
        const LONG id = row.key("ID");
        row.store();
        m_writer.check("Error saving Spectrum Data.  The error was '");

        writeAnnotations(s);
        m_writer.writeGroups(s, id);
    }

    // The document's annotations, then the spectrum's, under the spectrum's ID.
    void writeAnnotations(IDispatch* s) {
        const std::string failure = "Error saving Spectrum annotations.  The error was '";
        Appender notes = m_writer.open("annotations", olderLayout.annotations, failure);
        const auto parent = [&] { return get(s, "ID"); };
        m_writer.writeAnnotations(notes, doc(), parent, documentAnnotation);
        m_writer.writeAnnotations(notes, s, parent, spectrumAnnotation);
        notes.close();
        m_writer.check(failure);
    }

    dao::Database& m_db;
    std::string m_prefix;
    DocumentWriter m_writer;
    Pending& m_pending;
};

bool saveOlder(const ViewDocument& view) {
    if (!view.cdoc)
        return false;
    Object doc;
    if (FAILED(view.cdoc->QueryInterface(IID_IDispatch, doc.putVoid())) || !doc)
        return false;
    return reportingAbort([&] {
        const auto db = openProject(doc.get());
        OlderWriter(*db, view.docPrefix, doc.get()).run();
    });
}

} // namespace

bool SaveDocumentOld(const ViewDocument& view) {
    return saveOlder(view);
}

} // namespace LoadSaveDoc
