/*
 * Copies recipes and position tables from another project database into the one that is open. Both
 * dialogs work on a flat list of nodes: opening a file fills it, ToggleMark switches the sign in a
 * node's text, and Copy reads the marks and copies the rows through addCopy. The source is only
 * read; rows are written to the main window's project database, one transaction for each
 * experiment or position table, so what was finished before a failure stays.
 */
#include "capture/maintenance/ImportDlg.h"

#include "capture/globals/MainWindowHost.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "platform/vb/Conversions.h"

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace capture::maintenance {

namespace {

using capture::schema::OpenQuery;

std::string accessError(const std::string& path, const std::exception& e) {
    return "An error occured while trying to access project database: " + path +
           ".  The error was '" + e.what() + "'.";
}

// Adds a row to a table of the target, each of its fields but the skipped ones taken by name
// from the source row; the new row's key (ID) is given back after fill has run.
int32_t addCopy(dao::Database& target, const char* table, dao::Recordset& source,
                std::initializer_list<const char*> skipped,
                const std::function<void(dao::Fields&)>& fill) {
    auto rows = target.OpenRecordset(table, dao::dbOpenTable);
    rows->AddNew();
    auto to = rows->Fields();
    auto from = source.Fields();
    // Going through the source's fields means that a field only the target has keeps its default,
    // while one the target lacks raises.
    for (int32_t i = 0; i < from.Count(); ++i) {
        const std::string name = from(i)->Name();
        // The key is left out because the target assigns its own; the source's number may already
        // be taken there.
        bool skip = com::equalsNoCase(name, "ID");
        for (const char* s : skipped)
            skip = skip || com::equalsNoCase(name, s);
        if (!skip)
            to(name)->SetValue(from(i)->Value());
    }
    fill(to);
    // Read before Update: the engine assigns the number at AddNew, and after Update the new row is
    // no longer the current one.
    const int32_t id = to("ID")->Value().toLong();
    rows->Update();
    return id;
}

// The source fields that the target's table lacks.
std::vector<std::string> missingFields(dao::Database& source, dao::Database& target,
                                       const char* table) {
    std::vector<std::string> missing;
    auto have = target.TableDefs()(table)->Fields();
    auto fields = source.TableDefs()(table)->Fields();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (!have.Contains(fields(i)->Name()))
            missing.push_back(std::string(table) + "." + fields(i)->Name());
    return missing;
}

// The mark is the second character of the text, so "(-)Survey" becomes "(+)Survey" and back. An
// index outside the list or a text too short to hold a mark is ignored.
void flip(std::vector<ImportNode>& nodes, int32_t node) {
    if (node < 0 || node >= int32_t(nodes.size()) || nodes[std::size_t(node)].text.size() < 2)
        return;
    char& mark = nodes[std::size_t(node)].text[1];
    mark = mark == '-' ? '+' : '-';
}

void setMark(ImportNode& node, bool marked) {
    if (node.text.size() > 1)
        node.text[1] = marked ? '+' : '-';
}

} // namespace

ImportDlgRules::ImportDlgRules() = default;
ImportDlgRules::~ImportDlgRules() = default;

// Asks for a file until one opens or the user declines to try again. An empty name also gives
// true, with a message and no new source; a name that is no regular file gives false without a
// second try.
bool ImportDlgRules::Load() {
    for (;;) {
        ui::CommonDialog dialog;
        dialog.FileName = "*.mdb";
        dialog.Filter = "*.mdb|*.mdb";
        dialog.ShowOpen();
        const std::string name = dialog.FileName;
        if (name.empty()) {
            MsgBox(NoFileMessage);
            return true;
        }
        std::error_code error;
        // The preset pattern can come back unchanged and is not a file name.
        if (com::equalsNoCase(name, "*.mdb") || !std::filesystem::is_regular_file(name, error)) {
            MsgBox(InvalidFileMessage);
            return false;
        }
        if (Open(name))
            return true;
        if (MessageBox(CannotOpenQuestion, "", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
    }
}

bool ImportDlgRules::Open(const std::string& path) {
    if (!openSource(path))
        return false;
    FillList();
    return true;
}

bool ImportDlgRules::openSource(const std::string& path) {
    try {
        auto source = capture::schema::OpenForReading(path);
        // Opening the description table is the test that the file is a project database and not
        // just any readable one.
        source->OpenRecordset(capture::schema::DbDescTable, dao::dbOpenTable)->Close();
        // Replaced only after the test has passed, so a failed attempt leaves the earlier source
        // and its list in use.
        m_source = std::move(source);
        m_sourcePath = path;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Builds a project node followed by its experiments, whose parent is the project's index. Rows (A,
// x), (a, y), (B, Null) give A at 0, x and y at 1 and 2 with parent 0, and B at 3 without
// children. Rows of one project must follow each other, or it would be listed twice.
void ImportDlgRules::FillList() {
    const ui::WaitCursor busy;
    m_nodes.clear();
    if (!m_source)
        return;
    try {
        auto rows = OpenQuery(*m_source, "qryprojects", {}, dao::dbOpenSnapshot);
        int32_t project = -1;
        std::string group;
        for (; !rows->Eof(); rows->MoveNext()) {
            const std::string name =
                capture::schema::TextOf(rows->Fields()("project name")->Value());
            // The test of the index makes the first row start a project even when its name is
            // empty and so equals the initial group.
            if (project < 0 || !com::equalsNoCase(name, group)) {
                group = name;
                project = int32_t(m_nodes.size());
                m_nodes.push_back({"P" + name, "(-)" + name, name, -1});
            }
            const com::Variant experiment = rows->Fields()("experiment name")->Value();
            if (experiment.isNull())
                continue;
            const std::string id = capture::schema::TextOf(rows->Fields()("ID")->Value());
            m_nodes.push_back({"E" + id, "(-)" + capture::schema::TextOf(experiment), id, project});
        }
    } catch (const std::exception& e) {
        MsgBox(accessError(capture::mainWindow().CurrentProject(), e));
    }
}

void ImportDlgRules::ToggleMark(int32_t node) {
    flip(m_nodes, node);
}

// Runs before anything is copied, since a field missing in the target would otherwise raise in the
// middle of the work. All missing fields of both tables are gathered into one message.
bool ImportDlgRules::tablesMatch(dao::Database& target) {
    std::vector<std::string> missing;
    for (const char* table : {capture::schema::ExperimentTable, capture::schema::ExpListTable}) {
        const auto lacking = missingFields(*m_source, target, table);
        missing.insert(missing.end(), lacking.begin(), lacking.end());
    }
    if (missing.empty())
        return true;
    std::string list;
    for (const std::string& field : missing)
        list += (list.empty() ? "" : ", ") + field;
    MsgBox("The recipes of " + m_sourcePath +
           " cannot be copied: the open project database has no "
           "field " +
           list + ".  Nothing was copied.");
    return false;
}

// Copies an experiment and its recipe lines. With a project given the copy is filed under that
// name, otherwise it keeps the name it had in the source.
void ImportDlgRules::copyExperiment(dao::Database& target, const std::string& sourceId,
                                    const std::optional<std::string>& project) {
    const com::Variant id(LONG(std::stol(sourceId)));
    auto header = OpenQuery(*m_source, "qryexperimentbyid", {{"eparm", id}}, dao::dbOpenSnapshot);
    // The experiment may have been deleted since the list was filled; the exception ends the
    // copying in Copy.
    if (header->Eof())
        throw std::runtime_error("the experiment " + sourceId + " no longer exists");
    dao::inTransaction(target, [&] {
        const int32_t newId =
            addCopy(target, capture::schema::ExperimentTable, *header, {}, [&](dao::Fields& to) {
                if (project)
                    to("project name")->SetValue(com::Variant(*project));
            });
        auto lines =
            OpenQuery(*m_source, "qryExplistByExperiment", {{"eparm", id}}, dao::dbOpenSnapshot);
        for (; !lines->Eof(); lines->MoveNext())
            addCopy(target, capture::schema::ExpListTable, *lines, {"ExperimentLink"},
                    [&](dao::Fields& to) {
                        // The lines must point to the new header: if experiment 12 is stored as
                        // 40, its lines carry 40 here.
                        to("ExperimentLink")->SetValue(com::Variant(LONG(newId)));
                    });
    });
}

bool ImportDlgRules::Copy() {
    auto target = capture::mainWindow().ProjectDb();
    if (!m_source || !target)
        return false;
    if (!tablesMatch(*target))
        return false;
    for (std::size_t n = 0; n < m_nodes.size(); ++n) {
        ImportNode& node = m_nodes[n];
        if (!node.marked())
            continue;
        try {
            // A marked project stands for its marked experiments, or for all of them when none is
            // marked. With experiments x, y and z and only y marked, y alone is copied.
            if (node.parent < 0) {
                // Settled before the loop below, which clears the marks as it goes.
                bool any = false;
                for (const ImportNode& child : m_nodes)
                    any = any || (child.parent == int32_t(n) && child.marked());
                for (ImportNode& child : m_nodes) {
                    if (child.parent != int32_t(n) || (any && !child.marked()))
                        continue;
                    // A project comes before its experiments in the list, so without this the
                    // outer loop would reach the experiment later and copy it a second time.
                    setMark(child, false);
                    copyExperiment(*target, child.tag, std::nullopt);
                }
            } else if (const auto selected = capture::mainWindow().SelectedProjectName()) {
                // An experiment marked on its own goes into the project selected in the main
                // window; with none selected it is passed over.
                copyExperiment(*target, node.tag, *selected);
            }
        } catch (const std::exception& e) {
            MsgBox("An error occured while copying the experiments.  The error was '" +
                   std::string(e.what()) + "'.  The experiments copied before it are kept.");
            return false;
        }
    }
    target.reset(); // the main window reopens the project
    capture::MainWindowHost& main = capture::mainWindow();
    // Loading the project again and refilling the list brings the copied experiments into view.
    main.LoadProject(main.CurrentProject());
    main.FillList();
    return true;
}

bool ImportTablesRules::Open(const std::string& path) {
    // Emptied before the file is tried, so one that cannot be opened leaves no tables of an
    // earlier file on display.
    m_nodes.clear();
    try {
        m_source = capture::schema::OpenForReading(path);
        auto rows = OpenQuery(*m_source, "qryUniqueTables", {}, dao::dbOpenSnapshot);
        for (; !rows->Eof(); rows->MoveNext()) {
            const std::string table = capture::schema::TextOf(rows->Fields()("tableName")->Value());
            m_nodes.push_back({"P" + table, "(-)" + table,
                               capture::schema::TextOf(rows->Fields()("project name")->Value()),
                               -1});
        }
        return true;
    } catch (const std::exception& e) {
        MsgBox(accessError(path, e));
        return false;
    }
}

void ImportTablesRules::ToggleMark(int32_t node) {
    flip(m_nodes, node);
}

bool ImportTablesRules::Copy() {
    auto target = capture::mainWindow().ProjectDb();
    if (!m_source || !target)
        return false;
    for (const ImportNode& node : m_nodes) {
        if (!node.marked())
            continue;
        // The key is "P" followed by the table name; the name alone is the query's parameter.
        const com::Variant table(node.key.substr(1));
        try {
            if (!OpenQuery(*target, "qryPositionTable", {{"tname", table}}, dao::dbOpenSnapshot)
                     ->Eof()) {
                MsgBox("The position table " + table.toString() +
                       " exists in the open project database and was not copied.");
                // A table already in the project is not merged or replaced, and the remaining
                // marked ones are still tried.
                continue;
            }
            auto rows =
                OpenQuery(*m_source, "qryPositionTable", {{"tname", table}}, dao::dbOpenSnapshot);
            // All rows of a position table go in together, so a failure does not leave part of one
            // behind; the tables copied before it remain.
            dao::inTransaction(*target, [&] {
                for (; !rows->Eof(); rows->MoveNext())
                    addCopy(*target, capture::schema::PositionTable, *rows, {},
                            [](dao::Fields&) {});
            });
        } catch (const std::exception& e) {
            MsgBox("The position table " + table.toString() +
                   " could not be copied.  The error was '" + e.what() + "'.");
            return false;
        }
    }
    return true;
}

} // namespace capture::maintenance
