/*
 * Edits the team profile held by the training state, along two paths. Texts, commitments and the
 * model name stay in their widgets until flushBuffers compares them with the profile and saves the
 * differences, while language chips and focus boxes write to the profile at once. In the other
 * direction, TrainingState::changed leads to refresh, which redraws chips and boxes on every call
 * but refills the text buffers only when the profile revision has moved. Unsaved typing thus
 * survives ordinary changes.
 */
#include "ui/training/training_form.h"

#include "state/training_state.h"
#include "ui/training/build_section.h"
#include "ui/training/commitments_section.h"
#include "ui/training/modelfile_preview.h"
#include "ui/training/training_widgets.h"
#include "ui/widgets/flow_area.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillbay {

namespace {

// Takes the list by value, so the profile's own list stays untouched. Every occurrence is removed,
// not just the first.
QStringList without(QStringList list, const QString &entry)
{
    list.removeAll(entry);
    return list;
}

// Signals are blocked during the refill so that listeners do not take it for typing by the user.
// The blocker restores the field's earlier state when it goes out of scope.
void setBuffer(QLineEdit *field, const QString &text)
{
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// An absent text is shown as an empty one; changed() treats the two as equal, so the refill alone
// does not count as an edit.
void setBuffer(ProfileTextArea *area, const std::optional<QString> &text)
{
    const QSignalBlocker blocker(area);
    area->setPlainText(text.value_or(QString()));
}

// The buffer's text when it differs from the stored one (absent counts as empty).
std::optional<QString> changed(const QString &buffer, const std::optional<QString> &stored)
{
    // With nothing stored, an empty buffer gives no change. With "REST" stored, an empty buffer
    // gives an optional holding an empty string, so clearing a field is saved as a change too.
    return buffer == stored.value_or(QString()) ? std::nullopt : std::optional(buffer);
}

} // namespace

// The entries serve both as chip labels and as the values stored in the profile. Rewording one
// would leave profiles that hold the old wording without a selected chip.
const QStringList &TrainingForm::languageChoices()
{
    static const QStringList choices{"Dart", "Go",   "TypeScript", "JavaScript", "Python",
                                     "Rust", "Java", "Kotlin",     "Swift",      "C#",
                                     "C++",  "PHP",  "Ruby"};
    return choices;
}

// As with the languages, the label is also the stored value, so a changed wording no longer
// matches focus areas saved earlier.
const QStringList &TrainingForm::focusAreaChoices()
{
    static const QStringList choices{"Sicherheit",     "Performance",
                                     "Testabdeckung",  "Code-Qualität",
                                     "Dokumentation",  "Architektur-Konformität",
                                     "Error Handling", "Dependency Management"};
    return choices;
}

TrainingForm::TrainingForm(TrainingState &training, OllamaState &ollama, Preview preview,
                           QWidget *parent)
    : QWidget(parent)
    , m_training(training)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(14);
    // Connects each area it makes to flushBuffers, so leaving one area saves the pending edits of
    // all the others as well.
    const auto area = [this](int lines, const QString &hint) {
        auto *text = new ProfileTextArea(lines, hint, this);
        connect(text, &ProfileTextArea::editingFinished, this, &TrainingForm::flushBuffers);
        return text;
    };

    auto *team = new TrainingSection(QStringLiteral("TEAM-PROFIL"), this);
    m_teamName = makeProfileField(QStringLiteral("z.B. Platform Engineering"), team);
    connect(m_teamName, &QLineEdit::editingFinished, this, &TrainingForm::flushBuffers);
    m_description = area(2, QStringLiteral("Was macht dieses Team? Welche Produkte/Services?"));
    auto *languages = new FlowArea(team);
    for (const QString &language : languageChoices()) {
        auto *chip = new FilterChip(languages);
        chip->setText(language);
        // The language is captured by value, and the chip's own state is not consulted:
        // toggleLanguage decides from the profile, and refresh then redraws the chip.
        connect(chip, &QAbstractButton::clicked, this,
                [this, language] { toggleLanguage(language); });
        m_languageChips.append(chip);
    }
    team->body()->addWidget(makeFieldLabel(QStringLiteral("Team-Name (optional)"), team));
    team->body()->addWidget(m_teamName);
    team->body()->addWidget(makeFieldLabel(QStringLiteral("Kurzbeschreibung (optional)"), team));
    team->body()->addWidget(m_description);
    team->body()->addWidget(makeFieldLabel(QStringLiteral("Verwendete Sprachen"), team));
    team->body()->addWidget(languages);
    layout->addWidget(team);

    auto *standards = new TrainingSection(QStringLiteral("CODE-STANDARDS"), this);
    m_naming = area(3, QStringLiteral("z.B. snake_case für Variablen, PascalCase für Klassen, "
                                      "Präfix \"I\" für Interfaces, Suffix \"Service\" für "
                                      "Services..."));
    m_architecture = area(3, QStringLiteral("z.B. Clean Architecture, Repository Pattern, "
                                            "Feature-basierte Ordnerstruktur, Dependency "
                                            "Injection via Constructor..."));
    standards->body()->addWidget(makeFieldLabel(QStringLiteral("Naming Conventions"), standards));
    standards->body()->addWidget(m_naming);
    standards->body()->addWidget(
        makeFieldLabel(QStringLiteral("Architektur-Patterns & Struktur"), standards));
    standards->body()->addWidget(m_architecture);
    layout->addWidget(standards);

    auto *commitments = new TrainingSection(QStringLiteral("CODE-COMMITMENTS"), this);
    m_commitments = new CommitmentsSection(commitments);
    connect(m_commitments, &CommitmentsSection::saveRequested, this, &TrainingForm::flushBuffers);
    commitments->body()->addWidget(m_commitments);
    layout->addWidget(commitments);

    auto *focus = new TrainingSection(QStringLiteral("REVIEW-SCHWERPUNKTE"), this);
    for (const QString &areaName : focusAreaChoices()) {
        auto *box = new QCheckBox(areaName, focus);
        box->setFont(theme::interfaceFont(12));
        box->setCursor(Qt::PointingHandCursor);
        // clicked reports the user's action only, whereas toggled would also fire when setChecked
        // changes the box. The bool is the state after the click.
        connect(box, &QCheckBox::clicked, this,
                [this, areaName](bool on) { setFocusArea(areaName, on); });
        focus->body()->addWidget(box);
        m_focusBoxes.append(box);
    }
    layout->addWidget(focus);

    auto *antiPatterns = new TrainingSection(QStringLiteral("ANTI-PATTERNS"), this);
    m_forbidden = area(3, QStringLiteral("z.B. Keine God-Classes, kein direkter DB-Zugriff aus "
                                         "UI-Schicht, keine hardcodierten Credentials, kein "
                                         "!important in CSS..."));
    antiPatterns->body()->addWidget(m_forbidden);
    layout->addWidget(antiPatterns);

    auto *hints = new TrainingSection(QStringLiteral("WEITERE HINWEISE"), this);
    m_additional = area(3, QStringLiteral("Weitere team-spezifische Besonderheiten, Kontext zur "
                                          "Codebase, besondere Anforderungen..."));
    hints->body()->addWidget(m_additional);
    layout->addWidget(hints);

    // The build section receives flushBuffers as a callback, which lets it have pending edits
    // saved without knowing the form's fields.
    m_build = new BuildSection(
        training, ollama, [this] { flushBuffers(); }, this);
    layout->addWidget(m_build);

    // Only the inline variant shows the Modelfile within the form. Passing false for fill gives it
    // the fixed height, which suits a column that ends in a stretch.
    if (preview == Preview::inline_) {
        auto *modelfile = new TrainingSection(QStringLiteral("MODELFILE VORSCHAU"), this);
        modelfile->body()->addWidget(new ModelfileText(training, false, modelfile));
        layout->addWidget(modelfile);
    }
    layout->addStretch(1);

    connect(&training, &TrainingState::changed, this, &TrainingForm::refresh);
    // Has to come after all widgets are created: m_revision starts at -1, so this first call
    // normally runs resetBuffers, which uses every field, the commitments and the build section.
    refresh();
}

// Overwrites whatever the user has typed but not saved, so it may run only when the whole profile
// was replaced. refresh ensures this by comparing revisions.
void TrainingForm::resetBuffers()
{
    const TeamProfile &profile = m_training.profile();
    setBuffer(m_teamName, profile.teamName());
    setBuffer(m_description, profile.description());
    setBuffer(m_naming, profile.namingConventions());
    setBuffer(m_architecture, profile.architecturePatterns());
    setBuffer(m_forbidden, profile.forbiddenPatterns());
    setBuffer(m_additional, profile.additionalContext());
    m_commitments->setCommitments(profile.codeCommitments());
    m_build->resetModelName();
}

void TrainingForm::refresh()
{
    if (m_revision != m_training.profileRevision()) {
        // Stored before the refill, so a refresh arriving in the middle of it would not start a
        // second one.
        m_revision = m_training.profileRevision();
        resetBuffers();
    }
    const TeamProfile &profile = m_training.profile();
    // Chips are matched by their text. A stored language outside languageChoices has no chip, yet
    // it stays in the profile, because toggleLanguage edits the stored list instead of rebuilding
    // it from the chips.
    for (FilterChip *chip : std::as_const(m_languageChips))
        chip->setSelected(profile.languages().contains(chip->text()));
    for (QCheckBox *box : std::as_const(m_focusBoxes)) {
        // Keeps setChecked from emitting toggled while the boxes merely follow the profile.
        const QSignalBlocker blocker(box);
        box->setChecked(profile.reviewFocusAreas().contains(box->text()));
    }
}

// Collects the differences first and sends them in one update, so listeners do not see a
// half-saved form. Fields equal to the profile stay unset in changes and keep their stored values.
void TrainingForm::flushBuffers()
{
    const TeamProfile &profile = m_training.profile();
    TeamProfile::Changes changes;
    if (m_teamName->text() != profile.teamName())
        changes.teamName = m_teamName->text();
    changes.description = changed(m_description->toPlainText(), profile.description());
    changes.namingConventions = changed(m_naming->toPlainText(), profile.namingConventions());
    changes.architecturePatterns =
        changed(m_architecture->toPlainText(), profile.architecturePatterns());
    changes.forbiddenPatterns = changed(m_forbidden->toPlainText(), profile.forbiddenPatterns());
    changes.additionalContext = changed(m_additional->toPlainText(), profile.additionalContext());
    const QStringList commitments = m_commitments->commitments();
    if (commitments != profile.codeCommitments())
        changes.codeCommitments = commitments;
    if (m_build->modelNameBuffer() != profile.customModelName())
        changes.customModelName = m_build->modelNameBuffer();
    // Without a difference no update is sent. This matters because finishing an edit calls this
    // method even when nothing was typed.
    if (changes.teamName || changes.description || changes.namingConventions ||
        changes.architecturePatterns || changes.forbiddenPatterns || changes.additionalContext ||
        changes.codeCommitments || changes.customModelName)
        m_training.updateProfile(profile.copyWith(changes));
}

// Works on the stored list, and a language switched on goes to the end: toggling Dart twice in
// "Dart, Go" gives "Go, Dart". Text still waiting in the buffers is not saved here.
void TrainingForm::toggleLanguage(const QString &language)
{
    const TeamProfile &profile = m_training.profile();
    QStringList languages = profile.languages();
    if (languages.contains(language))
        languages.removeAll(language);
    else
        languages.append(language);
    m_training.updateProfile(profile.copyWith({.languages = languages}));
}

void TrainingForm::setFocusArea(const QString &area, bool on)
{
    const TeamProfile &profile = m_training.profile();
    // Removing the area before appending it keeps it from being listed twice, even if it was
    // already stored. Switching on an area that is present just moves it to the end.
    QStringList areas = without(profile.reviewFocusAreas(), area);
    if (on)
        areas.append(area);
    m_training.updateProfile(profile.copyWith({.reviewFocusAreas = areas}));
}

} // namespace quillbay
