#pragma once

#include "ui/shell/page_navigation.h"

namespace quillbay {

// A navigation entry of the review-mode sidebar; the sub-item form is indented and violet.
class NavItem : public PageButton
{
    Q_OBJECT
public:
    enum class Kind { item, subItem };
    NavItem(Kind kind, char16_t icon, ShellPage page, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    char16_t m_icon;
    bool m_hovered = false;
};

// The 160 px white navigation column of review mode.
class FullNavSidebar : public PageNavigation
{
    Q_OBJECT
public:
    explicit FullNavSidebar(const PageRegistry &pages, QWidget *parent = nullptr);
    // Entries in the registry's order.
    QList<NavItem *> items() const { return m_items; }

private:
    QList<NavItem *> m_items;
};

} // namespace quillbay
