#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace quillbay {

class TrainingState;

// The generated Modelfile as selectable monospaced text, with a warning when a text
// would end its SYSTEM block early.
class ModelfileText : public QWidget
{
    Q_OBJECT
public:
    // fill: grow with the space given (full mode) rather than show a fixed height.
    ModelfileText(TrainingState &training, bool fill, QWidget *parent = nullptr);
    QString text() const;
    bool warningShown() const;

private:
    void refresh();

    TrainingState &m_training;
    QLabel *m_warning;
    QPlainTextEdit *m_text;
};

// Full mode's right column: a title row above the Modelfile.
class ModelfilePreview : public QWidget
{
    Q_OBJECT
public:
    explicit ModelfilePreview(TrainingState &training, QWidget *parent = nullptr);
};

} // namespace quillbay
