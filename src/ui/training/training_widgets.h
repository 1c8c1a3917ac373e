#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>

class QLabel;
class QVBoxLayout;

namespace quillbay {

// A caption in small grey capitals above a bordered white box.
class TrainingSection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingSection(const QString &caption, QWidget *parent = nullptr);
    void setCaption(const QString &caption);
    QString caption() const;
    // The box's layout, for the section's content.
    QVBoxLayout *body() const { return m_body; }

private:
    QLabel *m_caption;
    QVBoxLayout *m_body;
};

// A multi-line field that reports the end of an edit when it loses the focus (a
// QPlainTextEdit has no editingFinished of its own).
class ProfileTextArea : public QPlainTextEdit
{
    Q_OBJECT
public:
    ProfileTextArea(int minLines, const QString &hint, QWidget *parent = nullptr);

Q_SIGNALS:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// A one-line field with the form's look.
QLineEdit *makeProfileField(const QString &hint, QWidget *parent);
// A small label above a field.
QLabel *makeFieldLabel(const QString &text, QWidget *parent);
// A small muted line of text.
QLabel *makeNote(const QString &text, QWidget *parent);

} // namespace quillbay
