/*
 * Shows the state of the team model in one row: a build mark, the version and the base model. The
 * constructor lays out all widgets once and calls refresh, which then runs again on
 * TrainingState::changed. refresh first settles m_mark and derives the icons, colours and spinner
 * from it, then fills in the version and base model from the profile.
 */
#include "ui/training/training_header.h"

#include "state/training_state.h"
#include "ui/training/training_widgets.h"
#include "ui/widgets/decorative.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillbay {

TrainingHeader::TrainingHeader(TrainingState &training, QWidget *parent)
    : QWidget(parent)
    , m_training(training)
    , m_icon(new GlyphButton(theme::icon::modelTraining, 16, this))
    , m_spinner(new Spinner(12, this))
    , m_statusIcon(new GlyphButton(theme::icon::circle, 14, this))
    , m_version(new QLabel(this))
    , m_baseModel(new QLabel(this))
{
    // A plain QWidget subclass does not paint a style sheet background without this attribute. In
    // the selector below, "--" stands for the "::" of the namespace.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("quillbay--TrainingHeader { background: white; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    makeDecorative(m_icon);
    makeDecorative(m_statusIcon);
    auto *caption = makeCaption(QStringLiteral("TEAM-MODELL"), theme::color::text, 11, this);
    m_version->setFont(theme::codeFont(10, QFont::Bold));
    // The tint needs the HexArgb form, since the default colour name leaves out the alpha and
    // would give a solid violet.
    m_version->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 4px; "
                       "padding: 1px 5px;")
            .arg(theme::color::violet.name(),
                 theme::color::withAlpha(theme::color::violet, 0.12).name(QColor::HexArgb)));
    m_baseModel->setTextFormat(Qt::PlainText);
    m_baseModel->setFont(theme::codeFont(11));
    m_baseModel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored keeps a long model name from widening the header; the label takes the space left
    // over through its stretch of 1.
    m_baseModel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_icon);
    layout->addWidget(caption);
    layout->addWidget(m_spinner);
    layout->addWidget(m_statusIcon);
    layout->addWidget(m_version);
    layout->addWidget(m_baseModel, 1);
    connect(&training, &TrainingState::changed, this, &TrainingHeader::refresh);
    refresh();
}

// Empty while the label is hidden, because refresh writes "v0" into it even when there is no
// version to show.
QString TrainingHeader::versionText() const
{
    return m_version->isHidden() ? QString() : m_version->text();
}

QString TrainingHeader::baseModelText() const
{
    return m_baseModel->text();
}

void TrainingHeader::refresh()
{
    const TeamProfile &profile = m_training.profile();
    // A running build is tested first, so it wins over the success of an earlier one. Success also
    // needs a model name; if that is cleared, the mark falls back to idle.
    if (m_training.isBuilding())
        m_mark = Mark::building;
    else if (!profile.customModelName().isEmpty() && m_training.buildSucceeded())
        m_mark = Mark::built;
    else
        m_mark = Mark::idle;
    const bool built = m_mark == Mark::built;
    m_icon->setGlyph(theme::icon::modelTraining,
                     built ? theme::color::accent : theme::color::violet);
    // The spinner and the status icon take turns: exactly one of them is set visible for any mark.
    m_spinner->setVisible(m_mark == Mark::building);
    m_statusIcon->setVisible(m_mark != Mark::building);
    m_statusIcon->setGlyph(built ? theme::icon::checkCircle : theme::icon::circle,
                           built ? theme::color::accent : theme::color::muted);
    m_version->setVisible(profile.modelVersion() > 0);
    m_version->setText(QStringLiteral("v%1").arg(profile.modelVersion()));
    const bool chosen = !profile.baseModel().isEmpty();
    m_baseModel->setText(chosen ? profile.baseModel() : QStringLiteral("kein Modell gewählt"));
    m_baseModel->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg((chosen ? theme::color::text : theme::color::muted).name()));
}

} // namespace quillbay
