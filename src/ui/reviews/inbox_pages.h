#pragma once

#include <QStackedLayout>

#include <array>

namespace quillbay {

class Placeholder;
class ReviewState;

// What an inbox list view shows: one of four placeholders or its content. An account
// whose last refresh failed shows that failure instead of the all-done page.
enum class InboxPage { noAccounts, loading, empty, failed, content };

// The pages of an inbox list view, one shown at a time.
class InboxPages
{
public:
    explicit InboxPages(QWidget *owner);

    // The pages, once, before the first show(); the failure page takes the error look.
    void setPages(QWidget *noAccounts, QWidget *loading, QWidget *empty, Placeholder *failed,
                  QWidget *content);
    void show(InboxPage page);
    InboxPage current() const;

private:
    QStackedLayout *m_layout;
    std::array<QWidget *, 5> m_widgets{};
};

// Shows what an inbox view shows instead of its content, if anything: no accounts; the last
// refresh's failure while nothing is listed (a failed refresh is no proof that nothing
// waits); loading while the list it waits for is empty; or nothing listed. Whether it did.
bool showPlaceholder(InboxPages &pages, Placeholder &failed, const ReviewState &state,
                     bool nothingListed, bool waitingForList);

} // namespace quillbay
