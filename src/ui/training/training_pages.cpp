/*
 * Builds the page in two stages: a stack that starts on a spinner, then the real content once the
 * training state reports itself loaded. The constructor listens for state changes and also tries
 * once at once, so both a late load and a finished one lead to the same build step. That step runs
 * to its end one time, and from then on the form edits the shared state on its own.
 */
#include "ui/training/training_pages.h"

#include "state/training_state.h"
#include "ui/training/modelfile_preview.h"
#include "ui/training/training_form.h"
#include "ui/training/training_header.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int fullFormWidth = 480;

} // namespace

// The header and form pointers stay null until the content is built, so callers of header() and
// form() must expect null while the spinner shows.
TrainingPage::TrainingPage(TrainingState &training, OllamaState &ollama, Mode mode, QWidget *parent)
    : QWidget(parent)
    , m_training(training)
    , m_ollama(ollama)
    , m_mode(mode)
    , m_stack(new QStackedLayout(this))
    , m_spinner(new QWidget(this))
{
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->addWidget(new Spinner(20, m_spinner), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinner);
    connect(&training, &TrainingState::changed, this, &TrainingPage::showContentWhenLoaded);
    // A state that loaded before this page existed may send no further signal, so the first check
    // is made by hand.
    showContentWhenLoaded();
}

bool TrainingPage::isShowingSpinner() const
{
    return m_stack->currentWidget() == m_spinner;
}

void TrainingPage::showContentWhenLoaded()
{
    // The form pointer doubles as the "already built" flag. Without it each later change signal
    // would stack up another header and form.
    if (m_form || !m_training.isLoaded())
        return;
    auto *content = new QWidget(this);
    m_header = new TrainingHeader(m_training, content);
    m_form = new TrainingForm(m_training, m_ollama,
                              m_mode == Mode::normal ? TrainingForm::Preview::inline_
                                                     : TrainingForm::Preview::none,
                              content);
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_form);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: %1; }")
                              .arg(theme::color::pageBackground.name()));

    auto *column = new QWidget(content);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(m_header);
    columnLayout->addWidget(makeDivider(column));
    columnLayout->addWidget(scroll, 1);

    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // In full mode the column keeps its width and the preview takes all the stretch; otherwise the
    // column itself stretches.
    if (m_mode == Mode::full) {
        column->setFixedWidth(fullFormWidth);
        layout->addWidget(column);
        layout->addWidget(makeDivider(content, Qt::Vertical));
        layout->addWidget(new ModelfilePreview(m_training, content), 1);
    } else {
        layout->addWidget(column, 1);
    }
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

} // namespace quillbay
