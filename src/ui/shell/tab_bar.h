#pragma once

#include "ui/shell/shell_page.h"

#include <QAbstractButton>
#include <QWidget>

namespace quillbay {

class PageButtonGroup;
struct AppStrings;

// A tab of the normal and compact modes, with an optional red count badge.
class TabPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TabPill(QWidget *parent = nullptr);
    bool isSelected() const { return isChecked(); }
    void setBadge(int count);
    int badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_badge = 0;
};

// The 28 px strip of tabs for pages 0 to 4.
class TabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);
    void setStrings(const AppStrings &strings);
    // Page 5 has no tab: no pill is highlighted then.
    void setSelectedPage(ShellPage page);
    void setReviewBadge(int count);
    QList<TabPill *> pills() const { return m_pills; }

Q_SIGNALS:
    void pageSelected(ShellPage page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TabPill *> m_pills;
    PageButtonGroup *m_group;
};

} // namespace quillbay
