#pragma once

#include "ui/shell/shell_page.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace quillbay {

class PageButtonGroup;
class PageRegistry;
struct AppStrings;

// The navigation entry of one page, with an optional count badge.
class PageButton : public QAbstractButton
{
    Q_OBJECT
public:
    PageButton(ShellPage page, QWidget *parent = nullptr);

    ShellPage page() const { return m_page; }
    bool isSelected() const { return isChecked(); }
    void setBadge(int count);
    int badge() const { return m_badge; }

private:
    ShellPage m_page;
    int m_badge = 0;
};

// A white strip of page entries, one per page of a registry that it shows: labels,
// selection and badges follow the registry's pages.
class PageNavigation : public QWidget
{
    Q_OBJECT
public:
    void setStrings(const AppStrings &strings);
    // A page without an entry selects none.
    void setSelectedPage(ShellPage page);
    void setBadge(ShellPage page, int count);

Q_SIGNALS:
    void pageSelected(ShellPage page);

protected:
    PageNavigation(const PageRegistry &pages, QWidget *parent);

    const PageRegistry &registry() const { return m_registry; }
    void addEntry(PageButton *button);
    void paintEvent(QPaintEvent *event) override;

private:
    const PageRegistry &m_registry;
    PageButtonGroup *m_group;
    QList<PageButton *> m_entries;
};

} // namespace quillbay
