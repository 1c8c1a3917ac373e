#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace quillbay {

class AppState;
class StateContext;

// Chooses the working copy: a path field, "Durchsuchen" (folder dialog) and "Starten".
class RepoPickerWidget : public QWidget
{
    Q_OBJECT
public:
    // Returns the chosen folder, or an empty text when the user cancelled.
    using FolderPicker = std::function<QString(QWidget *parent, const QString &title)>;

    RepoPickerWidget(StateContext &context, QWidget *parent = nullptr);

    QLineEdit *pathField() const { return m_field; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *startButton() const { return m_start; }
    // Replaces the platform's folder dialog (tests).
    void setFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }

private:
    void apply();
    void browse();

    AppState &m_state;
    QLineEdit *m_field;
    QPushButton *m_browse;
    QPushButton *m_start;
    FolderPicker m_pickFolder;
};

} // namespace quillbay
