#pragma once

namespace quillbay {

class DiffViewerWidget;
class StateContext;

// Ties a diff viewer to the states beside the review state: the blueprint deviations as
// file marks, and the team model's Learn panel under the composer.
void wireViewer(DiffViewerWidget &viewer, StateContext &context);

} // namespace quillbay
