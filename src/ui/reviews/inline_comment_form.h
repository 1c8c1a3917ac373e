#pragma once

#include "models/pr_diff_models.h"

#include <QFrame>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillbay {

class LocaleState;
class ReviewState;
class Spinner;

// The form under one diff line that posts a single inline comment at once. It stays open
// with its text and the error when posting fails.
class InlineCommentForm : public QFrame
{
    Q_OBJECT
public:
    InlineCommentForm(ReviewState &state, LocaleState &locale, PrFile file, PrDiffLine line,
                      std::function<void()> onClose, QWidget *parent = nullptr);

    // Posts the text unless it is empty or a post is running.
    void post();
    void closeForm();
    bool isSending() const { return m_sending; }
    QString errorText() const;
    QPlainTextEdit *editor() const { return m_edit; }
    QPushButton *postButton() const { return m_post; }
    QString titleText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> send(LineComment comment);
    void retranslate();
    void showSending();

    ReviewState &m_state;
    LocaleState &m_locale;
    PrFile m_file;
    PrDiffLine m_line;
    std::function<void()> m_onClose;
    bool m_sending = false;
    QLabel *m_title;
    QLabel *m_error;
    QPlainTextEdit *m_edit;
    QPushButton *m_cancel;
    QPushButton *m_post;
    QAbstractButton *m_close;
    Spinner *m_spinner;
};

} // namespace quillbay
