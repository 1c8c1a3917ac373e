/*
 * Describes the rows of an inbox list in words, from the list's own model. describeRow picks role,
 * name and description by the kind of row, and the helpers word the CI state and the number. The
 * selection is read from the model and not from the view, both for the state of a row and for
 * selectedRow, which the announcer in the base code asks after model changes. Pressing a row
 * activates it through the list.
 */
#include "ui/accessibility/inbox_list_accessible.h"

#include "l10n/accessible_texts.h"
#include "l10n/app_strings.h"
#include "ui/accessibility/accessibility.h"
#include "ui/reviews/inbox_list.h"

namespace quillbay {

namespace {

// A missing status is treated like an unknown one. Both give an empty text, which describeRow
// leaves out so that no stray comma is spoken.
QString ciWord(const std::optional<CiStatus> &status)
{
    const AccessibleTexts &texts = spokenTexts();
    switch (status ? status->state() : CiState::unknown) {
    case CiState::success:
        return texts.ciPassed;
    case CiState::failure:
        return texts.ciFailed;
    case CiState::pending:
        return texts.ciPending;
    case CiState::running:
        return texts.ciRunning;
    case CiState::cancelled:
        return texts.ciCancelled;
    case CiState::unknown:
        break;
    }
    return {};
}

QString number(qint64 value)
{
    return QStringLiteral("#") + QString::number(value);
}

} // namespace

InboxListAccessible::InboxListAccessible(InboxListView *list)
    : PaintedListAccessible(list)
{}

InboxListView *InboxListAccessible::list() const
{
    return static_cast<InboxListView *>(view());
}

QString InboxListAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return spokenStrings().pendingReviews;
    return PaintedListAccessible::text(t);
}

PaintedRow InboxListAccessible::describeRow(int row) const
{
    const InboxListModel &model = list()->inboxModel();
    const AccessibleTexts &texts = spokenTexts();
    PaintedRow shown;
    switch (model.kindAt(row)) {
    case InboxListModel::RowKind::request: {
        const ReviewRequest &request = model.requestAt(row);
        shown.name = request.title();
        // The first four parts are present for every request and the rest are added only when they
        // apply. Request 42 in a repository called app starts with "app, #42, ".
        QStringList parts{request.repo(), number(request.number()),
                          texts.byAuthor(request.author()), texts.age(request.ageMs())};
        const QString ci = ciWord(model.ciStatusAt(row));
        if (!ci.isEmpty())
            parts << ci;
        if (request.isDraft())
            parts << texts.draft;
        // Without approvals the part is dropped, so the text is never built for an empty set of
        // approvers.
        if (request.approvalCount() > 0)
            parts << texts.approvedBy(request.approvedBy());
        shown.description = parts.join(QStringLiteral(", "));
        // Only the selection flags are set here. Focus and visibility are added by the base code,
        // which overwrites nothing set at this point except its own flags.
        shown.state.selectable = true;
        shown.state.selected = model.isSelectedAt(row);
        break;
    }
    case InboxListModel::RowKind::issuesSection:
        // The heading carries the section's count, so a section of three ends in ", 3" and a
        // listener knows its size before entering it.
        shown.role = QAccessible::Heading;
        shown.name = spokenStrings().assignedIssues + QStringLiteral(", ") +
                     QString::number(model.sectionCountAt(row));
        break;
    case InboxListModel::RowKind::issue: {
        const AssignedIssue &issue = model.issueAt(row);
        shown.name = issue.title();
        shown.description = issue.repo() + QStringLiteral(", ") + number(issue.number());
        break;
    }
    case InboxListModel::RowKind::boardSection:
        shown.role = QAccessible::Heading;
        // The same in every language, as drawn.
        shown.name = QStringLiteral("Project Board, ") + QString::number(model.sectionCountAt(row));
        break;
    case InboxListModel::RowKind::boardItem: {
        const ProjectBoardItem &boardItem = model.boardItemAt(row);
        shown.name = boardItem.title();
        // The status is optional; without one the repository stands alone, with no trailing comma.
        shown.description = boardItem.status()
                                ? boardItem.repo() + QStringLiteral(", ") + *boardItem.status()
                                : boardItem.repo();
        break;
    }
    case InboxListModel::RowKind::searchHint:
        shown.role = QAccessible::StaticText;
        shown.name = model.searchHintAt(row);
        break;
    case InboxListModel::RowKind::gap:
        // A gap is still a model row and has to stay a child, or the child indexes would no longer
        // match the rows. It has no name, only a role.
        shown.role = QAccessible::Separator;
        break;
    }
    return shown;
}

// Only rows that stand for an item can be pressed. Headings, hints and gaps still offer the focus
// action from the base code.
bool InboxListAccessible::canPressRow(int row) const
{
    const InboxListModel::RowKind kind = list()->inboxModel().kindAt(row);
    return kind == InboxListModel::RowKind::request || kind == InboxListModel::RowKind::issue ||
           kind == InboxListModel::RowKind::boardItem;
}

void InboxListAccessible::pressRow(int row)
{
    list()->activate(list()->inboxModel().index(row));
}

// Scans from the top and returns the first row marked as selected, or -1 when there is none. The
// result is a row position, so it changes when rows are inserted above the selection.
int InboxListAccessible::selectedRow() const
{
    const InboxListModel &model = list()->inboxModel();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.isSelectedAt(row))
            return row;
    return -1;
}

} // namespace quillbay
