#pragma once

#include <QWidget>

class QStackedLayout;

namespace quillbay {

class OllamaState;
class TrainingForm;
class TrainingHeader;
class TrainingState;

// The AI-training page: a spinner until the profile has loaded, then the header and the
// scrolling form. In full mode the form takes a 480 px column and the Modelfile preview
// the rest.
class TrainingPage : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { normal, full };

    TrainingPage(TrainingState &training, OllamaState &ollama, Mode mode,
                 QWidget *parent = nullptr);

    bool isShowingSpinner() const;
    TrainingHeader *header() const { return m_header; }
    TrainingForm *form() const { return m_form; }

private:
    void showContentWhenLoaded();

    TrainingState &m_training;
    OllamaState &m_ollama;
    Mode m_mode;
    QStackedLayout *m_stack;
    QWidget *m_spinner;
    TrainingHeader *m_header = nullptr;
    TrainingForm *m_form = nullptr;
};

// Normal mode's AI-training tab.
class TrainingTab : public TrainingPage
{
    Q_OBJECT
public:
    TrainingTab(TrainingState &training, OllamaState &ollama, QWidget *parent = nullptr)
        : TrainingPage(training, ollama, Mode::normal, parent)
    {}
};

// Full mode's "KI-Training" page.
class FullTrainingLayout : public TrainingPage
{
    Q_OBJECT
public:
    FullTrainingLayout(TrainingState &training, OllamaState &ollama, QWidget *parent = nullptr)
        : TrainingPage(training, ollama, Mode::full, parent)
    {}
};

} // namespace quillbay
