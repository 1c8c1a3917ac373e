#pragma once

#include <optional>

#include "ui/reviews/inbox_pages.h"

#include "ui/reviews/inbox_list.h"
#include "ui/reviews/inbox_search.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quillbay {

class FilterChip;
class LocaleState;
class Placeholder;
class ReviewState;
class SearchField;
class Spinner;
class StatChip;

// The counters above the request list: to review, approved, done, the refresh time and
// the banner for requests without approval for more than three days.
class ReviewHeader : public QWidget
{
    Q_OBJECT
public:
    ReviewHeader(ReviewState &state, LocaleState &locale, QWidget *parent = nullptr);
    void refresh();

    StatChip *toReviewChip() const { return m_toReview; }
    QString bannerText() const;
    bool isBannerShown() const;
    QString refreshTimeText() const;

private:
    ReviewState &m_state;
    LocaleState &m_locale;
    StatChip *m_toReview;
    StatChip *m_approved;
    StatChip *m_done;
    Spinner *m_spinner;
    QLabel *m_time;
    QWidget *m_banner;
    QLabel *m_bannerText;
};

// The whole review area of the normal window mode: header, pending requests with search
// and approval filter, assigned issues and the project board.
class ReviewDashboard : public InboxSearchView
{
    Q_OBJECT
public:
    ReviewDashboard(ReviewState &state, LocaleState &locale, CommentedLookup commented,
                    QWidget *parent = nullptr);

    InboxPage page() const;
    QString placeholderText() const;
    QString pendingCountText() const;
    bool isPendingSectionShown() const;
    InboxListView *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    FilterChip *noApprovalChip() const { return m_noApproval; }
    FilterChip *directOnlyChip() const { return m_directOnly; }
    ReviewHeader *header() const { return m_header; }

private:
    void refresh();
    void retranslate();

    ReviewState &m_state;
    LocaleState &m_locale;
    InboxPages m_pages;
    Placeholder *m_noAccounts;
    QWidget *m_loading;
    Placeholder *m_empty;
    Placeholder *m_failed;
    QWidget *m_content;
    ReviewHeader *m_header;
    QWidget *m_pendingSection;
    QLabel *m_pendingTitle;
    QLabel *m_pendingCount;
    FilterChip *m_noApproval;
    FilterChip *m_directOnly;
    SearchField *m_search;
    InboxListView *m_list;
    // The inbox revision the list shows; a notification of anything else leaves it.
    std::optional<quint64> m_shownRevision;
};

} // namespace quillbay
