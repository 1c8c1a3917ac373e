#pragma once

#include "models/hosting_records.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/row_edits.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <optional>

namespace quillbay {

class ReviewState;
struct AppStrings;

// Whether the batch review has posted a comment on a request, by its key
// "{repo}#{number}", and how to hear of a new one. The request tiles show their "AI" pill
// from it.
struct CommentedLookup
{
    std::function<bool(const QString &requestKey)> wasCommented;
    // Calls back with the request's key whenever one more was commented on, while the
    // receiver lives.
    std::function<void(QObject *receiver, std::function<void(const QString &requestKey)>)> follow;
};

// The rows of an inbox list: requests, and on the dashboard also the issue and board
// sections and the "no results" hint. One painted list, however long the inbox.
class InboxListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class RowKind { request, issuesSection, issue, boardSection, boardItem, searchHint, gap };
    struct Content
    {
        QList<ReviewRequest> requests;
        // Beside the requests, filled in by the list view.
        QList<std::optional<CiStatus>> ciStatuses;
        // Beside the requests: the head moved past the one the user last reviewed.
        QList<bool> newSinceReview;
        // "{repo}#{number}" of the selection when it was made in the account shown.
        std::optional<QString> selectedKey;
        QList<AssignedIssue> issues;
        QList<ProjectBoardItem> boardItems;
        std::optional<QString> searchHint;
        bool bottomGap = false;
        bool operator==(const Content &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // Removes, inserts and moves the rows whose keys went, came or moved, and tells of the
    // rows that look different; nothing for rows that stay as they were. A new order of
    // many rows resets instead.
    void setContent(Content content);
    const Content &content() const { return m_content; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The CI status of one request (an index into the requests) changed: repaints its row.
    void setCiStatus(int item, std::optional<CiStatus> status);
    // The request listed under a CI key; -1 when none is.
    int requestOfCiKey(const QString &ciKey) const { return m_requestOfCiKey.value(ciKey, -1); }
    // Repaints the rows of the request selected before and of the one selected now.
    void setSelectedKey(std::optional<QString> key);
    // Something drawn beside the request of this key changed: repaints its row.
    void requestLooksChanged(const QString &requestKey);

    RowKind kindAt(int row) const;
    // Index into the list of that kind.
    int itemIndexAt(int row) const;
    // The record shown in a row of that kind.
    const ReviewRequest &requestAt(int row) const;
    const AssignedIssue &issueAt(int row) const;
    const ProjectBoardItem &boardItemAt(int row) const;
    // For section rows: how many items the section lists.
    qint64 sectionCountAt(int row) const;
    // For the hint row: its text.
    QString searchHintAt(int row) const;
    // For request rows: the CI status shown, and whether it is the selected request.
    std::optional<CiStatus> ciStatusAt(int row) const;
    bool isSelectedAt(int row) const;
    // For request rows: whether the tile shows the "neu seit Review" mark.
    bool isNewSinceReviewAt(int row) const;
    static QString newSinceReviewText();

private:
    struct Row
    {
        RowKind kind;
        int index;
        // While the rows are being edited: the row still reads the content shown before.
        bool previous = false;
    };
    static QList<Row> rowsOf(const Content &content);
    static RowKey keyOf(const Content &content, const Row &row);
    QList<RowKey> keysOf(const Content &content, const QList<Row> &rows) const;
    const Content &sourceOf(const Row &row) const;
    // Whether a row that stayed reads the same in its new content.
    bool looksSame(const Row &before, const Row &after) const;
    void applyEdits(const RowEdits &edits, const QList<Row> &rows);
    void indexRequests();
    void repaintRequest(const std::optional<QString> &requestKey);

    Content m_content;
    // The content shown before, while setContent edits the rows.
    Content m_previous;
    QList<Row> m_rows;
    QHash<QString, int> m_requestOfCiKey;
    QHash<QString, int> m_requestOfKey;
};

// Paints the rows of an InboxListModel: the dashboard tiles (compact = false) or the
// selectable tiles of the side pane (compact = true).
class InboxTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    InboxTileDelegate(const InboxListModel &model, bool paneTiles, QObject *parent);

    void setStrings(const AppStrings *strings) { m_strings = strings; }
    void setCommentedLookup(CommentedLookup lookup) { m_commented = std::move(lookup); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // The chip of a request asked of a team only.
    QString teamChipText() const;
    static PillStyle teamPillStyle();
    void paintDashboardTile(QPainter &painter, const QRect &rect, int row,
                            const QDateTime &now) const;
    void paintPaneTile(QPainter &painter, const QRect &rect, int row, const QDateTime &now) const;
    void paintIssue(QPainter &painter, const QRect &rect, const AssignedIssue &issue) const;
    void paintBoardItem(QPainter &painter, const QRect &rect, const ProjectBoardItem &item) const;
    void paintSection(QPainter &painter, const QRect &rect, char16_t icon, const QString &title,
                      qint64 count) const;

    const InboxListModel &m_model;
    bool m_paneTiles;
    const AppStrings *m_strings = nullptr;
    CommentedLookup m_commented;
};

// The list view of an inbox: clicking a request selects it, clicking an issue or a board
// item opens it in the browser.
class InboxListView : public QListView
{
    Q_OBJECT
public:
    InboxListView(ReviewState &state, bool paneTiles, QWidget *parent = nullptr);

    InboxListModel &inboxModel() { return m_model; }
    // Adds the CI statuses and the selection to the content; keeps the scroll position
    // across a reset of the rows.
    void setContent(InboxListModel::Content content);
    // Takes the CI statuses of these CI keys (empty: of every request) from the state and
    // repaints only their rows.
    void updateCiStatuses(const QSet<QString> &ciKeys);
    // Marks the selected request again; repaints its row and the one marked before.
    void updateSelection();
    // Draws the "AI" pill from the lookup and repaints a request's tile when it gets one.
    void setCommentedLookup(CommentedLookup lookup);
    // Another language: every tile shown is drawn again.
    void setStrings(const AppStrings *strings);
    // What a click or Enter does on a row: select the request, open the issue or item.
    void activate(const QModelIndex &index);

protected:
    // A row's height follows its kind alone: changed data repaints the row without laying
    // out every row again (as QListView would for rows of different heights).
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Typed letters are the review page's keys, not a search of the rows.
    void keyboardSearch(const QString &) override {}

private:
    // Ages move on by the minute: repaints the tiles shown whose age reads otherwise now.
    void repaintAges();

    ReviewState &m_state;
    InboxListModel m_model;
    InboxTileDelegate *m_delegate;
    QTimer m_ageTimer;
    QDateTime m_agesCheckedAt;
};

} // namespace quillbay
