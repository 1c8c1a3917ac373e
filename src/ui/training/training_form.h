#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace quillbay {

class BuildSection;
class CommitmentsSection;
class FilterChip;
class OllamaState;
class ProfileTextArea;
class TrainingState;

// The team profile's editing form with the build section. Texts are edited in buffers
// and saved when an edit ends; the buffers are refilled only when a taken-over profile
// replaced the whole profile.
class TrainingForm : public QWidget
{
    Q_OBJECT
public:
    enum class Preview { inline_, none };

    TrainingForm(TrainingState &training, OllamaState &ollama, Preview preview,
                 QWidget *parent = nullptr);

    // Saves every buffer that differs from the profile, in one change.
    void flushBuffers();

    static const QStringList &languageChoices();
    static const QStringList &focusAreaChoices();

    QLineEdit *teamNameField() const { return m_teamName; }
    ProfileTextArea *descriptionArea() const { return m_description; }
    ProfileTextArea *namingArea() const { return m_naming; }
    QList<FilterChip *> languageChips() const { return m_languageChips; }
    QList<QCheckBox *> focusBoxes() const { return m_focusBoxes; }
    CommitmentsSection *commitments() const { return m_commitments; }
    BuildSection *buildSection() const { return m_build; }

private:
    void resetBuffers();
    void refresh();
    void toggleLanguage(const QString &language);
    void setFocusArea(const QString &area, bool on);

    TrainingState &m_training;
    QLineEdit *m_teamName;
    ProfileTextArea *m_description;
    ProfileTextArea *m_naming;
    ProfileTextArea *m_architecture;
    ProfileTextArea *m_forbidden;
    ProfileTextArea *m_additional;
    QList<FilterChip *> m_languageChips;
    QList<QCheckBox *> m_focusBoxes;
    CommitmentsSection *m_commitments;
    BuildSection *m_build;
    int m_revision = -1;
};

} // namespace quillbay
