#pragma once

#include "models/account_config.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace quillbay {

class ReviewState;

// "@" + the user name the host reported, or the alias while that is not known.
QString accountDisplayLabel(const AccountConfig &account,
                            const QHash<QString, std::optional<QString>> &usernames);

// One account in the switcher strip: provider badge and label; accent when active.
class AccountChip : public QAbstractButton
{
    Q_OBJECT
public:
    AccountChip(ProviderType provider, QWidget *parent = nullptr);
    void setState(const QString &label, bool active, bool showUnfold);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProviderType m_provider;
    bool m_active = false;
    bool m_showUnfold = false;
};

// The strip of account chips above the review pages; nothing without accounts.
class AccountSwitcherWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AccountSwitcherWidget(ReviewState &state, QWidget *parent = nullptr);
    QList<AccountChip *> chips() const { return m_chips; }

private:
    void refresh();

    ReviewState &m_state;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<AccountChip *> m_chips;
    // What the chips show now, so a poll that changes nothing rebuilds nothing.
    QStringList m_shown;
};

// A removable account pill: a tap switches to it, its close mark removes it.
class AccountPill : public QWidget
{
    Q_OBJECT
public:
    AccountPill(const QString &label, ProviderType provider, bool active,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString label() const { return m_label; }
    bool isActive() const { return m_active; }
    QRect closeRect() const;

Q_SIGNALS:
    void tapped();
    void removeTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    ProviderType m_provider;
    bool m_active;
};

// The choice of an account for the blueprint settings: "the active account" or one by id.
// A chosen id that names no account shows the first item and writes nothing.
class AccountDropdown : public QComboBox
{
    Q_OBJECT
public:
    AccountDropdown(QList<AccountConfig> accounts, std::optional<QString> chosenId,
                    std::function<void(std::optional<QString>)> onChange,
                    QWidget *parent = nullptr);
};

} // namespace quillbay
