/*
 * Builds the accounts part of the settings and keeps it in step with ReviewState, from which the
 * account and board data is read; the widget itself holds only the state of the form and a record
 * of what it last showed. User actions are passed to ReviewState, and its accountsChanged signal
 * leads back to refresh(), which derives visibility and texts from the current state. refresh()
 * may run repeatedly, so the pills, the board fields and the status list are each compared with
 * what they already show and left alone when nothing changed. The notification switch stays hidden
 * until attach() supplies a notifier and a locale.
 */
#include "ui/accounts/accounts_settings.h"

#include "models/plain_http_warning.h"
#include "models/service_error.h"
#include "services/start_detached.h"
#include "state/locale_state.h"
#include "state/review_notifier.h"
#include "state/review_state.h"
#include "ui/accounts/account_views.h"
#include "ui/widgets/flow_area.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace quillbay {

namespace {

// Serves as hint text only: an instance field left empty is passed on as no address, not as this
// one.
const QString publicGitLabAddress = QStringLiteral("https://gitlab.com");

QString instanceHint(ProviderType provider)
{
    return provider == ProviderType::gitlab
               ? publicGitLabAddress + QStringLiteral("  (oder self-hosted URL)")
               : QStringLiteral("https://github.example.com  (optional: GitHub Enterprise)");
}

// Makes a wrapping label that starts hidden and is shown once there is something to say. PlainText
// matters because error messages are put into such labels, and Qt's automatic format would render
// whatever looks like markup.
QLabel *noteLabel(const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme::interfaceFont(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->hide();
    return label;
}

QLabel *errorLabel(QWidget *parent)
{
    return noteLabel(theme::color::error, parent);
}

QLineEdit *inputField(const QString &hint, bool masked, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    // The hint is the only label the field shows.
    field->setAccessibleName(hint);
    field->setFont(theme::codeFont(12));
    // The echo mode only hides the characters on screen. The input hints also ask an on-screen
    // keyboard not to remember, predict or capitalise the text, which could store or alter a
    // token.
    if (masked) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    }
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                                        "border-radius: 8px; padding: 4px 8px; color: %3; }"
                                        "QLineEdit:focus { border: 1.5px solid %4; }")
                             .arg(theme::color::pageBackground.name(), theme::color::border.name(),
                                  theme::color::ink.name(), theme::color::accent.name()));
    return field;
}

// Gives an example of how a token for the chosen service begins; the typed token is not compared
// with it here.
QString tokenHint(ProviderType provider)
{
    return (provider == ProviderType::gitlab ? QStringLiteral("glpat-") : QStringLiteral("ghp_")) +
           QStringLiteral("... (Personal Access Token)");
}

// Turns an optional field into a value or its absence: " Team " gives "Team", a blank field gives
// nullopt. Alias, address and owner therefore never reach ReviewState as empty strings.
std::optional<QString> trimmedOrNone(const QLineEdit *field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// "+ Konto hinzufügen" in a bordered box.
class AddLink : public QAbstractButton
{
public:
    explicit AddLink(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Konto hinzufügen"));
        setCursor(Qt::PointingHandCursor);
        setFont(theme::interfaceFont(11, QFont::DemiBold));
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::color::border, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen is centred on its path, so the rectangle moves in by half a pixel to
        // keep the line sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Centres icon and text as one block; the 18 is the 14 pixel icon plus a gap of 4. With a
        // width of 200 and a text of 100, left is 41 and the text starts at 59.
        const int left = (width() - textWidth - 18) / 2;
        paintGlyph(painter, QRectF(left, 0, 14, height()), theme::icon::add, 14,
                   theme::color::muted);
        painter.setPen(theme::color::muted);
        painter.drawText(QRect(left + 18, 0, textWidth + 2, height()), Qt::AlignVCenter, text());
    }
};

} // namespace

// ---- Small parts -------------------------------------------------------------------

SmallButton::SmallButton(const QString &text, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(11, QFont::DemiBold));
}

// Leaves 12 pixels on either side of the text, so a text 60 pixels wide gives 84 by 28. setText()
// makes the layout ask again, which lets the button follow a change of wording.
QSize SmallButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 24, 28};
}

void SmallButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outline and text share one colour and nothing is filled, so the background of the parent
    // shows through.
    painter.setPen(QPen(m_color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- Screen ------------------------------------------------------------------------

AccountsSettingsWidget::AccountsSettingsWidget(ReviewState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pillArea(new FlowArea(this))
    , m_addLink(new AddLink(this))
    , m_form(new QWidget(this))
    , m_gitHub(new FilterChip(m_form, FilterChip::Shape::toggle))
    , m_gitLab(new FilterChip(m_form, FilterChip::Shape::toggle))
    , m_instance(inputField(instanceHint(ProviderType::gitlab), false, m_form))
    , m_instanceWarning(noteLabel(theme::color::amber, m_form))
    , m_token(inputField(tokenHint(ProviderType::github), true, m_form))
    , m_alias(inputField(QStringLiteral("Alias (optional, z.B. Firma GitLab)"), false, m_form))
    , m_connect(new SmallButton(QStringLiteral("Verbinden"), theme::color::accent, m_form))
    , m_cancel(new SmallButton(QStringLiteral("Abbrechen"), theme::color::text, m_form))
    , m_addError(errorLabel(m_form))
    , m_project(new QWidget(this))
    , m_owner(inputField(QStringLiteral("Organisation"), false, m_project))
    , m_number(inputField(QStringLiteral("Nr."), false, m_project))
    , m_apply(new SmallButton(QStringLiteral("Setzen"), theme::color::accent, m_project))
    , m_statusSection(new QWidget(m_project))
    , m_status(new QComboBox(m_statusSection))
    , m_accountError(errorLabel(this))
    , m_quota(noteLabel(theme::color::amber, this))
    , m_boardNote(noteLabel(theme::color::muted, this))
    , m_notify(new QCheckBox(this))
{
    // The child widgets already exist here. Members are initialised in the order the header
    // declares them, so m_form, m_project and m_statusSection must stay declared before the
    // widgets that take them as parent.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    column->addWidget(captionLabel(QStringLiteral("ACCOUNTS"), this, 11, 1.5));
    column->addSpacing(6);
    column->addWidget(m_pillArea);
    column->addSpacing(8);
    column->addWidget(m_addLink);
    column->addWidget(m_form);
    column->addWidget(m_project);
    column->addWidget(m_boardNote);
    column->addSpacing(4);
    column->addWidget(m_quota);
    column->addWidget(m_accountError);
    column->addSpacing(4);
    column->addWidget(m_notify);
    m_notify->setFont(theme::interfaceFont(11));
    // The text and the check state come from objects that only attach() supplies.
    m_notify->hide();

    // These hints are examples, not names.
    m_instance->setAccessibleName(QStringLiteral("Instanz-URL"));
    m_token->setAccessibleName(QStringLiteral("Access Token"));
    m_number->setAccessibleName(QStringLiteral("Projekt-Nr."));
    m_status->setAccessibleName(QStringLiteral("Board-Status-Filter"));

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(6);
    m_gitHub->setText(QStringLiteral("GitHub"));
    m_gitLab->setText(QStringLiteral("GitLab"));
    toggles->addWidget(m_gitHub);
    toggles->addWidget(m_gitLab);
    toggles->addStretch(1);
    form->addLayout(toggles);
    form->addWidget(m_instance);
    form->addWidget(m_instanceWarning);
    form->addWidget(m_token);
    form->addWidget(m_alias);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_connect);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    form->addLayout(buttons);
    form->addWidget(m_addError);

    // The gap above belongs to the section itself, so it disappears together with m_project; a
    // spacing in the outer column would remain.
    auto *project = new QVBoxLayout(m_project);
    project->setContentsMargins(0, 8, 0, 0);
    project->setSpacing(6);
    project->addWidget(
        captionLabel(QStringLiteral("PROJECT BOARD (optional)"), m_project, 11, 1.5));
    auto *projectRow = new QHBoxLayout;
    projectRow->setSpacing(6);
    projectRow->addWidget(m_owner, 2);
    projectRow->addWidget(m_number, 1);
    projectRow->addWidget(m_apply);
    project->addLayout(projectRow);
    // Caption and list sit in one widget, so a single setVisible() removes both when the board
    // offers no status options.
    auto *statusColumn = new QVBoxLayout(m_statusSection);
    statusColumn->setContentsMargins(0, 8, 0, 0);
    statusColumn->setSpacing(6);
    statusColumn->addWidget(
        captionLabel(QStringLiteral("BOARD STATUS FILTER (optional)"), m_statusSection, 11, 1.5));
    m_status->setFont(theme::interfaceFont(12));
    m_status->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; padding: 4px 8px; }")
            .arg(theme::color::pageBackground.name(), theme::color::border.name()));
    statusColumn->addWidget(m_status);
    project->addWidget(m_statusSection);

    connect(m_addLink, &QAbstractButton::clicked, this, [this] { openAddForm(true); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { openAddForm(false); });
    connect(m_gitHub, &QAbstractButton::clicked, this,
            [this] { chooseProvider(ProviderType::github); });
    connect(m_gitLab, &QAbstractButton::clicked, this,
            [this] { chooseProvider(ProviderType::gitlab); });
    // textChanged also fires when code clears the field, so the warning is worked out again when
    // the form is emptied.
    connect(m_instance, &QLineEdit::textChanged, this,
            &AccountsSettingsWidget::showInstanceWarning);
    connect(m_connect, &QAbstractButton::clicked, this, &AccountsSettingsWidget::addAccount);
    connect(m_token, &QLineEdit::returnPressed, this, &AccountsSettingsWidget::addAccount);
    connect(m_alias, &QLineEdit::returnPressed, this, &AccountsSettingsWidget::addAccount);
    connect(m_apply, &QAbstractButton::clicked, this, &AccountsSettingsWidget::applyProject);
    connect(m_owner, &QLineEdit::returnPressed, this, &AccountsSettingsWidget::applyProject);
    connect(m_number, &QLineEdit::returnPressed, this, &AccountsSettingsWidget::applyProject);
    // activated is sent only for a choice by the user, so refilling the list does not write a
    // filter back. The first item carries an invalid QVariant, which becomes nullopt and removes
    // the filter.
    connect(m_status, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QVariant value = m_status->itemData(index);
        startDetached(m_state.setBoardStatusFilter(value.isValid() ? std::optional(value.toString())
                                                                   : std::nullopt),
                      this);
    });
    connect(&m_state, &ReviewState::accountsChanged, this, &AccountsSettingsWidget::refresh);
    // The fields were created with a GitLab address hint and a GitHub token hint; this call brings
    // both hints and the toggles in line with one provider.
    chooseProvider(ProviderType::github);
    refresh();
}

// Changes the hints and toggles but keeps typed text. The choice takes effect when addAccount()
// reads m_provider.
void AccountsSettingsWidget::chooseProvider(ProviderType provider)
{
    m_provider = provider;
    m_gitHub->setSelected(provider == ProviderType::github);
    m_gitLab->setSelected(provider == ProviderType::gitlab);
    // GitLab's self-hosted instances and GitHub Enterprise Servers; empty: the public one.
    m_instance->setPlaceholderText(instanceHint(provider));
    m_token->setPlaceholderText(tokenHint(provider));
    showInstanceWarning();
}

// Only informs: addAccount() goes ahead with the address whether or not a warning is shown.
void AccountsSettingsWidget::showInstanceWarning()
{
    const std::optional<QString> warning = plainHttpWarning(m_instance->text());
    m_instanceWarning->setText(warning.value_or(QString()));
    m_instanceWarning->setVisible(warning.has_value());
}

// Closing empties the fields, because hidden ones would keep the token and show the old input at
// the next opening. Opening only removes the last error. Without accounts the form stays visible
// in both cases, since refresh() then ignores m_formOpen.
void AccountsSettingsWidget::openAddForm(bool open)
{
    m_formOpen = open;
    m_addError->clear();
    m_addError->hide();
    if (!open) {
        m_token->clear();
        m_instance->clear();
        m_alias->clear();
    }
    refresh();
}

// Describes each pill as id, label and active flag, such as "a|@mia|1", and rebuilds the row only
// when that list differs. Switching from a to b changes the flags of two entries; a user name that
// arrives later changes a label. Anything else a pill is to show must become part of this
// description, or a change of it goes unnoticed.
void AccountsSettingsWidget::rebuildPills()
{
    const QList<AccountConfig> accounts = m_state.accounts();
    const auto usernames = m_state.accountUsernames();
    const std::optional<QString> activeId = m_state.activeAccountId();
    QStringList shown;
    for (const AccountConfig &account : accounts)
        shown << account.id() + QLatin1Char('|') + accountDisplayLabel(account, usernames) +
                     (activeId == account.id() ? QStringLiteral("|1") : QStringLiteral("|0"));
    if (shown == m_shownPills)
        return;
    m_shownPills = shown;
    qDeleteAll(m_pills);
    m_pills.clear();
    for (const AccountConfig &account : accounts) {
        auto *pill = new AccountPill(accountDisplayLabel(account, usernames), account.provider(),
                                     activeId == account.id(), m_pillArea);
        const QString id = account.id();
        connect(pill, &AccountPill::tapped, this, [this, id] { m_state.switchAccount(id); });
        connect(pill, &AccountPill::removeTapped, this,
                [this, id] { startDetached(m_state.removeAccount(id), this); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        pill->show();
        m_pills.append(pill);
    }
    m_pillArea->updateGeometry();
    // New pills do not change the size of the area, so Qt would send no resize event. This one has
    // equal old and new sizes and makes the area's resize handling run with the new children.
    // sendEvent() delivers it before returning, which is why it may live on the stack.
    QResizeEvent event(m_pillArea->size(), m_pillArea->size());
    QCoreApplication::sendEvent(m_pillArea, &event);
}

// Derives the whole screen from the current state. Without accounts the form is shown and has no
// cancel button, as there is nothing to go back to. With accounts either the add link or the form
// is visible, depending on m_formOpen.
void AccountsSettingsWidget::refresh()
{
    const bool hasAccounts = m_state.isConfigured();
    rebuildPills();
    m_pillArea->setVisible(hasAccounts);
    m_addLink->setVisible(hasAccounts && !m_formOpen);
    m_form->setVisible(m_formOpen || !hasAccounts);
    m_cancel->setVisible(hasAccounts && m_formOpen);
    m_connect->setText(m_connecting ? QStringLiteral("...") : QStringLiteral("Verbinden"));

    const std::optional<AccountConfig> active = m_state.activeAccount();
    // The board section and the note that replaces it exclude each other, and both need an active
    // GitHub account; with a GitLab account neither appears.
    const bool gitHubActive = hasAccounts && active && active->provider() == ProviderType::github;
    const bool noBoards = m_state.inbox().lacksProjectBoards();
    m_project->setVisible(gitHubActive && !noBoards);
    m_boardNote->setVisible(gitHubActive && noBoards);
    m_apply->setText(m_state.projectNumber() ? QStringLiteral("Update") : QStringLiteral("Setzen"));
    fillBoardFields();
    fillStatusOptions();

    const std::optional<RateQuota> quota = m_state.inbox().lowQuota();
    // m_locale is null until attach(), which ends with another refresh() so that these texts are
    // replaced by those of the interface language.
    const AppStrings &strings = m_locale ? m_locale->strings() : AppStrings::forCode({});
    m_boardNote->setText(strings.boardUnsupported());
    m_quota->setText(quota ? strings.quotaLow(quota->remaining, quota->limit, quota->resetsAt)
                           : QString());
    m_quota->setVisible(quota.has_value());

    // The inbox error and the credential store notice are independent and can occur together; each
    // then starts its own line.
    QStringList errors;
    if (const auto error = m_state.inbox().error())
        errors << *error;
    if (const auto notice = m_state.credentialStoreNotice())
        errors << *notice;
    m_accountError->setText(errors.join(QLatin1Char('\n')));
    m_accountError->setVisible(!errors.isEmpty());
}

// Call this once, as every call adds its connections anew. Both objects are kept as plain pointers
// and not owned, so they must outlive the widget: refresh() reads the locale whenever the accounts
// change.
void AccountsSettingsWidget::attach(ReviewNotifier &notifier, LocaleState &locale)
{
    m_notifier = &notifier;
    m_locale = &locale;
    connect(m_notify, &QCheckBox::toggled, this,
            [this](bool on) { startDetached(m_notifier->setEnabled(on), this); });
    connect(m_notifier, &ReviewNotifier::changed, this,
            &AccountsSettingsWidget::showNotificationSwitch);
    connect(m_locale, &LocaleState::changed, this, [this] {
        showNotificationSwitch();
        refresh();
    });
    showNotificationSwitch();
    refresh();
}

void AccountsSettingsWidget::showNotificationSwitch()
{
    // setChecked() would otherwise emit toggled, and the handler from attach() would send the
    // state just read back to the notifier as if the user had chosen it. Needs m_locale and
    // m_notifier, so it must not run before attach().
    const QSignalBlocker blocker(m_notify);
    m_notify->setText(m_locale->strings().notifyNewRequests());
    m_notify->setChecked(m_notifier->isEnabled());
    m_notify->show();
}

void AccountsSettingsWidget::fillBoardFields()
{
    // Filled when the accounts arrive (the screen may be built before they are read) and
    // whenever another account becomes active; typed text of the same account stays.
    const std::optional<AccountConfig> active = m_state.activeAccount();
    const std::optional<QString> id = active ? std::optional(active->id()) : std::nullopt;
    // Both sides are nullopt at first, so nothing is filled until an account is active. Going from
    // account a to b makes them differ and overwrites the fields. applyProject() relies on the id
    // remembered here.
    if (id == m_boardFieldsAccount)
        return;
    m_boardFieldsAccount = id;
    m_number->setText(m_state.projectNumber() ? QString::number(*m_state.projectNumber())
                                              : QString());
    m_owner->setText(m_state.projectOwner().value_or(QString()));
}

void AccountsSettingsWidget::fillStatusOptions()
{
    const QStringList options = m_state.inbox().boardStatusOptions();
    m_statusSection->setVisible(!options.isEmpty());
    QStringList shown;
    // Starts at 1 because item 0 is the entry for no filter and not one of the board's options.
    for (int i = 1; i < m_status->count(); ++i)
        shown << m_status->itemText(i);
    const std::optional<QString> filter = m_state.boardStatusFilter();
    // A stored filter that is no longer an option shows the first item until one is chosen.
    const int wanted = filter ? int(options.indexOf(*filter)) + 1 : 0;
    // A list never filled has currentIndex -1, so it passes this check even without options and
    // gets its first item. Later calls with equal content stop here and do not disturb an open
    // list.
    if (shown == options && m_status->currentIndex() == wanted)
        return;
    const QSignalBlocker blocker(m_status);
    m_status->clear();
    m_status->addItem(QStringLiteral("— Kein Filter —"), QVariant());
    m_status->setItemData(0, theme::color::muted, Qt::ForegroundRole);
    for (const QString &option : options)
        m_status->addItem(option, option);
    m_status->setCurrentIndex(qMax(0, wanted));
}

// Reached from the button and from Enter in the token or alias field. A blank token or a
// connection attempt still running makes it do nothing.
void AccountsSettingsWidget::addAccount()
{
    const QString token = m_token->text().trimmed();
    if (token.isEmpty() || m_connecting)
        return;
    // Must be set before the task starts: a QCoro task runs at once up to its first suspension and
    // could finish within the call, resetting the flag. Setting it afterwards would leave the form
    // blocked.
    m_connecting = true;
    m_addError->clear();
    m_addError->hide();
    startDetached(
        runAddAccount(m_provider, token, trimmedOrNone(m_alias), trimmedOrNone(m_instance)), this);
    refresh();
}

// The parameters are taken by value because they live in the coroutine frame. References could
// dangle once addAccount() has returned and the request is still waiting.
QCoro::Task<void> AccountsSettingsWidget::runAddAccount(ProviderType provider, QString token,
                                                        std::optional<QString> alias,
                                                        std::optional<QString> address)
{
    // The widget may be destroyed while the request is pending. The pointer then becomes null, and
    // the check after the wait must come before any member is touched.
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await m_state.addAccount(provider, token, alias, address);
    } catch (const ServiceError &error) {
        failure = error.text();
    } catch (const std::exception &error) {
        failure = QStringLiteral("Exception: ") + QString::fromStdString(error.what());
    }
    if (!self)
        co_return;
    m_connecting = false;
    // A failure leaves the form open with its input, so the user can correct it and try again.
    // Success closes the form and removes the token from its field.
    if (failure) {
        m_addError->setText(*failure);
        m_addError->show();
    } else {
        m_formOpen = false;
        m_token->clear();
        m_instance->clear();
        m_alias->clear();
    }
    refresh();
}

void AccountsSettingsWidget::applyProject()
{
    // Fields never filled from the active account would store an empty board over it.
    const std::optional<AccountConfig> active = m_state.activeAccount();
    if (!active || m_boardFieldsAccount != active->id())
        return;
    bool ok = false;
    // A number that cannot be parsed counts as none: "12" gives 12, while "abc" and an empty field
    // both give nullopt.
    const qint64 parsed = m_number->text().trimmed().toLongLong(&ok);
    const std::optional<qint64> number = ok ? std::optional(parsed) : std::nullopt;
    startDetached(m_state.setProjectConfig(number, trimmedOrNone(m_owner)), this);
}

// isHidden() tells whether this widget itself was hidden, whereas isVisible() would also be false
// as long as the settings window is not on screen. The queries below use it for the same reason.
bool AccountsSettingsWidget::isAddFormShown() const
{
    return !m_form->isHidden();
}

bool AccountsSettingsWidget::isCancelShown() const
{
    return !m_cancel->isHidden();
}

bool AccountsSettingsWidget::isProjectSectionShown() const
{
    return !m_project->isHidden();
}

// Hiding m_project does not mark its children as hidden, so both levels have to be asked.
bool AccountsSettingsWidget::isStatusFilterShown() const
{
    return !m_project->isHidden() && !m_statusSection->isHidden();
}

QString AccountsSettingsWidget::addErrorText() const
{
    return m_addError->isHidden() ? QString() : m_addError->text();
}

// May hold two lines, as refresh() joins its messages with a line break.
QString AccountsSettingsWidget::accountErrorText() const
{
    return m_accountError->isHidden() ? QString() : m_accountError->text();
}

// refresh() sets the note's text even while the note is hidden, so only the check for hidden makes
// this empty.
QString AccountsSettingsWidget::boardNoteText() const
{
    return m_boardNote->isHidden() ? QString() : m_boardNote->text();
}

QString AccountsSettingsWidget::quotaText() const
{
    return m_quota->isHidden() ? QString() : m_quota->text();
}

QString AccountsSettingsWidget::instanceWarningText() const
{
    return m_instanceWarning->isHidden() ? QString() : m_instanceWarning->text();
}

} // namespace quillbay
