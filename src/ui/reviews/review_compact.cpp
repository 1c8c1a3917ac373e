/*
 * Shows the review counts as a single row of chips, or a short note while no account is
 * configured. Each signal from the inbox, accounts, loading state or language leads to the same
 * refresh(), which reads all values anew, so the order in which signals arrive does not matter.
 * The text getters read back from the widgets what is currently unhidden.
 */
#include "ui/reviews/review_compact.h"

#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quillbay {

ReviewCompact::ReviewCompact(ReviewState &state, LocaleState &locale, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_noAccount(new QLabel(this))
    , m_row(new QWidget(this))
    , m_toReview(new StatChip(m_row))
    , m_approved(new StatChip(m_row))
    , m_done(new StatChip(m_row))
    , m_urgent(new StatChip(m_row))
    , m_spinner(new Spinner(12, m_row))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    // Keeps QLabel from guessing that a text with markup characters is rich text.
    m_noAccount->setTextFormat(Qt::PlainText);
    m_noAccount->setFont(theme::interfaceFont(12));
    QPalette palette = m_noAccount->palette();
    palette.setColor(QPalette::WindowText, theme::color::muted);
    m_noAccount->setPalette(palette);
    layout->addWidget(m_noAccount);
    layout->addWidget(m_row, 1);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (StatChip *chip : {m_toReview, m_approved, m_done, m_urgent})
        row->addWidget(chip);
    // Pushes the spinner to the right edge, away from the chips.
    row->addStretch(1);
    row->addWidget(m_spinner);
    connect(&m_state, &ReviewState::inboxChanged, this, &ReviewCompact::refresh);
    connect(&m_state, &ReviewState::accountsChanged, this, &ReviewCompact::refresh);
    connect(&m_state, &ReviewState::refreshStateChanged, this, &ReviewCompact::refresh);
    connect(&m_locale, &LocaleState::changed, this, &ReviewCompact::refresh);
    // The signals only tell of later changes, so the first values have to be fetched here.
    refresh();
}

void ReviewCompact::refresh()
{
    const AppStrings &strings = m_locale.strings();
    const bool configured = m_state.isConfigured();
    m_noAccount->setVisible(!configured);
    m_row->setVisible(configured);
    // Set before the early return, so the note follows a language change while no account is
    // configured. The chips keep their old values then, hidden with their row.
    m_noAccount->setText(strings.noAccountConnected);
    if (!configured)
        return;
    const qint64 toReview = m_state.inbox().needsFirstReviewCount();
    // Zero left to review gets the accent colour, one or more amber.
    m_toReview->setValue(QString::number(toReview), strings.toReview,
                         toReview == 0 ? theme::color::accent : theme::color::amber);
    m_approved->setValue(QString::number(m_state.inbox().approvedCount()), strings.approved,
                         theme::color::text);
    m_done->setValue(QString::number(m_state.inbox().completedThisSession()), strings.done,
                     theme::color::accent);
    const qint64 urgent = m_state.inbox().urgentCount();
    // The chip disappears at zero, but its value is still set so that no old number stays in it.
    m_urgent->setVisible(urgent > 0);
    m_urgent->setValue(QString::number(urgent), strings.urgent, theme::color::error);
    m_spinner->setVisible(m_state.isLoading());
}

QStringList ReviewCompact::chipTexts() const
{
    QStringList texts;
    const AppStrings &strings = m_locale.strings();
    // isHidden() looks at the widget's own flag, so this also works before the window is shown.
    if (m_row->isHidden())
        return texts;
    // Gives one entry per chip, value first: a value of 3 becomes "3 " and the label. The list has
    // three entries, or four while something is urgent.
    texts << m_toReview->value() + QLatin1Char(' ') + strings.toReview
          << m_approved->value() + QLatin1Char(' ') + strings.approved
          << m_done->value() + QLatin1Char(' ') + strings.done;
    if (!m_urgent->isHidden())
        texts << m_urgent->value() + QLatin1Char(' ') + strings.urgent;
    return texts;
}

QString ReviewCompact::noAccountText() const
{
    return m_noAccount->isHidden() ? QString() : m_noAccount->text();
}

} // namespace quillbay
