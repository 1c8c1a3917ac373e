#pragma once

#include "ui/shell/shell_page.h"

#include <QAbstractButton>
#include <QWidget>

namespace quillbay {

class PageButtonGroup;
struct AppStrings;

// A navigation entry of the review-mode sidebar; the sub-item form is indented and violet.
class NavItem : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { item, subItem };
    NavItem(Kind kind, char16_t icon, ShellPage page, QWidget *parent = nullptr);

    ShellPage page() const { return m_page; }
    bool isSelected() const { return isChecked(); }
    bool isHovered() const { return m_hovered; }
    void setBadge(int count);
    int badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    char16_t m_icon;
    ShellPage m_page;
    bool m_hovered = false;
    int m_badge = 0;
};

// The 160 px white navigation column of review mode.
class FullNavSidebar : public QWidget
{
    Q_OBJECT
public:
    explicit FullNavSidebar(QWidget *parent = nullptr);
    void setStrings(const AppStrings &strings);
    void setSelectedPage(ShellPage page);
    void setReviewBadge(int count);
    // Entries top to bottom.
    QList<NavItem *> items() const { return m_items; }

Q_SIGNALS:
    void pageSelected(ShellPage page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<NavItem *> m_items;
    PageButtonGroup *m_group;
};

} // namespace quillbay
