#pragma once

#include "ui/shell/shell_page.h"
#include "ui/shell/shell_view.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace quillbay {

class StateContext;
struct AppStrings;

// Where a page sits in the review-mode sidebar.
enum class NavPlace {
    item,    // an entry of the main list
    subItem, // indented under the entry above it
    footer,  // below the list, after a divider
};

// Everything the window needs to know of one page: its navigation entry, its views in
// each window mode and what it shows beside them. The sidebar, the tab bar and the mode
// contents read these descriptions; adding a page is adding one.
struct PageDescription
{
    // Creates the page's view of a mode; empty when the mode has no view for the page.
    using ViewFactory = std::function<QWidget *(StateContext &context, QWidget *parent)>;
    // Keeps a navigation badge up to date: calls show with the count now and whenever it
    // changes, for as long as receiver lives.
    using BadgeSource = std::function<void(StateContext &context, QObject *receiver,
                                           std::function<void(int count)> show)>;

    ShellPage id = ShellPage::quality;
    char16_t icon = 0;
    std::function<QString(const AppStrings &strings)> label = {};
    NavPlace navPlace = NavPlace::item;
    // Whether the tab bar of normal and compact modes has a tab for it.
    bool hasTab = true;
    BadgeSource badge = {};
    ViewFactory reviewView = {};
    ViewFactory normalView = {};
    // The summary compact mode shows; shared by the pages that name the same one.
    ShellView compactView = ShellView::reviewCompact;
    // The settings shown above the page while they are open (none: nothing).
    ShellView reviewSettings = ShellView::none;
    ShellView normalSettings = ShellView::none;
    // Normal mode: the account switcher above the page while the settings are closed.
    bool showsAccountSwitcher = false;
    // Normal mode: the working-copy error above the page.
    bool showsQualityBanner = false;
};

// The pages of the window in navigation order.
class PageRegistry
{
public:
    // The application's pages.
    static const PageRegistry &standard();

    void add(PageDescription page);
    const QList<PageDescription> &pages() const { return m_pages; }
    // The description of a page, or nullptr for an unknown one.
    const PageDescription *find(ShellPage id) const;

private:
    QList<PageDescription> m_pages;
};

} // namespace quillbay
