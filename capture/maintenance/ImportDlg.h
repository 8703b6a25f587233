// The rules of the import dialog ImportDlg ("Get Category/Recipe"): experiments (recipes) and
// their experiment lists are copied from another project database into the open one. The other
// database is opened read-only and only its base tables are read, by the program's own
// statements. The user marks projects or single experiments in a tree of two levels and presses
// Copy; fields are copied by name, and a source field that the open database lacks is reported
// before anything is copied. Each experiment arrives with its list in one transaction. The
// dialog's window shows the tree and forwards its keys and buttons here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace capture::maintenance {

inline constexpr const char* NoFileMessage = "No file selected.  Get operation aborted.";
inline constexpr const char* InvalidFileMessage = "Invalid file name.  Get operation aborted.";
inline constexpr const char* CannotOpenQuestion =
    "The database you have selected can not be opened.  Either it is not a valid database or you "
    "may not have permission to use it.  Would you like to try another?";

// A node of the tree: a project (key "P" + project name, tag the name) or an experiment under
// it (key "E" + ID, tag the ID). Its text starts "(" + mark + ")", the mark "-" or "+".
struct ImportNode {
    std::string key;
    std::string text;
    std::string tag;
    int32_t parent = -1; // the project node of an experiment, by position
    bool marked() const { return text.size() > 1 && text[1] == '+'; }
};

class ImportDlgRules {
public:
    ImportDlgRules();
    ~ImportDlgRules();

    // The dialog's load: asks for the file and opens it. False when the dialog is to close.
    bool Load();
    // Opens the file as the source and fills the tree; false, with nothing changed, when it is
    // no project database that can be read.
    bool Open(const std::string& path);
    // Fills the tree from the source database; reports an error and keeps what was filled.
    void FillList();
    const std::vector<ImportNode>& Nodes() const { return m_nodes; }
    // The space bar on the selected node flips its mark.
    void ToggleMark(int32_t node);
    // Copies the marked experiments into the open project database, then reloads the project
    // and refills the main window's tree; false when a mismatch or a failure was reported.
    bool Copy();
    const std::string& SourcePath() const { return m_sourcePath; }

private:
    bool openSource(const std::string& path);
    bool tablesMatch(dao::Database& target);
    void copyExperiment(dao::Database& target, const std::string& sourceId,
                        const std::optional<std::string>& project);

    std::shared_ptr<dao::Database> m_source;
    std::string m_sourcePath;
    std::vector<ImportNode> m_nodes;
};

// The rules of the dialog "Import Tables": the position tables of another project database, one
// node per table name, marked like the import tree; Copy copies the rows of the marked tables.
class ImportTablesRules {
public:
    // Opens the database read-only and lists its tables; false when it cannot be read.
    bool Open(const std::string& path);
    const std::vector<ImportNode>& Nodes() const { return m_nodes; }
    void ToggleMark(int32_t node);
    bool Copy();

private:
    std::shared_ptr<dao::Database> m_source;
    std::vector<ImportNode> m_nodes;
};

} // namespace capture::maintenance
