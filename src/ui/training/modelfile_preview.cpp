/*
 * Shows the Modelfile generated by the training state and keeps it in step with that state.
 * ModelfileText refreshes once at construction and again on TrainingState::changed, replacing its
 * text only when the generated one differs. ModelfilePreview puts a title row and a divider above
 * a filling ModelfileText and leaves the updates to it.
 */
#include "ui/training/modelfile_preview.h"

#include "services/modelfile_service.h"
#include "state/training_state.h"
#include "ui/training/training_widgets.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillbay {

ModelfileText::ModelfileText(TrainingState &training, bool fill, QWidget *parent)
    : QWidget(parent)
    , m_training(training)
    , m_warning(new QLabel(this))
    , m_text(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setFont(theme::interfaceFont(11));
    m_warning->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::amber.name()));
    m_warning->setText(QStringLiteral(
        "Ein Text enthält drei Anführungszeichen (\"\"\"): in dieser Vorschau endet der "
        "SYSTEM-Block dort. Der Build überträgt den Prompt vollständig."));
    layout->addWidget(m_warning);

    m_text->setReadOnly(true);
    m_text->setAccessibleName(QStringLiteral("Modelfile"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(theme::codeFont(11));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: "
                                         "none; }")
                              .arg(theme::color::pageBackground.name(), theme::color::ink.name()));
    // Without fill the text scrolls within a fixed height, so a long Modelfile does not stretch
    // the page around it.
    if (!fill)
        m_text->setFixedHeight(260);
    layout->addWidget(m_text, 1);
    connect(&training, &TrainingState::changed, this, &ModelfileText::refresh);
    refresh();
}

QString ModelfileText::text() const
{
    return m_text->toPlainText();
}

// Asks isHidden rather than isVisible, which stays false until the ancestors are shown too. The
// answer therefore depends on the last setVisible in refresh alone.
bool ModelfileText::warningShown() const
{
    return !m_warning->isHidden();
}

void ModelfileText::refresh()
{
    const QString modelfile = m_training.generatedModelfile();
    m_warning->setVisible(ModelfileService::breaksSystemBlock(m_training.profile()));
    // The warning is set before this return, so it follows the profile even when the text is
    // unchanged. Setting an equal text again would drop the reader's selection for nothing.
    if (modelfile == m_text->toPlainText())
        return;
    // Read before setPlainText, which jumps back to the top. Restoring it keeps the reader's
    // place; the scroll bar clamps the value if the new text is shorter.
    const int scroll = m_text->verticalScrollBar()->value();
    m_text->setPlainText(modelfile);
    m_text->verticalScrollBar()->setValue(scroll);
}

ModelfilePreview::ModelfilePreview(TrainingState &training, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QWidget(this);
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(14, 10, 14, 10);
    titleLayout->setSpacing(6);
    auto *icon = makeIcon(theme::icon::document, 14, theme::color::muted, title);
    auto *caption =
        makeCaption(QStringLiteral("MODELFILE VORSCHAU"), theme::color::muted, 10, title);
    titleLayout->addWidget(icon);
    titleLayout->addWidget(caption, 1);
    layout->addWidget(title);
    layout->addWidget(makeDivider(this));
    auto *text = new ModelfileText(training, true, this);
    // Replaces the zero margins set by the ModelfileText constructor, which also creates this
    // layout.
    text->layout()->setContentsMargins(14, 8, 8, 8);
    layout->addWidget(text, 1);
}

} // namespace quillbay
