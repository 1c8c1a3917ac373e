/*
 * Lets the user pick a base model, name the team model, adopt one the server already has, and
 * start a build. Profile and build progress come from TrainingState, the connection and model list
 * from OllamaState; a change in either runs refresh(), which brings every part of the section up
 * to date. User input goes the other way: the base model is written to the profile at once, while
 * the typed name stays in its field until m_flushBuffers runs. Network work is started through
 * startDetached, and its results come back as further change notifications.
 */
#include "ui/training/build_section.h"

#include "services/start_detached.h"
#include "state/ollama_state.h"
#include "state/training_state.h"
#include "ui/training/build_log.h"
#include "ui/training/take_over_question.h"
#include "ui/widgets/flow_area.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillbay {

namespace {

const QString createCaption = QStringLiteral("MODELL ERSTELLEN");
const QString updateCaption = QStringLiteral("MODELL AKTUALISIEREN");

// The disabled look has its own colours because the button stays on screen as a status display
// while a build runs or the server is away.
QString buttonStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                          "border-radius: 6px; padding: 7px 12px; }"
                          "QPushButton:disabled { background: %2; color: %3; }")
        .arg(theme::color::accent.name(), theme::color::border.name(), theme::color::muted.name());
}

} // namespace

// flushBuffers must hold a callable, since it is invoked without a check and an empty
// std::function throws. Widgets that serve as parents, such as m_baseModelStack, m_takeOverArea
// and m_buildButton, are declared before their children in the class, so they exist when the
// children are constructed.
BuildSection::BuildSection(TrainingState &training, OllamaState &ollama,
                           std::function<void()> flushBuffers, QWidget *parent)
    : TrainingSection(createCaption, parent)
    , m_training(training)
    , m_ollama(ollama)
    , m_flushBuffers(std::move(flushBuffers))
    , m_baseModelStack(new QStackedWidget(this))
    , m_baseModels(new QComboBox(m_baseModelStack))
    , m_disconnected(new QLabel(QStringLiteral("Ollama nicht verbunden"), m_baseModelStack))
    , m_nameField(makeProfileField(QStringLiteral("tarvel-team"), this))
    , m_takeOverArea(new QWidget(this))
    , m_takeOverLoading(new QWidget(m_takeOverArea))
    , m_chipArea(new FlowArea(m_takeOverArea))
    , m_question(new TakeOverQuestion(training, this))
    , m_buildButton(new QPushButton(this))
    , m_buildSpinner(new Spinner(14, m_buildButton))
    , m_log(new BuildLog(training, this))
{
    body()->addWidget(makeFieldLabel(QStringLiteral("Basis-Modell"), this));
    m_baseModels->setPlaceholderText(QStringLiteral("Modell auswählen"));
    m_baseModels->setAccessibleName(QStringLiteral("Basismodell"));
    m_baseModels->setFont(theme::codeFont(12));
    m_disconnected->setTextFormat(Qt::PlainText);
    m_disconnected->setFont(theme::interfaceFont(12));
    m_disconnected->setStyleSheet(
        QStringLiteral("color: %1; border: 1px solid %2; "
                       "border-radius: 6px; padding: 6px;")
            .arg(theme::color::muted.name(), theme::color::border.name()));
    m_baseModelStack->addWidget(m_baseModels);
    m_baseModelStack->addWidget(m_disconnected);
    // One fixed height for both pages keeps the form from shifting when the connection comes or
    // goes.
    m_baseModelStack->setFixedHeight(32);
    body()->addWidget(m_baseModelStack);

    body()->addWidget(makeFieldLabel(QStringLiteral("Name des Team-Modells"), this));
    m_nameField->setFont(theme::codeFont(12));
    m_nameField->setText(training.profile().customModelName());
    body()->addWidget(m_nameField);
    body()->addWidget(
        makeNote(QStringLiteral("wird in Ollama als eigenes Modell registriert"), this));

    auto *takeOverLayout = new QVBoxLayout(m_takeOverArea);
    takeOverLayout->setContentsMargins(0, 4, 0, 0);
    takeOverLayout->setSpacing(4);
    auto *takeOverRow = new QHBoxLayout;
    takeOverRow->setSpacing(6);
    takeOverRow->addWidget(
        makeFieldLabel(QStringLiteral("Vorhandenes Modell wählen"), m_takeOverArea));
    auto *loadingLayout = new QHBoxLayout(m_takeOverLoading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(4);
    loadingLayout->addWidget(new Spinner(10, m_takeOverLoading));
    loadingLayout->addWidget(makeNote(QStringLiteral("Profil wird geladen…"), m_takeOverLoading));
    takeOverRow->addWidget(m_takeOverLoading);
    takeOverRow->addStretch(1);
    takeOverLayout->addLayout(takeOverRow);
    takeOverLayout->addWidget(m_chipArea);
    body()->addWidget(m_takeOverArea);
    body()->addWidget(m_question);

    m_buildButton->setFont(theme::interfaceFont(12, QFont::DemiBold));
    m_buildButton->setStyleSheet(buttonStyle());
    m_buildButton->setCursor(Qt::PointingHandCursor);
    m_buildButton->setMinimumHeight(34);
    // Centres the spinner vertically at the button's minimum height: (34 - 14) / 2 = 10.
    m_buildSpinner->move(12, 10);
    body()->addSpacing(4);
    body()->addWidget(m_buildButton);
    body()->addWidget(m_log);

    // activated fires only for a choice made by the user, so the index set in refreshBaseModels()
    // never writes back to the profile.
    connect(m_baseModels, &QComboBox::activated, this, [this](int index) {
        const QString name = m_baseModels->itemText(index);
        if (name != m_training.profile().baseModel())
            m_training.updateProfile(m_training.profile().copyWith({.baseModel = name}));
    });
    connect(m_nameField, &QLineEdit::editingFinished, this, [this] { m_flushBuffers(); });
    // Chip highlighting follows each keystroke, before the name is saved.
    connect(m_nameField, &QLineEdit::textChanged, this, &BuildSection::refreshChips);
    connect(m_buildButton, &QPushButton::clicked, this, [this] {
        // A field still being edited counts.
        m_flushBuffers();
        startDetached(m_training.buildModel(m_ollama.baseUrl()), this);
    });
    // Kept profile: the field shows its model name again.
    connect(m_question, &TakeOverQuestion::declined, this, [this] { syncModelName(true); });
    connect(&training, &TrainingState::changed, this, &BuildSection::refresh);
    connect(&ollama, &OllamaState::changed, this, &BuildSection::refresh);
    refresh();
}

QString BuildSection::modelNameBuffer() const
{
    return m_nameField->text();
}

// Without force, a focused field is left alone so that a background refresh cannot overwrite what
// is being typed. Equal text also returns early, because setText would move the cursor.
void BuildSection::syncModelName(bool force)
{
    const QString &stored = m_training.profile().customModelName();
    if ((!force && m_nameField->hasFocus()) || m_nameField->text() == stored)
        return;
    const QSignalBlocker blocker(m_nameField);
    m_nameField->setText(stored);
    // The blocker also silenced textChanged, which normally updates the chip highlighting, so it
    // is done by hand here.
    refreshChips();
}

// Tests the stored name, not the typed one. While the server is unavailable the answer is false,
// so the caption falls back to the one for creating a model.
bool BuildSection::modelExists() const
{
    return m_ollama.available() &&
           TrainingState::isInstalled(m_training.profile().customModelName(), m_ollama.models());
}

void BuildSection::refresh()
{
    // A build that just succeeded: the new model joins the server's list.
    const bool succeeded = m_training.buildSucceeded();
    // Only the step from not succeeded to succeeded counts. The flag is stored before loadModels()
    // because that call triggers a nested refresh(), which would otherwise see the same step again
    // and start another load.
    const bool justSucceeded = succeeded && !m_lastSucceeded;
    m_lastSucceeded = succeeded;
    if (justSucceeded)
        startDetached(m_ollama.loadModels(), this); // notifies at once: refresh again

    setCaption(modelExists() ? updateCaption : createCaption);
    refreshBaseModels();
    refreshChips();
    refreshButton();
    m_question->refresh();
    m_log->refresh();
}

void BuildSection::refreshBaseModels()
{
    const bool connected = m_ollama.available();
    m_baseModelStack->setCurrentWidget(connected ? static_cast<QWidget *>(m_baseModels)
                                                 : m_disconnected);
    const QSignalBlocker blocker(m_baseModels);
    QStringList shown;
    for (int i = 0; i < m_baseModels->count(); ++i)
        shown.append(m_baseModels->itemText(i));
    // Comparing first keeps unrelated notifications from emptying and refilling the box.
    if (shown != m_ollama.models()) {
        m_baseModels->clear();
        m_baseModels->addItems(m_ollama.models());
    }
    // If the profile's base model is not in the list, indexOf gives -1, which clears the selection
    // and brings back the placeholder.
    m_baseModels->setCurrentIndex(int(m_ollama.models().indexOf(m_training.profile().baseModel())));
}

// Rebuilds the chips only when the list of names differs from m_chipNames, the list they were last
// built from. Selection and enabled state are updated on every call, since the typed name and the
// build state change independently of that list.
void BuildSection::refreshChips()
{
    const QStringList names = m_ollama.available() ? m_ollama.models() : QStringList();
    m_takeOverArea->setVisible(!names.isEmpty());
    m_takeOverLoading->setVisible(m_training.isLoadingModel());
    if (names != m_chipNames) {
        // This can run inside a chip's own click, because takeOver() changes the name field and
        // textChanged leads back here. Deletion therefore waits for the event loop, and hide()
        // removes the chip from view in the meantime.
        for (FilterChip *chip : std::as_const(m_chips)) {
            chip->hide();
            chip->deleteLater();
        }
        m_chips.clear();
        for (const QString &name : names) {
            auto *chip = new FilterChip(m_chipArea);
            chip->setText(name);
            chip->setFont(theme::codeFont(11));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            chip->show();
            connect(chip, &QAbstractButton::clicked, this, [this, name] { takeOver(name); });
            m_chips.append(chip);
        }
        m_chipNames = names;
        m_chipArea->relayout();
    }
    const QString typed = m_nameField->text();
    for (FilterChip *chip : std::as_const(m_chips)) {
        // Uses the same isInstalled() test as modelExists(), here with a list of one, so chips and
        // caption follow one matching rule. An empty field selects no chip.
        chip->setSelected(!typed.isEmpty() &&
                          TrainingState::isInstalled(typed, QStringList{chip->text()}));
        chip->setEnabled(!m_training.isBuilding());
    }
}

void BuildSection::refreshButton()
{
    const bool connected = m_ollama.available();
    const bool building = m_training.isBuilding();
    const bool exists = modelExists();
    QString label;
    // A running build takes precedence over a lost connection in the label. With an existing model
    // it reads "Wird aktualisiert…" even if the server has just become unavailable.
    if (building)
        label = exists ? QStringLiteral("Wird aktualisiert…") : QStringLiteral("Wird erstellt…");
    else if (!connected)
        label = QStringLiteral("Ollama nicht verfügbar");
    else
        label =
            exists ? QStringLiteral("Modell aktualisieren") : QStringLiteral("Modell erstellen");
    m_buildButton->setText(label);
    m_buildSpinner->setVisible(building);
    // Both conditions are needed: canBuild() is not passed the state of the connection held in
    // m_ollama.
    m_buildButton->setEnabled(connected && m_training.canBuild());
}

// Ignored while a profile is loading or a build is running. setText highlights the chip at once
// through textChanged but does not emit editingFinished, so the name is not flushed to the profile
// by this step. If the user declines the question, syncModelName(true) puts the stored name back.
void BuildSection::takeOver(const QString &name)
{
    if (m_training.isLoadingModel() || m_training.isBuilding())
        return;
    m_nameField->setText(name);
    startDetached(m_training.loadModelFromOllama(name, m_ollama.baseUrl()), this);
}

} // namespace quillbay
