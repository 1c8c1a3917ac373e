#pragma once

#include "models/review_event.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quillbay {

class LocaleState;
class ReviewState;
class Spinner;

// What the composer needs from the team-model training: whether a custom model exists
// (the Learn button works only then) and the Learn panel it opens below itself.
struct LearnHook
{
    std::function<bool()> modelReady;
    // Makes the panel; its close action is given as the second argument.
    std::function<QWidget *(QWidget *parent, std::function<void()> close)> createPanel;
};

// The review composer under the diff: the review comment, and buttons that send it as a
// plain comment, a "Partial Review" (changes requested) or a "Full Review" (approval).
// Each request keeps its own draft, so a text written for one request is never sent with
// another.
class ReviewComposerWidget : public QWidget
{
    Q_OBJECT
public:
    ReviewComposerWidget(ReviewState &state, LocaleState &locale, QWidget *parent = nullptr);

    void setLearnHook(LearnHook hook);
    // Shows whether Learn works now (call when the custom model appears or goes).
    void refreshLearnButton();
    // Sends the comment with the event, after the checks of each button.
    void submit(ReviewEvent event);
    void toggleLearn();

    QPlainTextEdit *editor() const { return m_edit; }
    QPushButton *button(ReviewEvent event) const;
    QPushButton *learnButton() const { return m_learn; }
    QString noticeText() const;
    QString errorText() const;
    // The account the buttons post under, as shown beside them.
    QString postingAsText() const;
    bool isLearnOpen() const { return m_learnPanel != nullptr; }
    // The draft kept for a request key (see draftKey).
    QString draftFor(const QString &key) const { return m_drafts.value(key); }
    QString currentKey() const { return m_key; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> send(QString key, QString text, ReviewEvent event);
    bool learnReady() const;
    void followSelection();
    void refreshSubmitting();
    void refreshPostingAs();
    void retranslate();
    void showNotice(const QString &text, int milliseconds);

    ReviewState &m_state;
    LocaleState &m_locale;
    LearnHook m_learnHook;
    QHash<QString, QString> m_drafts;
    QString m_key;
    QLabel *m_error;
    QLabel *m_notice;
    QTimer m_noticeTimer;
    QPlainTextEdit *m_edit;
    QPushButton *m_learn;
    QLabel *m_postingAs;
    Spinner *m_spinner;
    QPushButton *m_comment;
    QPushButton *m_partial;
    QPushButton *m_full;
    QVBoxLayout *m_column;
    QWidget *m_learnPanel = nullptr;
};

} // namespace quillbay
