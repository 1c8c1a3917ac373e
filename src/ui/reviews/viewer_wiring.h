#pragma once

namespace quillbay {

class DiffViewerWidget;
class OllamaPanelWidget;
class StateContext;

// Ties a diff viewer to the states beside the review state: the blueprint deviations as
// file marks, and the team model's Learn panel under the composer.
void wireViewer(DiffViewerWidget &viewer, StateContext &context);

// A finding of the analysis panel leads to its line in the viewer, and to an inline comment
// there prefilled with its text for the reviewer to edit and send.
void leadFindingsTo(OllamaPanelWidget &panel, DiffViewerWidget &viewer);

} // namespace quillbay
