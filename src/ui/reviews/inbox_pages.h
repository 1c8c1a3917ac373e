#pragma once

#include <QStackedLayout>

#include <array>

namespace quillbay {

// What an inbox list view shows: one of three placeholders or its content.
enum class InboxPage { noAccounts, loading, empty, content };

// The four pages of an inbox list view, one shown at a time.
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
    std::array<QWidget *, 4> m_widgets{};
};

} // namespace quillbay
