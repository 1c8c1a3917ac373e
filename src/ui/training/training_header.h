#pragma once

#include <QWidget>

class QLabel;

namespace quillbay {

class GlyphButton;
class Spinner;
class TrainingState;

// "TEAM-MODELL" with the build's status mark, the model version and the base model.
class TrainingHeader : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingHeader(TrainingState &training, QWidget *parent = nullptr);

    enum class Mark { building, built, idle };
    Mark mark() const { return m_mark; }
    QString versionText() const;
    QString baseModelText() const;

private:
    void refresh();

    TrainingState &m_training;
    GlyphButton *m_icon;
    Spinner *m_spinner;
    GlyphButton *m_statusIcon;
    QLabel *m_version;
    QLabel *m_baseModel;
    Mark m_mark = Mark::idle;
};

} // namespace quillbay
