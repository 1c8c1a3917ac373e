#pragma once

class QWidget;

namespace quillbay {

class StateContext;

// The AI analysis panel of the review page's right column.
QWidget *makeAnalysisPanel(StateContext &context, QWidget *parent);

} // namespace quillbay
