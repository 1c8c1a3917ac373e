/*
 * Provides the building blocks of a quality view: a status with its check time, a row with branch
 * and change count, a titled section around other content, and lists of changed files and commits.
 * Setters store their data, and the painted blocks draw from those stored values. The branch row
 * and both lists return early when the data is equal, which saves repaints. Each list's height is
 * its row count times rowHeight, the same step its painting uses.
 */
#include "ui/quality/quality_blocks.h"

#include "ui/quality/status_indicator_widget.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int rowHeight = 24;

// Icon and text in a colour on a light tint with a border of that colour; returns its width.
int paintBadge(QPainter &painter, QPointF topLeft, char16_t icon, const QString &text,
               const QColor &color, bool alignRight = false)
{
    const QFont font = theme::interfaceFont(11, QFont::DemiBold);
    // Padding, icon, gap, text, padding: a 60 px text makes a badge 94 px wide. The text below
    // starts at 26 = 8 + 14 + 4 and ends 8 before the edge, which leaves it exactly the measured
    // width, so these numbers have to change together.
    const int width = 8 + 14 + 4 + QFontMetrics(font).horizontalAdvance(text) + 8;
    // With alignRight the given x is the badge's right edge, and the box grows to the left from
    // there.
    const QRectF box(alignRight ? topLeft.x() - width : topLeft.x(), topLeft.y(), width, 22);
    // Saved and restored so that the pen, brush and font set here do not carry over into the
    // caller's next drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::color::withAlpha(color, 0.45), 1));
    painter.setBrush(theme::color::withAlpha(color, 0.1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    paintGlyph(painter, QRectF(box.left() + 8, box.top() + 4, 14, 14), icon, 14, color);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box.adjusted(26, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
    return width;
}

QString elided(const QString &text, const QFont &font, int width, Qt::TextElideMode mode)
{
    // On a narrow widget the callers' subtraction can go below zero; such a width is treated as 0.
    return QFontMetrics(font).elidedText(text, mode, qMax(0, width));
}

} // namespace

// The match is exact, so a longer label such as "R100" falls through to the plain text colour, as
// does any letter not listed.
QColor fileStatusColor(const QString &label)
{
    if (label == QLatin1String("A"))
        return theme::color::teal;
    if (label == QLatin1String("D"))
        return theme::color::error;
    if (label == QLatin1String("R"))
        return theme::color::blue;
    if (label == QLatin1String("M"))
        return theme::color::amber;
    return theme::color::text;
}

StatusBlock::StatusBlock(QWidget *parent, bool withTime)
    : QWidget(parent)
    , m_indicator(new StatusIndicatorWidget(this))
    , m_time(new QLabel(this))
    , m_withTime(withTime)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(m_indicator, 0, Qt::AlignHCenter);
    layout->addWidget(m_time, 0, Qt::AlignHCenter);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(theme::interfaceFont(11));
    QPalette palette = m_time->palette();
    palette.setColor(QPalette::WindowText, theme::color::muted);
    m_time->setPalette(palette);
    // Stays hidden until setStatus() reports a finished check, as there is no time to show before
    // that.
    m_time->hide();
}

void StatusBlock::setStatus(ValidationStatus status, const QDateTime &checkedAt,
                            const QString &lastCheck)
{
    m_indicator->setStatus(status);
    // A check time makes sense for a finished check, whether it passed or failed. In other states
    // the label is hidden and keeps its old text.
    const bool finished = status == ValidationStatus::ok || status == ValidationStatus::error;
    m_time->setVisible(m_withTime && finished);
    // With the label "Last check" and a check at five past two this reads "Last check: 14:05:00".
    // The text is set even when the block was built without a time, but then the label stays
    // hidden.
    if (finished)
        m_time->setText(lastCheck + QStringLiteral(": ") +
                        checkedAt.toString(QStringLiteral("HH:mm:ss")));
}

BranchStatsRow::BranchStatsRow(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(28);
}

void BranchStatsRow::setData(const std::optional<QString> &branch, int changedFiles)
{
    if (branch == m_branch && changedFiles == m_changedFiles)
        return;
    m_branch = branch;
    m_changedFiles = changedFiles;
    update();
}

QString BranchStatsRow::branchText() const
{
    // The dash stands for a missing branch. paintEvent() tests the optional itself for the colour,
    // so a missing branch is muted as well.
    return m_branch.value_or(QStringLiteral("—"));
}

QString BranchStatsRow::countText() const
{
    // Zero and negative counts both read as no changes, and paintEvent() uses the same test for
    // colour and icon. A count of 3 gives "3 geändert".
    return m_changedFiles < 1 ? QStringLiteral("Keine Änderungen")
                              : QString::number(m_changedFiles) + QStringLiteral(" geändert");
}

void BranchStatsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor branchColor = m_branch ? theme::color::violet : theme::color::muted;
    const QColor countColor = m_changedFiles < 1 ? theme::color::muted : theme::color::amber;
    const char16_t countIcon = m_changedFiles < 1 ? theme::icon::checkCircle : theme::icon::edit;
    // The count badge is painted first because its width decides how much room the branch name
    // has. The x passed in is the right edge of the row.
    const int countWidth =
        paintBadge(painter, QPointF(width(), 3), countIcon, countText(), countColor, true);
    // The branch name gives way to the count badge.
    const QFont font = theme::interfaceFont(11, QFont::DemiBold);
    // The terms are the count badge, the branch badge's own 8 + 14 + 4 + 8 around its text, and 16
    // px of space between the two. At width 260 with a 94 px count badge, 116 px remain for the
    // name. The font above must equal the one in paintBadge(), or the name is shortened to the
    // wrong width.
    const int room = width() - countWidth - 8 - 8 - 14 - 4 - 8 - 8;
    paintBadge(painter, QPointF(0, 3), theme::icon::branch,
               elided(branchText(), font, room, Qt::ElideRight), branchColor);
}

QualitySection::QualitySection(const QString &title, bool withCount, QWidget *content,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont font = theme::interfaceFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    titleLabel->setFont(font);
    QPalette palette = titleLabel->palette();
    palette.setColor(QPalette::WindowText, theme::color::muted);
    titleLabel->setPalette(palette);
    header->addWidget(titleLabel);
    // m_count is created here or not at all, which is why setCount() and countText() test it
    // first.
    if (withCount) {
        m_count = new QLabel(this);
        m_count->setTextFormat(Qt::PlainText);
        m_count->setFont(theme::codeFont(10, QFont::Bold));
        m_count->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; "
                                              "border-radius: 7px; padding: 0 6px; }")
                                   .arg(theme::color::text.name(), theme::color::border.name()));
        header->addWidget(m_count);
    }
    // The stretch takes the spare width, so title and count stay together on the left.
    header->addStretch();
    layout->addLayout(header);
    // Adding the content to the layout makes it a child of this section, which deletes it along
    // with itself.
    layout->addWidget(content);
}

void QualitySection::setCount(int count)
{
    // Without a count label the call is ignored, so a caller need not know how the section was
    // built.
    if (m_count)
        m_count->setText(QString::number(count));
}

QString QualitySection::countText() const
{
    return m_count ? m_count->text() : QString();
}

FileChangeList::FileChangeList(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FileChangeList::setChanges(const QList<GitFileChange> &changes)
{
    if (changes == m_changes)
        return;
    m_changes = changes;
    // The height must follow the data, since a fixed-height widget is not resized by its layout: 5
    // changes take 120 px, and an empty list shrinks to 0.
    setFixedHeight(sizeHint().height());
    update();
}

QSize FileChangeList::sizeHint() const
{
    return {260, int(m_changes.size()) * rowHeight};
}

void FileChangeList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont mono = theme::codeFont(11);
    const QFont letterFont = theme::codeFont(10, QFont::Bold);
    for (int i = 0; i < m_changes.size(); ++i) {
        const GitFileChange &change = m_changes[i];
        const int top = i * rowHeight;
        const QString label = change.label();
        const QColor color = fileStatusColor(label);
        // The 18 px box sits 3 px below the row's top, which centres it in the 24 px row.
        const QRectF box(0, top + 3, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(color, 0.12));
        painter.drawRoundedRect(box, 4, 4);
        painter.setFont(letterFont);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter, label);

        // The file name gets twice the width share of the directory part.
        const int textLeft = 26;
        const int room = width() - textLeft;
        const QString dir = change.dirPrefix();
        painter.setFont(mono);
        int nameLeft = textLeft;
        if (!dir.isEmpty()) {
            // The directory takes its natural width up to a third of the room. At width 260 the
            // room is 234, so a long directory is cut to 78 px and the name keeps 156. A 30 px
            // directory takes just 30, and the name starts at 56.
            const int dirRoom = qMin(room / 3, QFontMetrics(mono).horizontalAdvance(dir));
            painter.setPen(theme::color::muted);
            painter.drawText(QRect(textLeft, top, dirRoom, rowHeight),
                             Qt::AlignVCenter | Qt::AlignLeft,
                             elided(dir, mono, dirRoom, Qt::ElideLeft));
            nameLeft += dirRoom;
        }
        painter.setPen(theme::color::text);
        // Without a directory nameLeft is still textLeft, so the name gets the whole room.
        painter.drawText(QRect(nameLeft, top, width() - nameLeft, rowHeight),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         elided(change.fileName(), mono, width() - nameLeft, Qt::ElideRight));
    }
}

CommitList::CommitList(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CommitList::setCommits(const QList<GitCommit> &commits)
{
    if (commits == m_commits)
        return;
    m_commits = commits;
    // As in the file list, the fixed height has to be renewed whenever the number of rows changes.
    setFixedHeight(sizeHint().height());
    update();
}

QSize CommitList::sizeHint() const
{
    return {260, int(m_commits.size()) * rowHeight};
}

void CommitList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont hashFont = theme::codeFont(10);
    const QFont subjectFont = theme::interfaceFont(12);
    const QFont dateFont = theme::interfaceFont(10);
    for (int i = 0; i < m_commits.size(); ++i) {
        const GitCommit &commit = m_commits[i];
        const int top = i * rowHeight;
        // The hash is measured per row, so its length may vary between commits; the 10 px give 5
        // on each side of the centred text.
        const int hashWidth = QFontMetrics(hashFont).horizontalAdvance(commit.hash()) + 10;
        const QRectF hashBox(0, top + 4, hashWidth, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(theme::color::border, 0.7));
        painter.drawRoundedRect(hashBox, 4, 4);
        painter.setFont(hashFont);
        painter.setPen(theme::color::text);
        painter.drawText(hashBox, Qt::AlignCenter, commit.hash());

        // The date is never shortened. Its measured width is set aside at the right edge before
        // the subject gets its share.
        const int dateWidth = QFontMetrics(dateFont).horizontalAdvance(commit.relativeDate());
        painter.setFont(dateFont);
        painter.setPen(theme::color::muted);
        painter.drawText(QRect(width() - dateWidth, top, dateWidth, rowHeight),
                         Qt::AlignVCenter | Qt::AlignRight, commit.relativeDate());

        const int subjectLeft = hashWidth + 8;
        // The subject takes what is left between hash and date, with 8 px free on either side. At
        // width 260 with a 52 px hash box and a 60 px date it starts at 60 and has 132 px. If
        // nothing is left, the value can turn negative, which elided() clamps.
        const int subjectRoom = width() - subjectLeft - dateWidth - 8;
        painter.setFont(subjectFont);
        painter.setPen(theme::color::text);
        painter.drawText(QRect(subjectLeft, top, subjectRoom, rowHeight),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         elided(commit.subject(), subjectFont, subjectRoom, Qt::ElideRight));
    }
}

} // namespace quillbay
