// Makes the five edit panes of this library the classes the editor's edit control creates
// (dbeditor/PaneCreators.h). The editor server calls it when it loads; calling it again changes
// nothing.
#pragma once

namespace panes {

void installPanes();

} // namespace panes
