#pragma once

#include "ui/shell/page_navigation.h"

namespace quillbay {

// A tab of the normal and compact modes, with an optional red count badge.
class TabPill : public PageButton
{
    Q_OBJECT
public:
    explicit TabPill(ShellPage page, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The 28 px strip of tabs for the pages that have one.
class TabBar : public PageNavigation
{
    Q_OBJECT
public:
    explicit TabBar(const PageRegistry &pages, QWidget *parent = nullptr);
    QList<TabPill *> pills() const { return m_pills; }

private:
    QList<TabPill *> m_pills;
};

} // namespace quillbay
