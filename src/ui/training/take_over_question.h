#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace quillbay {

class TrainingState;

// Asks before a model's profile replaces lessons or filled fields of the current one, and
// says how many; shown only while the training state waits for the answer.
class TakeOverQuestion : public QFrame
{
    Q_OBJECT
public:
    explicit TakeOverQuestion(TrainingState &training, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *declineButton() const { return m_decline; }
    void refresh();

    // "Die Übernahme von „name“ verwirft … und ersetzt … des aktuellen Profils."
    static QString describe(const QString &modelName, int droppedLessons, int replacedFields);

Q_SIGNALS:
    // The user kept the current profile.
    void declined();

private:
    TrainingState &m_training;
    QLabel *m_text;
    QPushButton *m_confirm;
    QPushButton *m_decline;
};

} // namespace quillbay
