// The viewer's document store: the row readers that turn the current row of a document table of
// a project database into a new object of the reduction server (a spectrum, a composition group,
// a peak, a peak-fit constraint, an annotation). A reader never moves the recordset and shows no
// message; the loaders decide what a failed row means.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <string>

namespace dao {
class Recordset;
}

namespace LoadSaveDoc {

// A spectrum of the row, added to the document's Datasets as the last step. False on any
// failure, the spectrum and the document then as they were.
bool ReadDatasetRow(dao::Recordset& rs, com::ComPtr<ISpectrumDataset>& spectrum, IEDoc* doc);

// The spectrum of a raw experiment reloaded into a document that is not shown: region "NA" (the
// script line when empty), recipe "Not Entered" when Null, the offset and scale as created, and
// added to no document. False on any failure, the spectrum then as it was.
bool ReadDatasetRowDefaults(dao::Recordset& rs, com::ComPtr<ISpectrumDataset>& spectrum);

// False on any failure, the group then as it was.
bool ReadCompositionGroupRow(dao::Recordset& rs, com::ComPtr<ICompositionGroup>& group);

// The peak of the row in the given group. The peak is set at once, so after a failure (false)
// it holds the partly filled peak.
bool ReadPeakRow(dao::Recordset& rs, com::ComPtr<IPeak>& peak, ICompositionGroup* group);

// A failure raises its error; the constraint is then as it was.
bool ReadConstraintRow(dao::Recordset& rs, com::ComPtr<IPeakFitConstraint>& constraint);

// A failure raises its error; the annotation, set at once, then holds what was read.
bool ReadAnnotationRow(dao::Recordset& rs, com::ComPtr<IAnnotation>& annotation);

} // namespace LoadSaveDoc

namespace LoadSaveDoc {

// What the writer takes of the view control: its open document and the prefix of the document
// tables ("" for the reduced tables, "Raw" for the raw ones).
struct ViewDocument {
    IEDoc* cdoc = nullptr;
    std::string docPrefix;
};

// Writes the view's document into its project database (asking for one when the document has
// no path) as new rows, after marking the rows of the same project and experiment obsolete. The
// whole save is one transaction: a failure reported by its message box leaves the database as it
// was. Raises nothing.
void SaveDocument(const ViewDocument& view);

} // namespace LoadSaveDoc

namespace LoadSaveDoc {

// The document loaders: one experiment of a project database read back into the object model,
// by project and experiment, through the project database's stored queries. The view is the
// view control, reached by its members' names (cdoc, CSpectrum, miGSControl); the graph objects
// come from the library's maker (viewer::NewGraphObject). A failing step is skipped; the
// questions of the loaders (Yes goes on, No stops) go through the message service. The result is
// the experiment's date, or the zero date when it was not found or the user stopped the load.
// No document passed (null): a new empty one is made and handed back.
DATE LoadRawDocument(IDispatch* view, com::ComPtr<IEDoc>& doc, const std::string& dbPath,
                     const std::string& project, const std::string& experiment);
DATE LoadReducedDocument(IDispatch* view, com::ComPtr<IEDoc>& doc, const std::string& dbPath,
                         const std::string& project, const std::string& experiment);
// The raw spectra of the experiment appended to a collection of spectra (a new one when null);
// their annotation texts bound to the view. Always the zero date.
DATE ReloadRawDocument(com::ComPtr<IDispatch>& collection, const std::string& dbPath,
                       const std::string& project, const std::string& experiment, IDispatch* view);

// The older whole-document writer: the view's document as new rows of the older table layout
// (one DataSets row per changed spectrum carrying the document's project and experiment), in
// one transaction. True when every spectrum had its turn; False, after its message box, when
// the save stopped, the database then as it was. Raises nothing.
bool SaveDocumentOld(const ViewDocument& view);

// Empties the view control: unhooks the graph objects of its document from the model objects,
// removes every spectrum from the document, drops the document (cdoc) and resets the chart to two
// inactive fast-line series. Failing steps are skipped; raises nothing.
void ClearView(IDispatch* view);

} // namespace LoadSaveDoc
