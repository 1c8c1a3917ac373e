/*
 * Shows the form for the blueprint repository, its branch, the account used to fetch it and the
 * protected paths, with the check's status below. Saving, resetting and choosing an account all
 * end in store, a coroutine that awaits the state's update and then brings the form up to date.
 * m_filledFrom remembers the configuration the fields were last matched with; comparing against it
 * tells typed text from stored text, so a late configuration can be filled in without losing
 * input. m_saving keeps save and reset from overlapping a store in progress.
 */
#include "ui/blueprint/blueprint_settings_widget.h"

#include "services/path_rules.h"
#include "services/start_detached.h"
#include "state/blueprint_state.h"
#include "state/review_state.h"
#include "ui/accounts/account_views.h"
#include "ui/blueprint/plain_label.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillbay {

namespace {

// Stands in for an empty branch when the form is filled and when it is saved. isEdited has to make
// the same replacement, or an untouched form would count as edited.
const QString defaultBranch = QStringLiteral("main");

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return plainLabel(text, theme::interfaceFont(11, QFont::DemiBold), theme::color::text, parent);
}

QString fieldStyle()
{
    // Holds bare declarations without a selector; the callers wrap them in the type of their
    // field.
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px; padding: "
                          "4px 6px;")
        .arg(theme::color::white.name(), theme::color::border.name());
}

// Hints in the muted grey, so an example never reads as a value.
void muteHints(QWidget *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, theme::color::ink);
    palette.setColor(QPalette::PlaceholderText, theme::color::muted);
    field->setPalette(palette);
}

QLineEdit *lineField(const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    muteHints(field);
    field->setPlaceholderText(hint);
    field->setFont(theme::codeFont(12));
    field->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(fieldStyle()));
    return field;
}

QPushButton *button(const QString &text, bool primary, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setCursor(Qt::PointingHandCursor);
    result->setFont(theme::interfaceFont(12, QFont::DemiBold));
    const QColor fill = primary ? theme::color::accent : theme::color::white;
    const QColor ink = primary ? theme::color::white : theme::color::text;
    const QColor edge = primary ? theme::color::accent : theme::color::border;
    // All five colours go in with one call. %5 appears twice, so a disabled button has the same
    // colour for fill and border.
    result->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                       "border-radius: 6px; padding: 5px 14px; }"
                       "QPushButton:disabled { color: %4; background: %5; border-color: %5; }")
            .arg(ink.name(), fill.name(), edge.name(), theme::color::muted.name(),
                 theme::color::border.name()));
    return result;
}

// Gives one pattern per line, trimmed and without blank lines: " *.tf ", an empty line and
// "Makefile" become "*.tf" and "Makefile".
QStringList patternsOf(const QString &text)
{
    QStringList patterns;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString pattern = line.trimmed();
        if (!pattern.isEmpty())
            patterns.append(pattern);
    }
    return patterns;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// m_accountRow must therefore be declared before m_accountLayout, and m_statusArea before
// m_status, since the later one is built on the earlier.
BlueprintSettingsWidget::BlueprintSettingsWidget(BlueprintState &state, ReviewState &reviews,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_reviews(reviews)
    , m_repo(lineField(QStringLiteral("z.B. my-org/blueprint"), this))
    , m_branch(lineField(defaultBranch, this))
    , m_accountRow(new QWidget(this))
    , m_accountLayout(new QVBoxLayout(m_accountRow))
    , m_patterns(new QPlainTextEdit(this))
    , m_error(plainLabel({}, theme::interfaceFont(12), theme::color::error, this, true))
    , m_save(button(QStringLiteral("Speichern"), true, this))
    , m_reset(button(QStringLiteral("Zurücksetzen"), false, this))
    , m_statusArea(new QWidget(this))
    , m_status(new QLabel(m_statusArea))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    QFont captionFont = theme::interfaceFont(11, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    layout->addWidget(plainLabel(QStringLiteral("BLUEPRINT-COMPLIANCE"), captionFont,
                                 theme::color::violet, this));
    layout->addWidget(plainLabel(
        QStringLiteral("Definiere ein Referenz-Repository und geschützte Dateipfade. PRs, die "
                       "geschützte Dateien ändern, ohne dem Blueprint zu entsprechen, werden als "
                       "nicht blueprint-konform markiert."),
        theme::interfaceFont(12), theme::color::text, this, true));
    layout->addSpacing(6);

    // Each field is named by the label above it.
    const auto labelFor = [this](const QString &text, QWidget *field) {
        QLabel *label = fieldLabel(text, this);
        label->setBuddy(field);
        return label;
    };
    layout->addWidget(labelFor(QStringLiteral("Blueprint-Repository"), m_repo));
    layout->addWidget(m_repo);
    layout->addWidget(labelFor(QStringLiteral("Branch"), m_branch));
    layout->addWidget(m_branch);

    m_accountLayout->setContentsMargins(0, 0, 0, 0);
    m_accountLayout->setSpacing(6);
    m_accountLayout->addWidget(
        fieldLabel(QStringLiteral("Account für Blueprint-Fetch"), m_accountRow));
    layout->addWidget(m_accountRow);

    layout->addWidget(labelFor(
        QStringLiteral("Geschützte Pfade (ein Muster pro Zeile, Glob-Syntax)"), m_patterns));
    m_patterns->setFont(theme::codeFont(12));
    muteHints(m_patterns);
    m_patterns->setPlaceholderText(
        QStringLiteral(".github/workflows/**\nMakefile\ndocker-compose.yml\n*.tf"));
    m_patterns->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(fieldStyle()));
    m_patterns->setLineWrapMode(QPlainTextEdit::NoWrap);
    const int lineHeight = QFontMetrics(m_patterns->font()).lineSpacing();
    // Room for six lines plus 18 px for frame and padding: a line spacing of 15 px gives 108 px.
    // Longer lists scroll inside the field.
    m_patterns->setFixedHeight(lineHeight * 6 + 18);
    layout->addWidget(m_patterns);
    layout->addWidget(plainLabel(
        QStringLiteral("  *  = beliebig innerhalb eines Pfadsegments\n  ** = beliebig über "
                       "Segmentgrenzen hinweg\n  Beispiel: .github/** schützt alle Dateien unter "
                       ".github/"),
        theme::codeFont(11), theme::color::muted, this, true));

    m_error->hide();
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_save);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *statusLayout = new QVBoxLayout(m_statusArea);
    statusLayout->setContentsMargins(0, 6, 0, 0);
    statusLayout->setSpacing(8);
    statusLayout->addWidget(makeDivider(m_statusArea));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(theme::interfaceFont(12, QFont::DemiBold));
    statusLayout->addWidget(m_status);
    layout->addWidget(m_statusArea);
    layout->addStretch(1);

    // Comes before refresh, which compares the fields with m_filledFrom to find out whether
    // somebody typed.
    fillFrom(m_state.config());
    connect(m_save, &QPushButton::clicked, this, &BlueprintSettingsWidget::save);
    connect(m_reset, &QPushButton::clicked, this, &BlueprintSettingsWidget::reset);
    connect(&m_state, &BlueprintState::changed, this, &BlueprintSettingsWidget::refresh);
    connect(&m_reviews, &ReviewState::accountsChanged, this,
            &BlueprintSettingsWidget::refreshAccounts);
    refresh();
}

// Sets the fields and the baseline together. If one changed without the other, isEdited would
// report typing that never happened or miss some that did.
void BlueprintSettingsWidget::fillFrom(const BlueprintConfig &config)
{
    m_filledFrom = config;
    m_repo->setText(config.blueprintRepo());
    m_branch->setText(config.blueprintBranch().isEmpty() ? defaultBranch
                                                         : config.blueprintBranch());
    m_patterns->setPlainText(config.protectedPaths().join(QLatin1Char('\n')));
}

// Compares the raw text, untrimmed, with what fillFrom would have written. With no stored branch
// the field shows "main" and counts as untouched; "dev" in its place counts as edited.
bool BlueprintSettingsWidget::isEdited() const
{
    const QString branch =
        m_filledFrom.blueprintBranch().isEmpty() ? defaultBranch : m_filledFrom.blueprintBranch();
    return m_repo->text() != m_filledFrom.blueprintRepo() || m_branch->text() != branch ||
           m_patterns->toPlainText() != m_filledFrom.protectedPaths().join(QLatin1Char('\n'));
}

void BlueprintSettingsWidget::refresh()
{
    // The stored configuration may arrive after the form opened; typed text stays.
    const BlueprintConfig &config = m_state.config();
    // During a save the fields hold the text being stored, so they are left alone until store has
    // finished.
    if (config != m_filledFrom && !isEdited() && !m_saving)
        fillFrom(config);
    refreshAccounts();

    m_statusArea->setVisible(m_state.isConfigured());
    QString status;
    QColor color = theme::color::text;
    // The order is a ranking: a running check hides older findings, violations come before an
    // error, and "Konform" appears only when none of these apply and the selected request has a
    // result.
    if (m_state.isChecking()) {
        status = QStringLiteral("Prüfe…");
    } else if (m_state.hasViolations()) {
        status = QStringLiteral("%1 Verstoß/Verstöße gefunden").arg(m_state.violations().size());
        color = theme::color::error;
    } else if (m_state.error()) {
        status = *m_state.error();
        color = theme::color::error;
    } else if (m_state.hasResultForSelection()) {
        status = QStringLiteral("Konform ✓");
        color = theme::color::accent;
    } else {
        status = QStringLiteral("Noch kein PR geprüft");
        color = theme::color::muted;
    }
    m_status->setText(QStringLiteral("Status: ") + status);
    recolor(m_status, color);
}

// Rebuilds the dropdown only when its content would differ, because refresh calls this on each
// state change and a rebuild would close an open list.
void BlueprintSettingsWidget::refreshAccounts()
{
    const QList<AccountConfig> accounts = m_reviews.accounts();
    const auto &chosen = m_state.config().blueprintAccountId();
    // A stored choice stays visible, even when its account is gone.
    const bool shown = accounts.size() > 1 || chosen.has_value();
    m_accountRow->setVisible(shown);
    // A flat fingerprint of what the dropdown shows: the chosen id, or an empty string, then id
    // and alias of each account. Accounts a and b with b chosen give b, a, alias of a, b, alias of
    // b.
    QStringList shape{chosen.value_or(QString())};
    for (const AccountConfig &account : accounts)
        shape << account.id() << account.alias();
    if (!shown || (m_dropdown && shape == m_dropdownShape))
        return;
    // A deleted widget leaves its parent and layout by itself, so the new dropdown can simply be
    // added.
    delete m_dropdown;
    m_dropdownShape = shape;
    m_dropdown = new AccountDropdown(
        accounts, chosen, [this](std::optional<QString> id) { chooseAccount(id); }, m_accountRow);
    m_accountLayout->addWidget(m_dropdown);
}

// Starts from the stored configuration, not from the fields, so choosing an account does not save
// half-typed text. Without an id, the final argument asks for the account to be removed.
void BlueprintSettingsWidget::chooseAccount(std::optional<QString> id)
{
    const BlueprintConfig &config = m_state.config();
    startDetached(
        store(id ? config.copyWith(std::nullopt, std::nullopt, id)
                 : config.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)),
        this);
}

// isVisibleTo asks whether the row would show if this form did, so the answer holds even while the
// form itself is hidden. errorText and statusText rely on the same.
bool BlueprintSettingsWidget::isAccountChoiceShown() const
{
    return m_accountRow->isVisibleTo(this);
}

QString BlueprintSettingsWidget::errorText() const
{
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

QString BlueprintSettingsWidget::statusText() const
{
    return m_statusArea->isVisibleTo(this) ? m_status->text() : QString();
}

// No error hides the label, so it takes no room in the layout.
void BlueprintSettingsWidget::showError(const std::optional<QString> &error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

// Checks everything before anything is stored; the first problem is shown and ends the attempt. An
// empty pattern list is accepted, an empty repository is not.
void BlueprintSettingsWidget::save()
{
    if (m_saving)
        return;
    const QStringList patterns = patternsOf(m_patterns->toPlainText());
    const QString repo = m_repo->text().trimmed();
    if (repo.isEmpty()) {
        showError(QStringLiteral("Blueprint-Repository ist erforderlich."));
        return;
    }
    // A pattern that can never match would protect nothing without anyone noticing.
    for (const QString &pattern : patterns)
        if (const auto error = globPatternError(pattern)) {
            showError(*error);
            return;
        }
    const QString branch = m_branch->text().trimmed();
    // Built on the stored configuration with nothing given for the account, which has its own way
    // of being saved in chooseAccount.
    const BlueprintConfig config = m_state.config().copyWith(
        repo, branch.isEmpty() ? defaultBranch : branch, std::nullopt, patterns);
    showError(std::nullopt);
    startDetached(store(config), this);
}

// Empties the form and stores a default configuration at once, without waiting for a press on
// save.
void BlueprintSettingsWidget::reset()
{
    if (m_saving)
        return;
    m_repo->clear();
    m_branch->setText(defaultBranch);
    m_patterns->clear();
    showError(std::nullopt);
    startDetached(store(BlueprintConfig()), this);
}

// Takes the configuration by value: the coroutine keeps its own copy, while a reference could
// dangle once the caller has returned.
QCoro::Task<void> BlueprintSettingsWidget::store(BlueprintConfig config)
{
    // The form may be destroyed while the update is awaited. The pointer then turns null, and no
    // member may be touched after that.
    QPointer self(this);
    m_saving = true;
    m_save->setEnabled(false);
    m_save->setText(QStringLiteral("Speichern…"));
    co_await m_state.updateConfig(config);
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    m_save->setText(QStringLiteral("Speichern"));
    // Taken from the state and not from the argument, so the baseline is what the state really
    // holds. Text that differs from it still counts as edited.
    m_filledFrom = m_state.config();
    showError(m_state.saveError());
    refresh();
}

} // namespace quillbay
