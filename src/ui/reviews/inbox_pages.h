#pragma once

#include <QStackedLayout>

#include <array>

namespace quillbay {

// What an inbox list view shows: one of four placeholders or its content. An account
// whose last refresh failed shows that failure instead of the all-done page.
enum class InboxPage { noAccounts, loading, empty, failed, content };

// The pages of an inbox list view, one shown at a time.
class InboxPages
{
public:
    explicit InboxPages(QWidget *owner);

    // Each page once, before the first show().
    void add(InboxPage page, QWidget *widget);
    void show(InboxPage page);
    InboxPage current() const;

private:
    QStackedLayout *m_layout;
    std::array<QWidget *, 5> m_widgets{};
};

} // namespace quillbay
