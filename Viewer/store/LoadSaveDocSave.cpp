// The document writer: a whole document as new rows of the document tables.
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/DocumentWriter.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"

namespace LoadSaveDoc {

namespace {

using namespace writer;

constexpr OpenMode appendOnly{dao::dbOpenTable, dao::dbAppendOnly};

constexpr Layout newerLayout{.annotations = appendOnly,
                             .groups = appendOnly,
                             .peaks = appendOnly,
                             .peakAnnotations = appendOnly,
                             .constraints = appendOnly,
                             .keysIntoObjects = false,
                             .areaForgiven = true,
                             .crossSec = true,
                             .includedOnlyForTrue = false,
                             .constraintTag = true};

class NewerWriter {
public:
    NewerWriter(dao::Database& db, const std::string& prefix, IDispatch* doc)
        : m_db(db), m_writer(db, prefix, doc, newerLayout), m_pending(m_writer.pending()) {}

    void run() {
        m_writer.inTransaction([&] {
            markObsolete();
            writeSpectra();
        });
    }

private:
    IDispatch* doc() const { return m_writer.doc(); }

    void markObsolete() {
        m_pending.attempt([&] {
            const auto query = m_db.CreateQueryDef(
                "", "PARAMETERS pparm Text, eparm Text; UPDATE " + m_writer.table("DataSets") +
                        " SET obsolete = True WHERE [Project Name] = pparm AND "
                        "[Experiment Name] = eparm;");
            query->Parameters()("pparm")->SetValue(get(doc(), "DocName"));
            query->Parameters()("eparm")->SetValue(property(doc(), "Experiment"));
            query->Execute();
        });
    }

    void writeSpectra() {
        Appender spectra(m_db, m_writer.table("DataSets"), appendOnly, m_pending);
        for (const Object& spectrum : itemsOf(doc(), "Datasets"))
            writeSpectrum(spectra, spectrum.get());
    }

    void writeSpectrum(Appender& row, IDispatch* s) {
        static constexpr std::pair<const char*, const char*> plain[] = {{"Lbe", "LowBe"},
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
        static constexpr std::pair<const char*, const char*> more[] = {
            {"npts", "Npts"},
            {"Method", "Method"},
            {"Template", "Template"},
            {"scriptlinenum", "ScriptLineNumber"}};
        static constexpr std::pair<const char*, const char*> last[] = {
            {"IsScanned", "IsScanned"}, {"DwellMs", "DwellMs"}, {"DetWidth", "DetWidth"},
            {"Visible", "Visible"},     {"FGeV", "FGeV"},       {"region", "Region"}};
        row.begin();
        row.copy("name", s, "Name");
        row.copy("project name", doc(), "DocName");
        row.set("experiment name", [&] { return property(doc(), "Experiment"); });
        row.copy("DocDate", doc(), "DocDate");
        // docId stays Null: no header row of tbldoc is written, and 0 would name none.
        row.set("History", [&] { return textOr(s, "History", "None"); });
        row.copy("comment", s, "Comment");
        m_pending.clear();
        row.set("user", [&] { return textOr(s, "SOperator", "Unknown"); });
        row.copy(plain, s);
        row.set("Data", [&] { return m_writer.packed(s, "Data"); });
        row.copy(more, s);
        row.set("Tag", [&] { return textOr(s, "Tag", "Not Entered"); });
        row.copy(last, s);
        row.set("Recipe", [&] { return textOr(s, "Recipe", "Not Entered"); });
        m_pending.clear();
        m_writer.writeLookProperties(row, s);
        const LONG id = row.key("ID");
        row.copy("cycle", s, "Cycle");
        row.set("SrcEnergy", [&] { return property(s, "SrcEnergy"); });
        row.copy("SenFactorExp", s, "SensFactorExp");
        m_pending.clear();
        row.store();
        if (m_pending)
            throw Abort{"Error saving Spectrum Data.  The error was '" + m_pending.description() +
                        "'.  Save aborted."};
        m_writer.changes().markClean(s);

        const std::string failure = "Error saving Spectrum annotations.  The error was '";
        Appender notes = m_writer.open("annotations", newerLayout.annotations, failure);
        m_writer.writeAnnotations(
            notes, s, [&] { return com::Variant(id); }, spectrumAnnotation);
        notes.close();
        m_writer.check(failure);
        m_writer.writeGroups(s, id);
    }

    dao::Database& m_db;
    DocumentWriter m_writer;
    Pending& m_pending;
};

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

    NewerWriter(*db, view.docPrefix, doc.get()).run();
}

} // namespace

void SaveDocument(const ViewDocument& view) {
    reportingAbort([&] { save(view); });
}

} // namespace LoadSaveDoc
