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
