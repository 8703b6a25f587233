// What the two whole-document writers of LoadSaveDoc share: the pending failure of their
// continue-on-error steps, the tables they append rows to, the late-bound walk over the model
// objects, the rows of annotations, composition groups, peaks and constraints, and the changes
// they make to the model objects, undone when the save is rolled back. Private to the document
// store; the late-bound walk also serves the view reset.
#pragma once

#include "Viewer/ViewLateBound.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "serialize/serializer/ReductionEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dao {
class Database;
class Recordset;
} // namespace dao

namespace LoadSaveDoc::writer {

using Object = com::ComPtr<IDispatch>;

// The save stops: its message has been chosen.
struct Abort {
    std::string message;
};

// Runs the save; an Abort shows its message, any other failure a message with its text. False
// after a message.
bool reportingAbort(const std::function<void()>& save);

// The project database of the document: its DocPath, or the file the user picks when it has
// none. A cancelled choice and a file that does not open stop the save.
std::shared_ptr<dao::Database> openProject(IDispatch* doc);

// The pending failure: the last one since it was cleared.
class Pending {
public:
    template <typename F> void attempt(F&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            record(e);
        }
    }
    void clear() { m_description.reset(); }
    explicit operator bool() const { return m_description.has_value(); }
    const std::string& description() const { return *m_description; }

private:
    void record(const std::exception& e);

    std::optional<std::string> m_description;
};

// The late-bound steps of the library.
using viewctl::get;
using viewctl::itemsOf;
using viewctl::objectOf;
// The entry of the object's property list; raises when it has none.
com::Variant property(IDispatch* object, const char* name);
// The member, or the replacement when it is Empty or the empty text.
com::Variant textOr(IDispatch* object, const char* member, const char* replacement);

// Column and member names, in the order they are written.
using Columns = std::span<const std::pair<const char*, const char*>>;

// How a table is opened.
struct OpenMode {
    int32_t type;
    int32_t options;
};

// One table that rows are appended to, its steps recorded in the pending failure.
class Appender {
public:
    Appender(dao::Database& db, const std::string& table, OpenMode mode, Pending& pending);

    void begin();
    void set(const char* column, const std::function<com::Variant()>& value);
    void copy(const char* column, IDispatch* object, const char* member);
    void copy(Columns columns, IDispatch* object);
    // The new row's key, 0 when it cannot be read.
    LONG key(const char* column);
    void store();
    void close();

private:
    std::shared_ptr<dao::Recordset> m_rs;
    Pending& m_pending;
};

// The changes a save makes to the model objects (new keys, "isDirty" entries), each with the
// step that undoes it, so a rolled-back save leaves the objects as they were.
class ModelChanges {
public:
    // Raises when the object refuses the key.
    void setKey(IDispatch* object, LONG key);
    // "isDirty" False, the entry added when the spectrum has none.
    void markClean(IDispatch* spectrum);
    void undo() noexcept;

private:
    std::vector<std::function<void()>> m_undo;
};

// Where the writers differ.
struct Layout {
    OpenMode annotations;     // the spectrum's annotations
    OpenMode groups;          // one recordset per spectrum
    OpenMode peaks;           // one per group
    OpenMode peakAnnotations; // one per peak
    OpenMode constraints;     // one per peak
    bool keysIntoObjects;     // new keys go into the objects' ID
    bool areaForgiven;        // a group's area among the columns whose failures are dropped
    bool crossSec;            // a peak's CrossSec from its sensitivity factor
    bool includedOnlyForTrue; // IsIncluded "Y" for True itself only, else for any true value
    bool constraintTag;       // a constraint's Tag
};

// An annotation row's kind (annotationtype) and whether it carries the annotation's Tag.
struct AnnotationKind {
    LONG type;
    bool withTag;
};

inline constexpr AnnotationKind spectrumAnnotation{0, false};
inline constexpr AnnotationKind peakAnnotation{1, false};
inline constexpr AnnotationKind documentAnnotation{2, true};

// The rows of one document in one transaction of its project database.
class DocumentWriter {
public:
    DocumentWriter(dao::Database& db, std::string prefix, IDispatch* doc, Layout layout);

    // Runs the body in a transaction: committed when it returns; rolled back, with the model
    // objects' changes undone, when it raises.
    void inTransaction(const std::function<void()>& body);

    std::string table(const char* name) const { return m_prefix + name; }
    // Clears, then opens the prefixed table; its failure stops the save with the message's
    // leading text, the failure's text and the closing text.
    Appender open(const char* name, OpenMode mode, const std::string& leading,
                  const char* closing = "'.  Save aborted.");
    // Stops the save when a failure is pending.
    void check(const std::string& leading);

    com::Variant packed(IDispatch* object, const char* member);
    // Color, LineStyle and EtchTime, each 0 (the zero date) when missing or not convertible.
    void writeLookProperties(Appender& row, IDispatch* spectrum);
    // The owner's annotations as rows of the open table.
    void writeAnnotations(Appender& rows, IDispatch* owner,
                          const std::function<com::Variant()>& parent, AnnotationKind kind);
    void writeGroups(IDispatch* spectrum, LONG datasetId);

    IDispatch* doc() const { return m_doc; }
    Pending& pending() { return m_pending; }
    ModelChanges& changes() { return m_changes; }
    // The object's new key: into its ID when the layout says so.
    void giveKey(IDispatch* object, LONG key);

private:
    void writeGroup(Appender& row, IDispatch* group, LONG datasetId);
    void writePeak(Appender& row, IDispatch* peak, LONG groupId);
    void writeConstraints(IDispatch* peak, LONG peakId);
    // A test that cannot be worked out counts as true.
    bool isTrue(IDispatch* object, const char* member);

    dao::Database& m_db;
    std::string m_prefix;
    IDispatch* m_doc;
    Layout m_layout;
    Pending m_pending;
    ModelChanges m_changes;
    serialize::ReductionEngine m_engine;
};

} // namespace LoadSaveDoc::writer
