// Loading a depth profile from a project database and saving it back as an analysis: the unit
// objects of the project index (raw data units and analyses) told apart, the document built by
// the serializer and tagged with the unit it came from ("DataUnit", "RawDataUnit"), the workgroup
// workspace of the command-line open, the default label of a new analysis, and the save with its
// two answers to the serializer's overwrite question. The main window's commands call these.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/dao/Automation.h"

#include <ctime>
#include <string>

namespace profile {

enum class UnitKind { Raw, Reduced, Neither };

// A unit with a member named "parent" is an analysis; one whose lookup of it fails with
// DISP_E_UNKNOWNNAME is a raw data unit; anything else is neither.
UnitKind ClassifyUnit(IUnknown* unit);

// The unit's document number (its ID).
LONG UnitId(IUnknown* unit);

// The unit of that kind and number in a new index of the database (which the index scans), so
// that the document saved later names a raw parent of that very file. Throws "LoadFromMdb: the
// database '%s' holds no such data unit" when the index has none.
com::ComPtr<IDispatch> ResolveUnit(const std::string& path, UnitKind kind, LONG id);

// The document of the unit: an analysis gets "DataUnit" (the unit), its spectra and then the
// document "RawDataUnit" (the raw data unit, for an analysis its Parent). Raises "LoadFromMdb:
// invalid unit as argument" for none, "unexpected object passed to LoadFromMdb" for an object
// that is no unit, and the engine's and serializer's errors.
com::ComPtr<IEDoc> LoadFromMdb(const std::string& path, IUnknown* unit);

// The process's workgroup workspace, fetched on first use (a fetch that gives none is tried again
// on the next call).
com::ComPtr<IDaoWorkspace> SharedWorkspace();
// Releases it (at the end of the process).
void ReleaseSharedWorkspace();

// "DR" and the date: "DR%2d-%2d-%2d" with the year in four digits (DR2005- 3- 7).
std::string DefaultLabel(const std::tm& date);
std::string DefaultLabel(); // today's

// The overwrite answers, each a sink of the serializer's events for one save.
class TOverWriteEventHandler {
public:
    TOverWriteEventHandler();
    virtual ~TOverWriteEventHandler() = default;
    TOverWriteEventHandler(const TOverWriteEventHandler&) = delete;
    TOverWriteEventHandler& operator=(const TOverWriteEventHandler&) = delete;

    void Connect(IUnknown* serializer);

protected:
    // The answer to OnOverwrite; here always yes.
    virtual bool Overwrite();

private:
    com::ComPtr<com::EventSink> m_sink;
    com::Connection m_connection;
};

class TOverWriteQueryHandler : public TOverWriteEventHandler {
public:
    std::string docName;

protected:
    // "Reduced data set %s already exists. Overwrite?" (Yes and No): yes only for Yes.
    bool Overwrite() override;
};

// Saves the document into the database as an analysis under its raw parent: overwrite true
// replaces an analysis of the same label without asking, false asks. The serializer's document
// number; raises the engine's and the serializer's errors ("This analysis already exists").
LONG SaveToMdb(const std::string& path, IEDoc* doc, bool overwrite);

} // namespace profile
