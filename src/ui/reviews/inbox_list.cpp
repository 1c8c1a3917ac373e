/*
 * Shows review requests, assigned issues and project board items as one flat list whose rows are
 * only a kind and an index into a content snapshot. InboxListView completes each snapshot with CI
 * states, review marks and the selection from ReviewState and hands it to InboxListModel, which
 * announces the difference as row edits or as a reset. InboxTileDelegate asks the model by row
 * number and paints the tile. While edits are announced two snapshots are alive and each row knows
 * which one it reads. Clicks and keys go back to ReviewState through activate().
 */
#include "ui/reviews/inbox_list.h"

#include "l10n/app_strings.h"
#include "services/start_detached.h"
#include "state/inbox_statistics.h"
#include "state/review_state.h"
#include "ui/reviews/request_paint.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

namespace quillbay {

namespace {

// The mark of a request whose head moved past the one the user last reviewed.
PillStyle newSinceReviewStyle(const QFont &font)
{
    // The fill is the text colour at 12 % opacity, the same recipe as the approval and AI pills,
    // but with no icon in the last field.
    return {theme::color::amber, theme::color::withAlpha(theme::color::amber, 0.12),
            Qt::transparent, font, 0};
}
constexpr int dashboardTileHeight = 58;
// The pane tile places its lines by font metrics while this height is fixed. A larger title font
// pushes the meta line and the CI badge down by twice the extra line height, so the two must be
// changed together.
constexpr int paneTileHeight = 92;
constexpr int smallRowHeight = 34;
constexpr int sectionHeight = 36;
constexpr int gapHeight = 12;
constexpr int sidePadding = 12;
constexpr int rightColumnWidth = 96;
} // namespace

// ---- Model -------------------------------------------------------------------------

namespace {
// More moved rows than this are announced as one reset.
constexpr int maxMovedRows = 16;
} // namespace

// Compares old and new rows by key, not by content, so a request whose title changed keeps its row
// and is only repainted. The rows are built before content is moved from, and they stay valid
// afterwards because they hold indexes, not pointers.
void InboxListModel::setContent(Content content)
{
    const QList<Row> rows = rowsOf(content);
    const std::optional<RowEdits> edits =
        planRowEdits(keysOf(m_content, m_rows), keysOf(content, rows), maxMovedRows);
    // Without a plan the views have to start over. Content, rows and lookup tables are all
    // replaced between the begin and end calls, so nobody hears of the reset while they disagree.
    if (!edits) {
        beginResetModel();
        m_content = std::move(content);
        m_rows = rows;
        indexRequests();
        endResetModel();
        return;
    }
    // The old snapshot has to outlive the edits: rows not yet removed still index into it, and
    // views may ask for them after each announcement.
    m_previous = std::exchange(m_content, std::move(content));
    applyEdits(*edits, rows);
}

// Plays the plan in the order removals, moves, insertions, each step between its begin and end
// call so that rowCount() and the announced change agree at every moment. Afterwards m_rows must
// have the length and keys of rows, which the comparison below takes for granted.
void InboxListModel::applyEdits(const RowEdits &edits, const QList<Row> &rows)
{
    // Rows that stay read the previous content until every edit is announced.
    for (Row &row : m_rows)
        row.previous = true;
    // Each span counts in the numbering m_rows has when its turn comes, after the spans before it.
    // Both ends are inclusive, hence the + 1 for erase().
    for (const RowEdits::Span &span : edits.removals) {
        beginRemoveRows({}, span.first, span.last);
        m_rows.erase(m_rows.begin() + span.first, m_rows.begin() + span.last + 1);
        endRemoveRows();
    }
    for (const RowEdits::Move &move : edits.moves) {
        // Qt wants the row before which the moved one lands, counted before the move, while
        // QList::move() takes the final position. Moving row 2 to 5 is announced with destination
        // 6; moving row 5 to 2 is announced with 2.
        beginMoveRows({}, move.from, move.from, {}, move.to > move.from ? move.to + 1 : move.to);
        m_rows.move(move.from, move.to);
        endMoveRows();
    }
    // Insertion positions are those of the finished list, as the same i addresses both m_rows and
    // rows. That only works from top to bottom, when everything above a span is already in place.
    // Inserted rows are not marked as previous and so read the new content at once.
    for (const RowEdits::Span &span : edits.insertions) {
        beginInsertRows({}, span.first, span.last);
        for (int i = span.first; i <= span.last; ++i)
            m_rows.insert(i, rows[i]);
        endInsertRows();
    }
    // Collected now, while the previous snapshot still exists to compare with, but announced only
    // at the end. Freshly inserted rows are left out, since the insertion already makes views
    // paint them.
    QList<int> changed;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].previous && !looksSame(m_rows[i], rows[i]))
            changed.append(i);
    // Swapping in the new rows clears the previous marks, so from here on nothing reads m_previous
    // and it can be dropped. Lookup tables come next, and dataChanged last, so that a listener
    // finds a consistent model.
    m_rows = rows;
    m_previous = {};
    indexRequests();
    for (int row : std::as_const(changed))
        Q_EMIT dataChanged(index(row), index(row));
}

// Fixes the order of the list. With three requests, a hint and two issues, rows 0 to 2 are
// requests, 3 the hint, 4 the issues heading and 5 to 6 the issues. Requests have to stay first,
// because setCiStatus() and repaintRequest() use a request index as a row number.
QList<InboxListModel::Row> InboxListModel::rowsOf(const Content &content)
{
    QList<Row> rows;
    // The extra four are the rows that occur at most once: the search hint, two section headings
    // and the gap.
    rows.reserve(content.requests.size() + content.issues.size() + content.boardItems.size() + 4);
    for (int i = 0; i < content.requests.size(); ++i)
        rows.append({RowKind::request, i});
    if (content.searchHint)
        rows.append({RowKind::searchHint, 0});
    // A heading exists only together with items below it, so an empty section leaves no trace in
    // the list.
    if (!content.issues.isEmpty()) {
        rows.append({RowKind::issuesSection, 0});
        for (int i = 0; i < content.issues.size(); ++i)
            rows.append({RowKind::issue, i});
    }
    if (!content.boardItems.isEmpty()) {
        rows.append({RowKind::boardSection, 0});
        for (int i = 0; i < content.boardItems.size(); ++i)
            rows.append({RowKind::boardItem, i});
    }
    if (content.bottomGap)
        rows.append({RowKind::gap, 0});
    return rows;
}

// The identity of a row across two snapshots. The kind is part of it, so an issue that is both
// assigned and on the board, with one URL, still gives two different keys.
RowKey InboxListModel::keyOf(const Content &content, const Row &row)
{
    switch (row.kind) {
    case RowKind::request:
        return {int(row.kind), content.requests[row.index].key()};
    case RowKind::issue:
        return {int(row.kind), content.issues[row.index].url()};
    case RowKind::boardItem:
        return {int(row.kind), content.boardItems[row.index].url()};
    case RowKind::issuesSection:
    case RowKind::boardSection:
    case RowKind::searchHint:
    case RowKind::gap:
        break;
    }
    // One of each at most.
    return {int(row.kind), QString()};
}

QList<RowKey> InboxListModel::keysOf(const Content &content, const QList<Row> &rows) const
{
    QList<RowKey> keys;
    keys.reserve(rows.size());
    for (const Row &row : rows)
        keys.append(keyOf(content, row));
    return keys;
}

// Every accessor that reads an item has to come through here. An index into the wrong snapshot
// could name another item or lie past the end while edits are being announced.
const InboxListModel::Content &InboxListModel::sourceOf(const Row &row) const
{
    return row.previous ? m_previous : m_content;
}

// Decides whether a kept row needs a repaint. Both rows must be of the same kind, since only the
// kind of the new one is looked at; matching keys guarantee that. Anything a tile newly shows from
// the content has to be compared here too, or it goes stale after an update.
bool InboxListModel::looksSame(const Row &before, const Row &after) const
{
    const Content &old = sourceOf(before);
    const Content &now = sourceOf(after);
    switch (after.kind) {
    case RowKind::request: {
        // Selection is stored once per snapshot, not per request, so it is worked out for each
        // side. A request that gains or loses it counts as changed although its own data is equal.
        const auto selected = [](const Content &content, int item) {
            return content.selectedKey == content.requests[item].key();
        };
        // value() gives a default for an index past the end, so status or mark lists shorter than
        // the request list compare as "none" instead of failing.
        return old.requests[before.index] == now.requests[after.index] &&
               old.ciStatuses.value(before.index) == now.ciStatuses.value(after.index) &&
               old.newSinceReview.value(before.index) == now.newSinceReview.value(after.index) &&
               selected(old, before.index) == selected(now, after.index);
    }
    case RowKind::issue:
        return old.issues[before.index] == now.issues[after.index];
    case RowKind::boardItem:
        return old.boardItems[before.index] == now.boardItems[after.index];
    // A heading shows only its item count, so it is repainted when the count changes and not when
    // items swap places.
    case RowKind::issuesSection:
        return old.issues.size() == now.issues.size();
    case RowKind::boardSection:
        return old.boardItems.size() == now.boardItems.size();
    case RowKind::searchHint:
        return old.searchHint == now.searchHint;
    case RowKind::gap:
        break;
    }
    return true;
}

// Rebuilds the maps from keys to request indexes. They are valid for one snapshot only, so this
// has to run after each replacement of the content and before anyone looks up a key.
void InboxListModel::indexRequests()
{
    m_requestOfCiKey.clear();
    m_requestOfKey.clear();
    m_requestOfCiKey.reserve(int(m_content.requests.size()));
    m_requestOfKey.reserve(int(m_content.requests.size()));
    for (int i = 0; i < m_content.requests.size(); ++i) {
        m_requestOfCiKey.insert(m_content.requests[i].ciKey(), i);
        m_requestOfKey.insert(m_content.requests[i].key(), i);
    }
}

// Changes one status in place, without going through row planning. An index out of range or an
// equal status is ignored, so callers may pass everything they have and only real changes cause a
// repaint.
void InboxListModel::setCiStatus(int item, std::optional<CiStatus> status)
{
    if (item < 0 || item >= m_content.ciStatuses.size() || m_content.ciStatuses[item] == status)
        return;
    m_content.ciStatuses[item] = std::move(status);
    // Requests are the first rows.
    Q_EMIT dataChanged(index(item), index(item));
}

void InboxListModel::setSelectedKey(std::optional<QString> key)
{
    if (key == m_content.selectedKey)
        return;
    // The new key is stored before either repaint is announced, so the old tile already finds
    // itself deselected. Both may be empty, for the first selection or when it is cleared, and
    // then that side repaints nothing.
    const std::optional<QString> before = std::exchange(m_content.selectedKey, std::move(key));
    repaintRequest(before);
    repaintRequest(m_content.selectedKey);
}

// For looks that depend on something outside the content, such as the AI comment mark, where the
// model has no value to compare.
void InboxListModel::requestLooksChanged(const QString &requestKey)
{
    repaintRequest(requestKey);
}

// An empty or unknown key ends as -1 and is ignored, so a selected request that is filtered out of
// this list does no harm.
void InboxListModel::repaintRequest(const std::optional<QString> &requestKey)
{
    // Requests are the first rows.
    const int item = requestKey ? m_requestOfKey.value(*requestKey, -1) : -1;
    if (item >= 0)
        Q_EMIT dataChanged(index(item), index(item));
}

int InboxListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, and an item that is asked for children
    // has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InboxListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = index.row();
    // The accessible text of a row, which is also what tests read.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (m_rows[row].kind) {
    case RowKind::request: {
        // Gives for example "team/app #42 Fix login" for a request team/app with number 42, with
        // the review mark appended when it is set, so the accessible text says what the pill
        // shows.
        const ReviewRequest &request = requestAt(row);
        const QString text = QStringLiteral("%1 #%2 %3")
                                 .arg(request.repo())
                                 .arg(request.number())
                                 .arg(request.title());
        return isNewSinceReviewAt(row) ? text + QStringLiteral(" · ") + newSinceReviewText() : text;
    }
    case RowKind::issue:
        return issueAt(row).title();
    case RowKind::boardItem:
        return boardItemAt(row).title();
    case RowKind::searchHint:
        return searchHintAt(row);
    case RowKind::issuesSection:
    case RowKind::boardSection:
    case RowKind::gap:
        break;
    }
    return {};
}

// Like the other accessors by row, this does not check the range; the row has to come from a
// current index or from a loop up to rowCount().
InboxListModel::RowKind InboxListModel::kindAt(int row) const
{
    return m_rows[row].kind;
}

int InboxListModel::itemIndexAt(int row) const
{
    return m_rows[row].index;
}

// Only for rows of kind request, as the index of any other row counts in another list. The
// reference points into the snapshot and ends with it, so it must not be kept across setContent().
const ReviewRequest &InboxListModel::requestAt(int row) const
{
    return sourceOf(m_rows[row]).requests[m_rows[row].index];
}

const AssignedIssue &InboxListModel::issueAt(int row) const
{
    return sourceOf(m_rows[row]).issues[m_rows[row].index];
}

const ProjectBoardItem &InboxListModel::boardItemAt(int row) const
{
    return sourceOf(m_rows[row]).boardItems[m_rows[row].index];
}

// Reads the snapshot of the row, so during edits a heading that stays still shows its old count.
// Any kind other than boardSection gets the number of issues.
qint64 InboxListModel::sectionCountAt(int row) const
{
    const Content &content = sourceOf(m_rows[row]);
    return m_rows[row].kind == RowKind::boardSection ? content.boardItems.size()
                                                     : content.issues.size();
}

QString InboxListModel::searchHintAt(int row) const
{
    return sourceOf(m_rows[row]).searchHint.value_or(QString());
}

// Nothing is returned both for rows that are not requests and for requests without a known status;
// the badge code treats the two alike.
std::optional<CiStatus> InboxListModel::ciStatusAt(int row) const
{
    if (m_rows[row].kind != RowKind::request)
        return std::nullopt;
    return sourceOf(m_rows[row]).ciStatuses.value(m_rows[row].index);
}

bool InboxListModel::isSelectedAt(int row) const
{
    if (m_rows[row].kind != RowKind::request)
        return false;
    const Content &content = sourceOf(m_rows[row]);
    return content.selectedKey && *content.selectedKey == requestAt(row).key();
}

bool InboxListModel::isNewSinceReviewAt(int row) const
{
    return m_rows[row].kind == RowKind::request &&
           sourceOf(m_rows[row]).newSinceReview.value(m_rows[row].index);
}

// Shared by both tile layouts and data(), so the painted and the accessible wording cannot drift
// apart.
QString InboxListModel::newSinceReviewText()
{
    return QStringLiteral("neu seit Review");
}

// ---- Delegate ----------------------------------------------------------------------

InboxTileDelegate::InboxTileDelegate(const InboxListModel &model, bool paneTiles, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_paneTiles(paneTiles)
{}

// The height follows from the row kind and the tile mode alone, never from the content.
// InboxListView::dataChanged() builds on this.
QSize InboxTileDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int width = option.rect.width();
    switch (m_model.kindAt(index.row())) {
    case InboxListModel::RowKind::request:
        return {width, m_paneTiles ? paneTileHeight : dashboardTileHeight};
    case InboxListModel::RowKind::issuesSection:
    case InboxListModel::RowKind::boardSection:
        return {width, sectionHeight};
    case InboxListModel::RowKind::gap:
        return {width, gapHeight};
    case InboxListModel::RowKind::issue:
    case InboxListModel::RowKind::boardItem:
    case InboxListModel::RowKind::searchHint:
        break;
    }
    return {width, smallRowHeight};
}

// Draws the hover background first and then hands over to the painter for the kind; headings, the
// hint and the gap have no hover look.
void InboxTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const int row = index.row();
    const QRect rect = option.rect;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The functions called below change pen, brush and font freely and restore nothing themselves.
    // The view uses one painter for all rows, so the state is saved and restored around each.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state & QStyle::State_MouseOver;
    switch (m_model.kindAt(row)) {
    case InboxListModel::RowKind::request:
        if (hovered)
            painter->fillRect(rect, theme::color::withAlpha(theme::color::border, 0.35));
        if (m_paneTiles)
            paintPaneTile(*painter, rect, row, now);
        else
            paintDashboardTile(*painter, rect, row, now);
        break;
    case InboxListModel::RowKind::issuesSection:
        paintSection(*painter, rect, theme::icon::bug,
                     m_strings ? m_strings->assignedIssues : QString(),
                     m_model.sectionCountAt(row));
        break;
    case InboxListModel::RowKind::issue:
        if (hovered)
            painter->fillRect(rect, theme::color::withAlpha(theme::color::border, 0.35));
        paintIssue(*painter, rect, m_model.issueAt(row));
        break;
    case InboxListModel::RowKind::boardSection:
        // The same in every language.
        paintSection(*painter, rect, theme::icon::board, QStringLiteral("Project Board"),
                     m_model.sectionCountAt(row));
        break;
    case InboxListModel::RowKind::boardItem:
        if (hovered)
            painter->fillRect(rect, theme::color::withAlpha(theme::color::border, 0.35));
        paintBoardItem(*painter, rect, m_model.boardItemAt(row));
        break;
    case InboxListModel::RowKind::searchHint: {
        QFont font = theme::interfaceFont(12);
        font.setItalic(true);
        paintElided(*painter, rect.adjusted(sidePadding, 0, -sidePadding, 0),
                    m_model.searchHintAt(row), font, theme::color::muted);
        break;
    }
    case InboxListModel::RowKind::gap:
        break;
    }
    painter->restore();
}

// Strings may not be set yet, in which case a fixed word stands in; the other texts of the
// delegate guard against the null pointer in the same way.
QString InboxTileDelegate::teamChipText() const
{
    return m_strings ? m_strings->teamChip() : QStringLiteral("Team");
}

PillStyle InboxTileDelegate::teamPillStyle()
{
    return {theme::color::text, theme::color::withAlpha(theme::color::muted, 0.14), Qt::transparent,
            theme::interfaceFont(10, QFont::DemiBold)};
}

// The wide tile, with two text lines on the left and a fixed column on the right. At a height of
// 58 the inner area is 42 px high, giving text lines of 21 px and three right-hand lines of 14 px
// each.
void InboxTileDelegate::paintDashboardTile(QPainter &painter, const QRect &rect, int row,
                                           const QDateTime &now) const
{
    const ReviewRequest &request = m_model.requestAt(row);
    const QColor age = ageColor(request, now);
    const bool actionable = inbox::isActionable(request);
    const QRect inner = rect.adjusted(sidePadding, 8, -sidePadding, -8);

    painter.setPen(Qt::NoPen);
    painter.setBrush(age);
    painter.drawEllipse(QRectF(inner.left(), rect.center().y() - 4, 8, 8));

    const int textLeft = inner.left() + 16;
    // QRect::right() is the last pixel inside, so the + 1 makes the column end exactly on the
    // inner edge.
    const QRect right(inner.right() - rightColumnWidth + 1, inner.top(), rightColumnWidth,
                      inner.height());
    const int textRight = right.left() - 8;
    const QRect line1(textLeft, inner.top(), textRight - textLeft, inner.height() / 2);
    const QRect line2(textLeft, inner.top() + inner.height() / 2, textRight - textLeft,
                      inner.height() / 2);

    // First line: provider tag, board mark, repository, approval and AI pills.
    int x = line1.left();
    if (request.provider() == ProviderType::gitlab) {
        const QFont font = theme::codeFont(10, QFont::Bold);
        painter.setFont(font);
        painter.setPen(theme::color::gitlab);
        painter.drawText(QRect(x, line1.top(), 20, line1.height()), Qt::AlignVCenter, "GL");
        x += QFontMetrics(font).horizontalAdvance("GL") + 5;
    }
    if (request.fromBoard()) {
        paintGlyph(painter, QRectF(x, line1.top(), 12, line1.height()), theme::icon::board, 12,
                   theme::color::violet);
        x += 16;
    }
    // Pills are collected before anything is drawn, because the repository name to their left may
    // use only what they leave over. Texts and styles are parallel lists, so each branch has to
    // append to both.
    QStringList pills;
    QList<PillStyle> styles;
    const QFont pillFont = theme::interfaceFont(10, QFont::DemiBold);
    if (request.approvalCount() > 0) {
        pills.append(request.approvedBy() ? QStringLiteral("@") + *request.approvedBy()
                                          : (m_strings ? m_strings->approved : QString()));
        styles.append({theme::color::accent, theme::color::withAlpha(theme::color::accent, 0.12),
                       Qt::transparent, pillFont, theme::icon::check});
    }
    if (request.teamRequestOnly()) {
        pills.append(teamChipText());
        styles.append(teamPillStyle());
    }
    // The lookup is optional; without a function no request gets the AI pill.
    if (m_commented.wasCommented && m_commented.wasCommented(request.key())) {
        pills.append(m_strings ? m_strings->aiShort : QStringLiteral("AI"));
        styles.append({theme::color::violet, theme::color::withAlpha(theme::color::violet, 0.12),
                       Qt::transparent, pillFont, theme::icon::sparkle});
    }
    if (m_model.isNewSinceReviewAt(row)) {
        pills.append(InboxListModel::newSinceReviewText());
        styles.append(newSinceReviewStyle(pillFont));
    }
    // Each pill is counted with the 4 px gap that follows it. On a narrow tile the rest may be
    // negative, and the name then gets width 0 so that the pills win over it.
    int pillsWidth = 0;
    for (int i = 0; i < pills.size(); ++i)
        pillsWidth += pillWidth(pills[i], styles[i]) + 4;
    const int repoWidth = qMax(0, line1.right() - x - pillsWidth);
    x += paintElided(painter, QRect(x, line1.top(), repoWidth, line1.height()),
                     request.repoShortName(), theme::codeFont(11), theme::color::text) +
         6;
    for (int i = 0; i < pills.size(); ++i)
        x += paintPill(painter, x, line1, pills[i], styles[i]) + 4;

    // Right column: number, age, CI. A wide CI badge reaches left of the column, so the
    // title stops short of it where the two share a row.
    const int third = right.height() / 3;
    const auto ci = m_model.ciStatusAt(row);
    const QRect ciRect(right.left(), right.top() + 2 * third, right.width(), third);
    QRect titleRect = line2;
    // With a badge of 120 px in the 96 px column, the title must end 128 px left of the column's
    // right edge, which takes 24 px from it. A badge of up to 96 px changes nothing, as qMin()
    // then keeps the normal end.
    const int ciWidth = ciBadgeWidth(ci);
    if (ciWidth > 0 && titleRect.intersects(QRect(0, ciRect.top(), rect.right(), ciRect.height())))
        titleRect.setRight(qMin(titleRect.right(), ciRect.right() - ciWidth - 8));

    // Second line: the title, dimmed once approved.
    paintElided(painter, titleRect, request.title(), theme::interfaceFont(12, QFont::Medium),
                actionable ? theme::color::ink : theme::color::muted);

    paintElided(painter, QRect(right.left(), right.top(), right.width(), third),
                QStringLiteral("#%1").arg(request.number()), theme::codeFont(10),
                theme::color::muted, Qt::AlignRight | Qt::AlignVCenter);
    paintElided(painter, QRect(right.left(), right.top() + third, right.width(), third),
                request.ageLabel(now), theme::interfaceFont(11, QFont::Bold), age,
                Qt::AlignRight | Qt::AlignVCenter);
    paintCiBadge(painter, ciRect, ci);

    painter.setPen(QPen(theme::color::withAlpha(theme::color::border, 0.7), 1));
    painter.drawLine(rect.left() + sidePadding, rect.bottom(), rect.right() - sidePadding,
                     rect.bottom());
}

// The narrow tile: repository, two title lines, a meta line and the CI badge below each other.
// Space for the second title line is kept even when the title needs only one, so the lower lines
// sit at the same height in every tile.
void InboxTileDelegate::paintPaneTile(QPainter &painter, const QRect &rect, int row,
                                      const QDateTime &now) const
{
    const ReviewRequest &request = m_model.requestAt(row);
    const bool selected = m_model.isSelectedAt(row);
    if (selected)
        painter.fillRect(rect, theme::color::white);
    const QColor age = ageColor(request, now);
    const bool actionable = inbox::isActionable(request);
    // A selected tile gives up 24 px on the right instead of 10, which makes room for the 18 px
    // chevron drawn at the end.
    const QRect inner = rect.adjusted(10, 8, selected ? -24 : -10, -8);

    painter.setPen(Qt::NoPen);
    painter.setBrush(age);
    painter.drawEllipse(QRectF(inner.left(), inner.top() + 4, 6, 6));
    const int left = inner.left() + 12;
    const int width = inner.right() - left;
    int repoWidth = width;
    // The mark sits at the right end of the repository line. It is measured first, and the name is
    // elided 6 px before it.
    if (m_model.isNewSinceReviewAt(row)) {
        const QString mark = InboxListModel::newSinceReviewText();
        const PillStyle style = newSinceReviewStyle(theme::interfaceFont(9, QFont::DemiBold));
        const int markWidth = pillWidth(mark, style);
        paintPill(painter, left + width - markWidth, QRect(left, inner.top(), width, 14), mark,
                  style);
        repoWidth = qMax(0, width - markWidth - 6);
    }
    paintElided(painter, QRect(left, inner.top(), repoWidth, 14), request.repoShortName(),
                theme::codeFont(10), theme::color::muted);

    // Title on up to two lines.
    const QFont titleFont = theme::interfaceFont(12, QFont::Medium);
    // The layout is used only to find where the lines break; the drawing is left to paintElided(),
    // which can shorten the last one.
    const QFontMetrics metrics(titleFont);
    QTextLayout layout(request.title(), titleFont);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The length of a line is known only once its width is set, so this has to come before
        // textStart() and textLength() are read.
        line.setLineWidth(width);
        lines.append(request.title().mid(line.textStart(), line.textLength()));
        // When the title goes on past the second line, that line takes all the remaining text. It
        // is then too wide on purpose, and paintElided() cuts it with an ellipsis; with just the
        // wrapped part the title would look complete.
        if (lines.size() == 2 && line.textStart() + line.textLength() < request.title().size())
            lines.last() = request.title().mid(line.textStart());
    }
    layout.endLayout();
    const QColor titleColor = actionable ? theme::color::ink : theme::color::muted;
    for (int i = 0; i < lines.size(); ++i)
        paintElided(painter,
                    QRect(left, inner.top() + 16 + i * metrics.height(), width, metrics.height()),
                    lines[i].trimmed(), titleFont, titleColor);

    // Approval, number and age.
    const QRect meta(left, inner.top() + 16 + 2 * metrics.height() + 2, width, 14);
    int x = meta.left();
    if (request.approvalCount() > 0) {
        // The name may use at most half of the width, so a long one cannot push the number out of
        // the line.
        const QString by = request.approvedBy() ? QStringLiteral("✓ @") + *request.approvedBy()
                                                : QStringLiteral("✓");
        x += paintElided(painter, QRect(x, meta.top(), width / 2, meta.height()), by,
                         theme::interfaceFont(10, QFont::DemiBold), theme::color::accent) +
             6;
    }
    if (request.teamRequestOnly())
        x += paintPill(painter, x, meta, teamChipText(), teamPillStyle()) + 6;
    paintElided(painter, QRect(x, meta.top(), meta.right() - x, meta.height()),
                QStringLiteral("#%1").arg(request.number()), theme::codeFont(10),
                theme::color::muted);
    // Age shares the line with the number: it is aligned right across the whole width, while
    // approval, team pill and number run from the left.
    paintElided(painter, meta, request.ageLabel(now), theme::interfaceFont(11, QFont::Bold), age,
                Qt::AlignRight | Qt::AlignVCenter);
    paintCiBadge(painter, QRect(left, meta.bottom() + 2, width, 14), m_model.ciStatusAt(row));

    if (selected)
        paintGlyph(painter, QRectF(rect.right() - 22, rect.top(), 18, rect.height()),
                   theme::icon::chevronRight, 18, theme::color::accent);
    painter.setPen(QPen(theme::color::border, 1));
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void InboxTileDelegate::paintIssue(QPainter &painter, const QRect &rect,
                                   const AssignedIssue &issue) const
{
    const QRect inner = rect.adjusted(sidePadding, 0, -sidePadding, 0);
    paintGlyph(painter, QRectF(inner.left(), inner.top(), 12, inner.height()), theme::icon::circle,
               12, theme::color::violet);
    int x = inner.left() + 18;
    if (issue.provider() == ProviderType::gitlab) {
        x += paintElided(painter, QRect(x, inner.top(), 20, inner.height()), "GL",
                         theme::codeFont(10, QFont::Bold), theme::color::gitlab) +
             5;
    }
    // The number is measured ahead of the title, which has to stop 8 px before it. The font here
    // must be the one the number is drawn with below, or the gap is wrong.
    const QString number = QStringLiteral("#%1").arg(issue.number());
    const int numberWidth = QFontMetrics(theme::codeFont(10)).horizontalAdvance(number);
    // The repository gets a third of the rest, but never more than 110 px. In a row 300 px wide
    // without the provider tag that is (287 - 30) / 3 = 85 px; from about 360 px on the limit
    // applies.
    const int repoWidth = qMin(110, (inner.right() - x) / 3);
    x += paintElided(painter, QRect(x, inner.top(), repoWidth, inner.height()),
                     issue.repoShortName(), theme::codeFont(11), theme::color::text) +
         8;
    paintElided(painter, QRect(x, inner.top(), inner.right() - numberWidth - 8 - x, inner.height()),
                issue.title(), theme::interfaceFont(12), theme::color::ink);
    paintElided(painter, inner, number, theme::codeFont(10), theme::color::muted,
                Qt::AlignRight | Qt::AlignVCenter);
}

void InboxTileDelegate::paintBoardItem(QPainter &painter, const QRect &rect,
                                       const ProjectBoardItem &item) const
{
    const QRect inner = rect.adjusted(sidePadding, 0, -sidePadding, 0);
    if (item.isPr())
        paintGlyph(painter, QRectF(inner.left(), inner.top(), 12, inner.height()),
                   theme::icon::merge, 12, theme::color::accent);
    else
        paintGlyph(painter, QRectF(inner.left(), inner.top(), 12, inner.height()),
                   theme::icon::circle, 12, theme::color::violet);
    int x = inner.left() + 18;
    const int repoWidth = qMin(110, (inner.right() - x) / 3);
    x += paintElided(painter, QRect(x, inner.top(), repoWidth, inner.height()),
                     item.repoShortName(), theme::codeFont(11), theme::color::text) +
         8;
    // Stays 0 without a status, and the title then runs to 8 px before the edge. Otherwise the
    // pill is limited to a third of the inner width, so that a long status leaves room for the
    // title.
    int statusWidth = 0;
    const PillStyle statusStyle{theme::color::text,
                                theme::color::withAlpha(theme::color::muted, 0.18), Qt::transparent,
                                theme::interfaceFont(10, QFont::DemiBold)};
    if (item.status())
        statusWidth = qMin(pillWidth(*item.status(), statusStyle), inner.width() / 3);
    paintElided(painter, QRect(x, inner.top(), inner.right() - statusWidth - 8 - x, inner.height()),
                item.title(), theme::interfaceFont(12), theme::color::ink);
    if (item.status()) {
        // The text is shortened to 12 px less than the pill. In a row 300 px wide the inner width
        // is 276, the pill at most 92 and its text at most 80 px.
        const QString status = QFontMetrics(statusStyle.font)
                                   .elidedText(*item.status(), Qt::ElideRight, statusWidth - 12);
        paintPill(painter, inner.right() - statusWidth + 1, inner, status, statusStyle);
    }
}

// The separator is drawn on the top edge, so it divides the section from whatever precedes it, and
// the content starts one pixel lower.
void InboxTileDelegate::paintSection(QPainter &painter, const QRect &rect, char16_t icon,
                                     const QString &title, qint64 count) const
{
    painter.setPen(QPen(theme::color::border, 1));
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    const QRect inner = rect.adjusted(sidePadding, 1, -sidePadding, 0);
    paintGlyph(painter, QRectF(inner.left(), inner.top(), 14, inner.height()), icon, 14,
               theme::color::violet);
    const int x = inner.left() + 20;
    // The returned width is what the title really took, which lets the count follow 6 px behind it
    // instead of standing in a fixed column.
    const int width =
        paintElided(painter, QRect(x, inner.top(), inner.width() - 60, inner.height()), title,
                    theme::interfaceFont(12, QFont::Bold), theme::color::text);
    paintElided(painter, QRect(x + width + 6, inner.top(), 60, inner.height()),
                QString::number(count), theme::codeFont(11, QFont::Bold), theme::color::muted);
}

// ---- View --------------------------------------------------------------------------

InboxListView::InboxListView(ReviewState &state, bool paneTiles, QWidget *parent)
    : QListView(parent)
    , m_state(state)
    , m_model(this)
    , m_delegate(new InboxTileDelegate(m_model, paneTiles, this))
{
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlighted request comes from the model's selected key, so Qt's own selection is
    // switched off to avoid a second, competing one. The current index still exists, and
    // keyPressEvent() relies on it.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Row heights differ by kind, from 12 px for the gap to 92 px for a pane tile. With uniform
    // sizes the view would use one height for all of them.
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::clicked, this, &InboxListView::activate);
    // Set before the timer starts, so that the first tick already has a moment to compare with.
    m_agesCheckedAt = QDateTime::currentDateTimeUtc();
    m_ageTimer.setInterval(std::chrono::minutes(1));
    connect(&m_ageTimer, &QTimer::timeout, this, &InboxListView::repaintAges);
    m_ageTimer.start();
}

// New strings change no model data, so nothing would be repainted by itself; the whole viewport is
// updated instead.
void InboxListView::setStrings(const AppStrings *strings)
{
    m_delegate->setStrings(strings);
    viewport()->update();
}

void InboxListView::setCommentedLookup(CommentedLookup lookup)
{
    // Has to happen before the lookup is moved into the delegate. Each reported key then repaints
    // just that request, if it is in the list.
    if (lookup.follow)
        lookup.follow(
            this, [this](const QString &requestKey) { m_model.requestLooksChanged(requestKey); });
    m_delegate->setCommentedLookup(std::move(lookup));
}

// The caller supplies the items. Statuses and review marks are filled in here, and whatever it
// passed for them is thrown away. Both lists run parallel to the requests, one entry each in the
// same order.
void InboxListView::setContent(InboxListModel::Content content)
{
    content.ciStatuses.clear();
    for (const ReviewRequest &request : qAsConst(content.requests))
        content.ciStatuses.append(m_state.inbox().ciStatusFor(request));
    content.newSinceReview.clear();
    for (const ReviewRequest &request : qAsConst(content.requests))
        content.newSinceReview.append(m_state.movedSinceReview(request));
    // Without a selection the key keeps the value the caller passed.
    if (const auto &selected = m_state.selectedPr(); selected && m_state.isSelected(*selected))
        content.selectedKey = selected->key();
    // Read before the model changes and written back afterwards, so a refresh does not move the
    // list under the user. The scroll bar clamps the value if the list has become shorter.
    const int scroll = verticalScrollBar()->value();
    m_model.setContent(std::move(content));
    verticalScrollBar()->setValue(scroll);
}

// An empty set means that every status may have changed, not that none has. Keys without a request
// in this list are skipped. Holding a reference to the requests is fine here, because
// setCiStatus() touches only the status list.
void InboxListView::updateCiStatuses(const QSet<QString> &ciKeys)
{
    const QList<ReviewRequest> &requests = m_model.content().requests;
    if (ciKeys.isEmpty()) {
        for (int i = 0; i < requests.size(); ++i)
            m_model.setCiStatus(i, m_state.inbox().ciStatusFor(requests[i]));
        return;
    }
    for (const QString &key : ciKeys) {
        const int item = m_model.requestOfCiKey(key);
        if (item >= 0)
            m_model.setCiStatus(item, m_state.inbox().ciStatusFor(requests[item]));
    }
}

// Moves the highlight without a new snapshot. A selected request that the state no longer counts
// as selected clears it.
void InboxListView::updateSelection()
{
    const auto &selected = m_state.selectedPr();
    m_model.setSelectedKey(
        selected && m_state.isSelected(*selected) ? std::optional(selected->key()) : std::nullopt);
}

// Ages go stale with time alone, without any model change. Each minute this compares how a request
// looked at the last tick with how it looks now, and repaints only visible tiles where the label
// or the colour differs.
void InboxListView::repaintAges()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Stores the new moment and takes out the old one in a single step, so consecutive ticks cover
    // the time without a gap.
    const QDateTime before = std::exchange(m_agesCheckedAt, now);
    const QModelIndex top = indexAt(QPoint(0, 0));
    // Starts at the topmost visible row and stops at the first one below the viewport. Rows out of
    // sight need nothing, since paint() takes the current time when they scroll in.
    for (int row = top.isValid() ? top.row() : 0; row < m_model.rowCount(); ++row) {
        const QModelIndex index = m_model.index(row);
        if (visualRect(index).top() > viewport()->height())
            break;
        if (m_model.kindAt(row) != InboxListModel::RowKind::request)
            continue;
        const ReviewRequest &request = m_model.requestAt(row);
        if (request.ageLabel(now) != request.ageLabel(before) ||
            ageColor(request, now) != ageColor(request, before))
            update(index);
    }
}

// Goes past QListView's handler, which would lay out the list again, straight to the base class,
// which only repaints. This holds because a changed row keeps its kind and so its height; once a
// height depends on content, the call has to go to QListView.
void InboxListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QVector<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Return or Space without a modifier does the same as a click on the current row. All other keys,
// among them the arrows that move the current row, stay with QListView.
void InboxListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        activate(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

// The common end of mouse and keyboard. Requests are opened in the app, issues and board items in
// the browser; headings, the hint and the gap can be clicked as well but do nothing.
void InboxListView::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    switch (m_model.kindAt(row)) {
    case InboxListModel::RowKind::request: {
        // A selection that fails shows its error in the viewer.
        startDetached(m_state.selectPr(m_model.requestAt(row)), this);
        break;
    }
    case InboxListModel::RowKind::issue:
        m_state.openInBrowser(m_model.issueAt(row).url());
        break;
    case InboxListModel::RowKind::boardItem:
        m_state.openInBrowser(m_model.boardItemAt(row).url());
        break;
    case InboxListModel::RowKind::issuesSection:
    case InboxListModel::RowKind::boardSection:
    case InboxListModel::RowKind::searchHint:
    case InboxListModel::RowKind::gap:
        break;
    }
}

} // namespace quillbay
