#pragma once

#include <QWidget>

class QLabel;

namespace quillbay {

class LocaleState;
class ReviewState;
class Spinner;
class StatChip;

// The review summary of the compact window mode: to review, approved, done, urgent.
class ReviewCompact : public QWidget
{
    Q_OBJECT
public:
    ReviewCompact(ReviewState &state, LocaleState &locale, QWidget *parent = nullptr);

    // The chips' texts as shown, e.g. "3 to review"; the hint when no account exists.
    QStringList chipTexts() const;
    QString noAccountText() const;

private:
    void refresh();

    ReviewState &m_state;
    LocaleState &m_locale;
    QLabel *m_noAccount;
    QWidget *m_row;
    StatChip *m_toReview;
    StatChip *m_approved;
    StatChip *m_done;
    StatChip *m_urgent;
    Spinner *m_spinner;
};

} // namespace quillbay
