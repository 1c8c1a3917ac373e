#pragma once

#include "ui/training/training_widgets.h"

#include <QList>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace quillbay {

class BuildLog;
class FilterChip;
class FlowArea;
class OllamaState;
class Spinner;
class TakeOverQuestion;
class TrainingState;

// Base model, model name, the server's models to take over, the build button and the
// build log. flushBuffers saves the form's unsaved texts before a build starts.
class BuildSection : public TrainingSection
{
    Q_OBJECT
public:
    BuildSection(TrainingState &training, OllamaState &ollama, std::function<void()> flushBuffers,
                 QWidget *parent = nullptr);

    QLineEdit *modelNameField() const { return m_nameField; }
    // The name as typed, to be saved with the other buffers.
    QString modelNameBuffer() const;
    // Shows the stored name unless the field is being edited (or force is set).
    void syncModelName(bool force);
    QPushButton *buildButton() const { return m_buildButton; }
    QComboBox *baseModelBox() const { return m_baseModels; }
    QLabel *disconnectedBox() const { return m_disconnected; }
    QList<FilterChip *> modelChips() const { return m_chips; }
    BuildLog *buildLog() const { return m_log; }
    TakeOverQuestion *takeOverQuestion() const { return m_question; }

private:
    void refresh();
    void refreshBaseModels();
    void refreshChips();
    void refreshButton();
    bool modelExists() const;
    void takeOver(const QString &name);

    TrainingState &m_training;
    OllamaState &m_ollama;
    std::function<void()> m_flushBuffers;
    QStackedWidget *m_baseModelStack;
    QComboBox *m_baseModels;
    QLabel *m_disconnected;
    QLineEdit *m_nameField;
    QWidget *m_takeOverArea;
    QWidget *m_takeOverLoading;
    FlowArea *m_chipArea;
    TakeOverQuestion *m_question;
    QList<FilterChip *> m_chips;
    QStringList m_chipNames;
    QPushButton *m_buildButton;
    Spinner *m_buildSpinner;
    BuildLog *m_log;
    bool m_lastSucceeded = false;
};

} // namespace quillbay
