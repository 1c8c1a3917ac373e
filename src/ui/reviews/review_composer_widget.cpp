/*
 * Edits the text of a review, keeps one draft per request key and sends the text with one of three
 * review events. ReviewState drives the widget: a new selection swaps the draft in the editor, and
 * a submission in progress swaps the buttons for a spinner. Clicks and the send shortcut both end
 * in submit(), which checks the text and starts the coroutine send(). Drafts are written from the
 * editor's textChanged signal, so code that loads or clears the editor blocks that signal first.
 */
#include "ui/reviews/review_composer_widget.h"

#include "l10n/accessible_texts.h"
#include "services/start_detached.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/comment_field.h"
#include "ui/widgets/flow_area.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

namespace quillbay {

namespace {

QPushButton *makeButton(char16_t icon, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setIcon(glyphIcon(icon, 14, color));
    button->setFont(theme::interfaceFont(12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Starts hidden, so the column gives the message no space until it is shown.
QLabel *makeMessage(const QColor &color, QWidget *parent)
{
    QLabel *label = plainLabel(parent, theme::interfaceFont(11), color);
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace

ReviewComposerWidget::ReviewComposerWidget(ReviewState &state, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_error(makeMessage(theme::color::error, this))
    , m_notice(makeMessage(theme::color::amber, this))
    , m_edit(makeCommentField(this, this))
    , m_learn(makeButton(theme::icon::school, theme::color::violet, this))
    , m_postingAs(plainLabel(this, theme::interfaceFont(11), theme::color::muted))
    , m_spinner(new Spinner(18, this))
    , m_comment(makeButton(theme::icon::comment, theme::color::muted, this))
    , m_partial(makeButton(theme::icon::flag, theme::color::amber, this))
    , m_full(makeButton(theme::icon::check, theme::color::accent, this))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(12, 8, 12, 10);
    m_column->setSpacing(6);
    m_column->addWidget(m_error);
    m_column->addWidget(m_edit);
    m_column->addWidget(m_notice);

    // The three buttons wrap in a narrow column rather than widen the window's content.
    auto *actions = new FlowArea(this, Qt::AlignRight);
    // The widgets were created as children of the composer; the new parent takes over their
    // ownership. Changing the parent also hides a widget, and the refresh calls at the end of the
    // constructor set the visibility that depends on state.
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_postingAs, m_spinner, m_comment, m_partial, m_full})
        widget->setParent(actions);
    auto *row = new QHBoxLayout;
    row->addWidget(m_learn, 0, Qt::AlignTop);
    row->addWidget(actions, 1);
    m_column->addLayout(row);

    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
    connect(m_comment, &QPushButton::clicked, this, [this] { submit(ReviewEvent::comment); });
    connect(m_partial, &QPushButton::clicked, this,
            [this] { submit(ReviewEvent::requestChanges); });
    connect(m_full, &QPushButton::clicked, this, [this] { submit(ReviewEvent::approve); });
    connect(m_learn, &QPushButton::clicked, this, &ReviewComposerWidget::toggleLearn);
    // Every edit goes straight into the draft of the current key, untrimmed. An emptied field
    // removes its entry, so the hash holds no empty drafts. With no request selected there is no
    // key to store under.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_key.isEmpty())
            return;
        const QString text = m_edit->toPlainText();
        if (text.isEmpty())
            m_drafts.remove(m_key);
        else
            m_drafts.insert(m_key, text);
    });
    connect(&m_state, &ReviewState::selectionChanged, this, &ReviewComposerWidget::followSelection);
    connect(&m_state, &ReviewState::submittingChanged, this,
            &ReviewComposerWidget::refreshSubmitting);
    // An account renamed or removed while its request is selected.
    connect(&m_state, &ReviewState::accountsChanged, this, &ReviewComposerWidget::refreshPostingAs);
    connect(&m_locale, &LocaleState::changed, this, &ReviewComposerWidget::retranslate);
    // The connections report only later changes, so each part is brought up to date once by hand.
    retranslate();
    followSelection();
    refreshSubmitting();
}

void ReviewComposerWidget::setLearnHook(LearnHook hook)
{
    m_learnHook = std::move(hook);
    refreshLearnButton();
}

// Both functions are tested before modelReady is called, because calling an empty std::function
// throws. A composer without a hook is therefore simply not ready.
bool ReviewComposerWidget::learnReady() const
{
    return m_learnHook.modelReady && m_learnHook.createPanel && m_learnHook.modelReady();
}

void ReviewComposerWidget::refreshLearnButton()
{
    // Looks disabled without a model but still takes the click that explains why.
    const QColor color = learnReady() ? theme::color::violet : theme::color::muted;
    m_learn->setIcon(glyphIcon(theme::icon::school, 14, color));
    setTextColor(m_learn, color);
}

QPushButton *ReviewComposerWidget::button(ReviewEvent event) const
{
    switch (event) {
    case ReviewEvent::approve:
        return m_full;
    case ReviewEvent::requestChanges:
        return m_partial;
    case ReviewEvent::comment:
        break;
    }
    return m_comment;
}

QString ReviewComposerWidget::noticeText() const
{
    // isHidden() looks at the label's own flag, not at its parents, so the answer also holds while
    // the window is not on screen. A notice that timed out keeps its text in the label but reads
    // as empty here.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QString ReviewComposerWidget::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString ReviewComposerWidget::postingAsText() const
{
    return m_postingAs->text();
}

// Without an account for the selection the text is empty and the label disappears.
void ReviewComposerWidget::refreshPostingAs()
{
    const std::optional<AccountConfig> account = m_state.selectionAccount();
    const QString text = account ? m_locale.strings().postingAs(account->alias()) : QString();
    if (text != m_postingAs->text())
        m_postingAs->setText(text);
    m_postingAs->setVisible(!text.isEmpty());
}

void ReviewComposerWidget::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    m_edit->setPlaceholderText(strings.reviewCommentHint);
    m_edit->setAccessibleName(AccessibleTexts::forCode(m_locale.code()).reviewComment);
    m_edit->setAccessibleDescription(strings.reviewCommentHint);
    m_learn->setText(strings.learn);
    m_comment->setText(strings.commentNoun);
    m_partial->setText(strings.partialReview);
    // Converted to rich text because Qt wraps only rich tooltips; the conversion also escapes
    // characters that would read as markup.
    m_partial->setToolTip(Qt::convertFromPlainText(strings.abortOnCriticalHint));
    m_full->setText(strings.fullReview);
    m_full->setToolTip(Qt::convertFromPlainText(strings.fullyReviewedApproved));
    refreshPostingAs();
}

// Hides the composer when nothing is selected. The early return for an unchanged key matters:
// loading the text again would move the cursor and drop the undo history while the user types.
void ReviewComposerWidget::followSelection()
{
    const QString key = m_state.selectionKey();
    setVisible(!key.isEmpty());
    if (key == m_key)
        return;
    // The key changes before the text, and the old draft needs no saving here since each edit has
    // already stored it.
    m_key = key;
    // The text of the newly selected request, or its empty field.
    const QSignalBlocker blocker(m_edit);
    m_edit->setPlainText(m_drafts.value(key));
    m_notice->hide();
    refreshLearnButton();
    refreshPostingAs();
}

// Buttons and spinner replace each other, so a second click during a submission has no target;
// submit() tests the same state for the keyboard path.
void ReviewComposerWidget::refreshSubmitting()
{
    const bool submitting = m_state.isSubmitting();
    m_spinner->setVisible(submitting);
    for (QPushButton *button : {m_comment, m_partial, m_full})
        button->setVisible(!submitting);
    const std::optional<QString> &error = m_state.submitError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void ReviewComposerWidget::showNotice(const QString &text, int milliseconds)
{
    m_notice->setText(text);
    m_notice->show();
    // Starting a running timer restarts it, so a notice that replaces another gets its full time.
    m_noticeTimer.start(milliseconds);
}

void ReviewComposerWidget::submit(ReviewEvent event)
{
    if (m_key.isEmpty() || m_state.isSubmitting())
        return;
    // Only the sent text is trimmed. A field holding just spaces counts as empty: it stops a
    // comment or a change request but still lets an approval through without text.
    const QString text = m_edit->toPlainText().trimmed();
    // Hosts refuse an empty comment review, and changes requested need a reason.
    if (text.isEmpty() && event == ReviewEvent::requestChanges) {
        showNotice(m_locale.strings().partialReviewNeedsComment, 2000);
        return;
    }
    if (text.isEmpty() && event == ReviewEvent::comment) {
        showNotice(m_locale.strings().commentReviewNeedsText(), 2000);
        return;
    }
    m_notice->hide();
    startDetached(send(m_key, text, event), this);
}

// Key and text are taken by value because the coroutine keeps its own copies across the wait; the
// selection and the editor may change meanwhile.
QCoro::Task<void> ReviewComposerWidget::send(QString key, QString text, ReviewEvent event)
{
    QPointer self(this);
    co_await m_state.submitReview(text, event);
    // The widget may be gone after the wait, so self is tested before any member is touched. On an
    // error the draft and the editor stay as they are, ready for another try.
    if (!self || m_state.submitErrorOf(key))
        co_return;
    m_drafts.remove(key);
    // If the user moved to another request during the wait, the editor shows that request's draft
    // and must not be cleared.
    if (key == m_key) {
        const QSignalBlocker blocker(m_edit);
        m_edit->clear();
    }
}

// Closes an open panel, otherwise opens one if a model is ready.
void ReviewComposerWidget::toggleLearn()
{
    if (m_learnPanel) {
        // The close action can be called from inside the panel, so deletion waits for the event
        // loop, while the null pointer makes isLearnOpen() false at once.
        m_learnPanel->deleteLater();
        m_learnPanel = nullptr;
        return;
    }
    refreshLearnButton();
    if (!learnReady()) {
        showNotice(m_locale.strings().createModelFirst, 3000);
        return;
    }
    // The test in the close action keeps a late or repeated call from opening a new panel, since
    // toggleLearn() works both ways.
    m_learnPanel = m_learnHook.createPanel(this, [this] {
        if (m_learnPanel)
            toggleLearn();
    });
    m_column->addWidget(m_learnPanel);
}

bool ReviewComposerWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        isSendShortcut(*static_cast<QKeyEvent *>(event))) {
        submit(ReviewEvent::comment);
        // Consumes the key even when submit() refuses, so the editor does not also handle it as
        // input.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillbay
