#pragma once

#include "models/account_config.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace quillbay {

class AccountPill;
class FilterChip;
class LocaleState;
class ReviewNotifier;
class ReviewState;

// An outlined small button in the given colour.
class SmallButton : public QAbstractButton
{
    Q_OBJECT
public:
    SmallButton(const QString &text, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The accounts area of the settings: account pills, the form that connects an account,
// the project board of a GitHub account and its status filter.
class AccountsSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AccountsSettingsWidget(ReviewState &state, QWidget *parent = nullptr);

    // Shows the switch of desktop notifications and words the texts in the interface
    // language.
    void attach(ReviewNotifier &notifier, LocaleState &locale);

    QList<AccountPill *> pills() const { return m_pills; }
    bool isAddFormShown() const;
    bool isCancelShown() const;
    bool isProjectSectionShown() const;
    bool isStatusFilterShown() const;
    QString addErrorText() const;
    QString accountErrorText() const;
    // The warning under the instance field for an unencrypted address; empty when none.
    QString instanceWarningText() const;
    // The low-quota line of the active account; empty while the quota is not low.
    QString quotaText() const;
    QCheckBox *notificationSwitch() const { return m_notify; }
    // The note shown instead of the project board where the server has none.
    QString boardNoteText() const;
    QLineEdit *tokenField() const { return m_token; }
    QLineEdit *instanceField() const { return m_instance; }
    QLineEdit *aliasField() const { return m_alias; }
    QLineEdit *ownerField() const { return m_owner; }
    QLineEdit *numberField() const { return m_number; }
    FilterChip *gitLabToggle() const { return m_gitLab; }
    FilterChip *gitHubToggle() const { return m_gitHub; }
    SmallButton *connectButton() const { return m_connect; }
    SmallButton *applyButton() const { return m_apply; }
    QAbstractButton *addLink() const { return m_addLink; }
    QComboBox *statusDropdown() const { return m_status; }

private:
    void refresh();
    void rebuildPills();
    void chooseProvider(ProviderType provider);
    void openAddForm(bool open);
    void addAccount();
    QCoro::Task<void> runAddAccount(ProviderType provider, QString token,
                                    std::optional<QString> alias, std::optional<QString> address);
    void applyProject();
    void fillBoardFields();
    void fillStatusOptions();
    void showInstanceWarning();
    void showNotificationSwitch();

    ReviewState &m_state;
    bool m_formOpen = false;
    bool m_connecting = false;
    ProviderType m_provider = ProviderType::github;
    QStringList m_shownPills;
    // The account whose board settings the owner and number fields were filled from.
    std::optional<QString> m_boardFieldsAccount;

    QWidget *m_pillArea;
    QList<AccountPill *> m_pills;
    QAbstractButton *m_addLink;
    QWidget *m_form;
    FilterChip *m_gitHub;
    FilterChip *m_gitLab;
    QLineEdit *m_instance;
    QLabel *m_instanceWarning;
    QLineEdit *m_token;
    QLineEdit *m_alias;
    SmallButton *m_connect;
    SmallButton *m_cancel;
    QLabel *m_addError;
    QWidget *m_project;
    QLineEdit *m_owner;
    QLineEdit *m_number;
    SmallButton *m_apply;
    QWidget *m_statusSection;
    QComboBox *m_status;
    QLabel *m_accountError;
    QLabel *m_quota;
    QLabel *m_boardNote;
    QCheckBox *m_notify;
    ReviewNotifier *m_notifier = nullptr;
    LocaleState *m_locale = nullptr;
};

} // namespace quillbay
