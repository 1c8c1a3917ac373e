#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillbay {

class GlyphButton;
class LocaleState;
class ReviewState;
class TrainingState;

// The review composer's "AI-Learn" button: violet while a team model is named, grey
// otherwise, with the number of stored lessons. The composer decides what a click does
// (open the panel, or explain that a model is needed first).
class LearnButton : public QAbstractButton
{
    Q_OBJECT
public:
    LearnButton(TrainingState &training, LocaleState &locale, QWidget *parent = nullptr);

    // Learning needs a team model name.
    bool isAvailable() const;
    void setPanelOpen(bool open);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    TrainingState &m_training;
    LocaleState &m_locale;
    bool m_panelOpen = false;
};

// Below the composer: the reviewer explains a decision on the selected request, and
// "Learn" stores it as a lesson of the team profile.
class LearnPanel : public QWidget
{
    Q_OBJECT
public:
    LearnPanel(TrainingState &training, ReviewState &reviews, LocaleState &locale,
               QWidget *parent = nullptr);

    QPlainTextEdit *textField() const { return m_text; }
    QPushButton *learnButton() const { return m_learn; }
    GlyphButton *closeButton() const { return m_close; }
    QString statusText() const;
    bool justSaved() const { return m_justSaved; }

    // Stores the trimmed text as a lesson about the selected request; a blank text or no
    // selection stores nothing.
    void saveLesson();

Q_SIGNALS:
    void closeRequested();

private:
    void refreshStatus();

    TrainingState &m_training;
    ReviewState &m_reviews;
    GlyphButton *m_close;
    QPlainTextEdit *m_text;
    QLabel *m_statusIcon;
    QLabel *m_status;
    QPushButton *m_learn;
    QTimer m_savedTimer;
    bool m_justSaved = false;
};

} // namespace quillbay
