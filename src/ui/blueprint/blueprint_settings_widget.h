#pragma once

#include "models/blueprint_config.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quillbay {

class AccountDropdown;
class BlueprintState;
class ReviewState;

// The blueprint form: repository, branch, the account that reads it, the protected
// path patterns; saving hands a new configuration to the blueprint state.
class BlueprintSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    BlueprintSettingsWidget(BlueprintState &state, ReviewState &reviews, QWidget *parent = nullptr);

    QLineEdit *repoField() const { return m_repo; }
    QLineEdit *branchField() const { return m_branch; }
    QPlainTextEdit *patternsField() const { return m_patterns; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *resetButton() const { return m_reset; }
    AccountDropdown *accountDropdown() const { return m_dropdown; }
    bool isAccountChoiceShown() const;
    QString errorText() const;
    // Empty while the status line is hidden.
    QString statusText() const;

    void save();
    void reset();

private:
    QCoro::Task<void> store(BlueprintConfig config);
    void refresh();
    void refreshAccounts();
    void fillFrom(const BlueprintConfig &config);
    bool isEdited() const;
    void showError(const std::optional<QString> &error);
    void chooseAccount(std::optional<QString> id);

    BlueprintState &m_state;
    ReviewState &m_reviews;
    QLineEdit *m_repo;
    QLineEdit *m_branch;
    QWidget *m_accountRow;
    QVBoxLayout *m_accountLayout;
    AccountDropdown *m_dropdown = nullptr;
    // What the drop-down was built from, so unchanged accounts rebuild nothing.
    QStringList m_dropdownShape;
    QPlainTextEdit *m_patterns;
    QLabel *m_error;
    QPushButton *m_save;
    QPushButton *m_reset;
    QWidget *m_statusArea;
    QLabel *m_status;
    bool m_saving = false;
    // The configuration the fields were last filled from.
    BlueprintConfig m_filledFrom;
};

} // namespace quillbay
