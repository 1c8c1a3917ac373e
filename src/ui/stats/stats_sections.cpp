/*
 * Builds the statistics sections into one or two column layouts and keeps them in step with the
 * review state. The StatsSections constructor creates the painted bodies, captions them and adds
 * them to a layout. refresh() then reads the inbox, decides which sections show and passes the
 * numbers to the bodies' setters, which store them and request a repaint; the bodies never read
 * the state themselves. The members hold the bodies as plain widgets, so each static_cast relies
 * on the type the constructor created.
 */
#include "ui/stats/stats_sections.h"

#include "state/review_state.h"
#include "ui/stats/stats_figures.h"
#include "ui/widgets/glyph.h"
#include "ui/reviews/request_paint.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr qint64 minutesPerDay = 24 * 60;

// refresh() fills the fields by position, so their order matters. The colour applies to icon,
// label and value alike, and an empty subLabel leaves its line out.
struct Card
{
    QString label;
    QString subLabel;
    QString value;
    QColor color;
    char16_t icon;
};

// Four metric cards in two rows of two.
class MetricCards : public QWidget
{
public:
    explicit MetricCards(QWidget *parent)
        : QWidget(parent)
    {
        // Two 74 px rows and the 8 px gap make 156 px; paintEvent() uses the same measures.
        setFixedHeight(2 * 74 + 8);
    }
    void setCards(QList<Card> cards)
    {
        m_cards = std::move(cards);
        update();
    }
    const QList<Card> &cards() const { return m_cards; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The columns share what the gap leaves: at a width of 308 each card gets 150 px.
        const int cardWidth = (width() - 8) / 2;
        for (int i = 0; i < m_cards.size(); ++i) {
            const Card &card = m_cards[i];
            // i % 2 picks the column and i / 2 the row, 82 being a card's height plus the gap.
            // With 150 px cards, card 3 starts at x 158, y 82.
            const QRect rect((i % 2) * (cardWidth + 8), (i / 2) * 82, cardWidth, 74);
            painter.setPen(QPen(theme::color::border, 1));
            painter.setBrush(theme::color::white);
            // The half pixel inset puts the centre of the 1 px pen in the middle of a pixel, so
            // the border stays sharp and inside the card.
            painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            paintGlyph(painter, QRectF(rect.left() + 10, rect.top() + 8, 14, 16), card.icon, 14,
                       card.color);
            paintElided(painter, QRect(rect.left() + 28, rect.top() + 8, rect.width() - 36, 16),
                        card.label, theme::interfaceFont(11, QFont::DemiBold), card.color);
            if (!card.subLabel.isEmpty())
                paintElided(painter,
                            QRect(rect.left() + 10, rect.top() + 24, rect.width() - 20, 12),
                            card.subLabel, theme::interfaceFont(9), theme::color::muted);
            // The value starts at y 38 with or without a sub label, so the values of a row line
            // up.
            paintElided(painter, QRect(rect.left() + 10, rect.top() + 38, rect.width() - 20, 30),
                        card.value, theme::codeFont(24, QFont::Bold), card.color);
        }
    }

private:
    QList<Card> m_cards;
};

class LegendRow
{
public:
    // x and y are the top left corner of a 16 px line; the 4 px offset centres the 8 px dot in it.
    static void paint(QPainter &painter, int x, int y, const QColor &color, const QString &label)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, y + 4, 8, 8));
        paintElided(painter, QRect(x + 12, y, 120, 16), label, theme::interfaceFont(10),
                    theme::color::text);
    }
};

// The to-review and approved shares of the pending list.
class WorkloadBar : public QWidget
{
public:
    explicit WorkloadBar(QWidget *parent)
        : QWidget(parent)
    {
        // Holds the 20 px bar and the legend line, which runs from y 28 to 44.
        setFixedHeight(46);
    }
    // pending is what both shares are measured against; when it is 0, only the empty track and the
    // legend are drawn.
    void setCounts(qint64 toReview, qint64 approved, qint64 pending)
    {
        m_toReview = toReview;
        m_approved = approved;
        m_pending = pending;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(0, 0, width(), 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(theme::color::border, 0.5));
        painter.drawRoundedRect(bar, 6, 6);
        const std::array<int, 2> flex = workloadFlex(m_toReview, m_approved, m_pending);
        const int total = flex[0] + flex[1];
        if (total > 0) {
            painter.save();
            // The segments are plain rectangles. The clip rounds their outer corners like the
            // track and leaves the edge where they meet straight.
            QPainterPath clip;
            clip.addRoundedRect(bar, 6, 6);
            painter.setClipPath(clip);
            // Divides by the sum of the two rounded shares, which need not be 100, so the segments
            // fill the whole bar. With 3 to review and 1 approved of 4 pending the shares are 75
            // and 25, and a 300 px bar splits at 225.
            const qreal firstWidth = bar.width() * flex[0] / total;
            const QList<std::tuple<QRectF, QColor, qint64>> segments{
                {QRectF(0, 0, firstWidth, 20), theme::color::amber, m_toReview},
                {QRectF(firstWidth, 0, bar.width() - firstWidth, 20), theme::color::muted,
                 m_approved}};
            for (const auto &[rect, color, count] : segments) {
                // A small share can round to nothing: 1 of 300 pending gives 0 and draws no
                // segment.
                if (rect.width() <= 0)
                    continue;
                painter.fillRect(rect, color);
                // The count decides, not the width: 3 of 3 fills the bar but carries no number.
                if (count >= 4) {
                    painter.setPen(theme::color::white);
                    painter.setFont(theme::codeFont(10, QFont::Bold));
                    painter.drawText(rect, Qt::AlignCenter, QString::number(count));
                }
            }
            // Drops the clip, which would otherwise cut away the legend below the bar.
            painter.restore();
        }
        LegendRow::paint(painter, 0, 28, theme::color::amber, QStringLiteral("Zu prüfen"));
        LegendRow::paint(painter, 100, 28, theme::color::muted, QStringLiteral("Mit Approval"));
    }

private:
    qint64 m_toReview = 0;
    qint64 m_approved = 0;
    qint64 m_pending = 0;
};

// Directly assigned requests against those that come from the board.
class SourceBreakdown : public QWidget
{
public:
    explicit SourceBreakdown(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(40);
    }
    void setCounts(qint64 direct, qint64 board)
    {
        m_direct = direct;
        m_board = board;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Two equal chips with 8 px between them; the second one starts at half + 8.
        const int half = (width() - 8) / 2;
        paintChip(painter, QRect(0, 0, half, height()), theme::icon::person,
                  QStringLiteral("Direkt zugewiesen"), m_direct, theme::color::accent);
        paintChip(painter, QRect(half + 8, 0, half, height()), theme::icon::board,
                  QStringLiteral("Über Board"), m_board, theme::color::violet);
    }

private:
    static void paintChip(QPainter &painter, const QRect &rect, char16_t icon, const QString &label,
                          qint64 count, const QColor &color)
    {
        painter.setPen(QPen(theme::color::withAlpha(color, 0.3), 1));
        painter.setBrush(theme::color::withAlpha(color, 0.08));
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintGlyph(painter, QRectF(rect.left() + 8, rect.top(), 14, rect.height()), icon, 14,
                   color);
        const QString value = QString::number(count);
        // Measured in the font the count is drawn with, since the label gets only what the count
        // leaves. In a 146 px chip an 18 px count starts at 118, and the label runs from 28 to
        // 116.
        const int valueWidth =
            QFontMetrics(theme::codeFont(14, QFont::Bold)).horizontalAdvance(value);
        paintElided(
            painter,
            QRect(rect.left() + 28, rect.top(), rect.width() - 40 - valueWidth, rect.height()),
            label, theme::interfaceFont(11, QFont::DemiBold), color);
        paintElided(painter, rect.adjusted(0, 0, -10, 0), value, theme::codeFont(14, QFont::Bold),
                    color, Qt::AlignRight | Qt::AlignVCenter);
    }

    qint64 m_direct = 0;
    qint64 m_board = 0;
};

// The mean age of the unapproved requests.
class AverageAge : public QWidget
{
public:
    explicit AverageAge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(30);
    }
    // Label, colour and verdict all come from the same age here, so they cannot disagree when
    // painted.
    void setAge(std::chrono::minutes age)
    {
        m_label = averageAgeLabel(age);
        // Only whole days count: 4319 minutes are still 2 days and "Im Rahmen", 4320 are 3 and
        // "Engpass".
        const qint64 days = age.count() / minutesPerDay;
        m_color = ageColorForDays(days);
        m_verdict = days < 3 ? QStringLiteral("Im Rahmen") : QStringLiteral("Engpass");
        update();
    }
    QString label() const { return m_label; }
    QString verdict() const { return m_verdict; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintGlyph(painter, QRectF(0, 0, 16, height()), theme::icon::clock, 16, m_color);
        paintElided(painter, QRect(22, 0, width() / 2, height()), m_label,
                    theme::codeFont(16, QFont::Bold), m_color);
        paintElided(painter, rect(), m_verdict, theme::interfaceFont(11, QFont::DemiBold), m_color,
                    Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    QString m_label;
    QString m_verdict;
    QColor m_color;
};

// Four rows of counts by age, each a bar of count ÷ total.
class AgeDistribution : public QWidget
{
public:
    explicit AgeDistribution(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(4 * 22);
    }
    // The buckets must come in the order of the labels in paintEvent(), youngest first. The total
    // is taken as given and not summed from them.
    void setCounts(std::array<qint64, 4> buckets, qint64 total)
    {
        m_buckets = buckets;
        m_total = total;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        static const std::array<QString, 4> labels{QStringLiteral("< 1d"), QStringLiteral("1–3d"),
                                                   QStringLiteral("3–7d"), QStringLiteral("> 7d")};
        const std::array<QColor, 4> colors{theme::color::accent, theme::color::amber,
                                           theme::color::amber, theme::color::error};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 4; ++i) {
            const QRect row(0, i * 22, width(), 22);
            paintElided(painter, QRect(row.left(), row.top(), 44, row.height()), labels[i],
                        theme::codeFont(11), theme::color::text);
            // Leaves 50 px on the left for the label and 36 px on the right for the count; 6 px
            // above and below centre the bar in its 22 px row.
            const QRectF track(50, row.top() + 6, width() - 50 - 36, 10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::color::withAlpha(theme::color::border, 0.5));
            painter.drawRoundedRect(track, 4, 4);
            // Guards the division when there is nothing to count. With 3 of 12 the share is 0.25,
            // which fills 50 px of a 200 px track.
            const qreal share = m_total < 1 ? 0 : qreal(m_buckets[i]) / m_total;
            if (share > 0) {
                painter.setBrush(theme::color::withAlpha(colors[i], 0.4));
                painter.drawRoundedRect(
                    QRectF(track.left(), track.top(), track.width() * share, track.height()), 4, 4);
            }
            paintElided(painter, row, QString::number(m_buckets[i]),
                        theme::codeFont(11, QFont::Bold), colors[i],
                        Qt::AlignRight | Qt::AlignVCenter);
        }
    }

private:
    std::array<qint64, 4> m_buckets{0, 0, 0, 0};
    qint64 m_total = 0;
};

// Repositories with unapproved requests, largest first.
class RepoBars : public QWidget
{
public:
    explicit RepoBars(QWidget *parent)
        : QWidget(parent)
    {}
    // Expects the rows sorted largest first, because paintEvent() scales to the first one.
    void setRows(QList<QPair<QString, qint64>> rows)
    {
        m_rows = std::move(rows);
        // The height follows the number of rows, 5 rows taking 110 px, so the layout moves
        // whatever stands below.
        setFixedHeight(int(m_rows.size()) * 22);
        update();
    }
    const QList<QPair<QString, qint64>> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bars are relative to the largest repository and not to the sum: counts of 8 and 2
        // draw a full bar and a quarter.
        const qint64 largest = m_rows.isEmpty() ? 0 : m_rows.first().second;
        const int countWidth = 30;
        // Names get three sevenths of the width beside the counts and bars the rest: at 310 px
        // that is 120 and 160. Multiplying first keeps the integer division from losing the
        // fraction.
        const int nameWidth = (width() - countWidth) * 3 / 7;
        for (int i = 0; i < m_rows.size(); ++i) {
            const QRect row(0, i * 22, width(), 22);
            // Only the drawing shortens the name; rows() keeps the full one.
            paintElided(painter, QRect(0, row.top(), nameWidth - 6, row.height()),
                        repoShortNameOf(m_rows[i].first), theme::codeFont(11), theme::color::text);
            const QRectF track(nameWidth, row.top() + 6, width() - nameWidth - countWidth, 10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::color::withAlpha(theme::color::border, 0.5));
            painter.drawRoundedRect(track, 4, 4);
            const qreal share = largest < 1 ? 0 : qreal(m_rows[i].second) / largest;
            painter.setBrush(theme::color::amber);
            if (share > 0)
                painter.drawRoundedRect(
                    QRectF(track.left(), track.top(), track.width() * share, track.height()), 4, 4);
            paintElided(painter, row, QString::number(m_rows[i].second),
                        theme::codeFont(11, QFont::Bold), theme::color::amber,
                        Qt::AlignRight | Qt::AlignVCenter);
        }
    }

private:
    QList<QPair<QString, qint64>> m_rows;
};

QLabel *sectionCaption(const QString &text, QWidget *parent)
{
    QLabel *label = captionLabel(text, parent);
    // The space around a section is part of its caption, so hiding the caption removes the gap as
    // well.
    label->setContentsMargins(0, 10, 0, 4);
    return label;
}

} // namespace

// left and leftHost are required. right and rightHost belong together: when right is null, the age
// and repository sections go into the left column too. As a child of leftHost this object is
// deleted with it, so its owner must not delete it separately.
StatsSections::StatsSections(ReviewState &state, QWidget *leftHost, QVBoxLayout *left,
                             QWidget *rightHost, QVBoxLayout *right, int maxRepos, bool withIssues)
    : QObject(leftHost)
    , m_state(state)
    , m_maxRepos(maxRepos)
    , m_cards(new MetricCards(leftHost))
    , m_workload(new WorkloadBar(leftHost))
    , m_source(new SourceBreakdown(leftHost))
    , m_avg(new AverageAge(right ? rightHost : leftHost))
    , m_distribution(new AgeDistribution(right ? rightHost : leftHost))
    , m_repos(new RepoBars(right ? rightHost : leftHost))
{
    QWidget *host = leftHost;
    // Not configured: a chart icon over the hint, centred in the first column.
    m_notConfigured = new QLabel(QStringLiteral("GitHub verbinden\nfür Statistiken"), host);
    auto *hint = static_cast<QLabel *>(m_notConfigured);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(theme::interfaceFont(12));
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, theme::color::muted);
    hint->setPalette(palette);
    hint->setMinimumHeight(160);
    // Added before the sections, so the hint stands at the top of the column; while hidden it
    // takes no room.
    left->addWidget(m_notConfigured);

    QVBoxLayout *second = right ? right : left;
    // The cards must be the first section added, as refresh() takes the first caption in
    // m_sectionLabels to be theirs.
    m_content << addSection(left, QStringLiteral("HANDLUNGSBEDARF"), m_cards);
    m_workloadLabel = addSection(left, QStringLiteral("AUSLASTUNG"), m_workload);
    m_sourceLabel = addSection(left, QStringLiteral("HERKUNFT"), m_source);
    m_avgLabel = addSection(second, QStringLiteral("Ø ALTER (ZU PRÜFEN)"), m_avg);
    m_distributionLabel =
        addSection(second, QStringLiteral("ALTERSVERTEILUNG (ZU PRÜFEN)"), m_distribution);
    m_reposLabel = addSection(second, QStringLiteral("TOP REPOS (ZU PRÜFEN)"), m_repos);
    // The pill exists only on request, which is why refresh() tests m_issues before each use.
    if (withIssues) {
        m_issues = new QLabel(host);
        auto *pill = static_cast<QLabel *>(m_issues);
        pill->setTextFormat(Qt::PlainText);
        pill->setFont(theme::codeFont(11, QFont::Bold));
        pill->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; "
                                           "border-radius: 8px; padding: 1px 8px; }")
                                .arg(theme::color::violet.name()));
        // Keeps the pill as wide as its number instead of stretching it across the column.
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_issuesLabel = addSection(left, QStringLiteral("ZUGEWIESENE ISSUES"), m_issues);
    }
    // The stretch comes last and takes the spare height, so the visible sections stay together at
    // the top when others are hidden.
    left->addStretch(1);
    if (right)
        right->addStretch(1);
    connect(&m_state, &ReviewState::inboxChanged, this, &StatsSections::refresh);
    connect(&m_state, &ReviewState::accountsChanged, this, &StatsSections::refresh);
    // The signals report later changes only, so the first fill is done here, once every widget
    // exists.
    refresh();
}

// The body must already have its host as parent, because the caption is given the same one.
// Captions are recorded in the order of the calls, which is also the order visibleSections()
// reports.
QLabel *StatsSections::addSection(QVBoxLayout *layout, const QString &caption, QWidget *body)
{
    QLabel *label = sectionCaption(caption, body->parentWidget());
    layout->addWidget(label);
    layout->addWidget(body);
    m_sectionLabels.append(label);
    return label;
}

// Runs at construction and after each inbox or account change, and sets everything anew from the
// state, so it can be called at any time after the widgets are built.
void StatsSections::refresh()
{
    const bool configured = m_state.isConfigured();
    m_notConfigured->setVisible(!configured);
    // Switches caption and body together, so neither is left standing alone.
    const auto show = [configured](QLabel *label, QWidget *body, bool visible) {
        label->setVisible(configured && visible);
        body->setVisible(configured && visible);
    };
    show(m_sectionLabels.first(), m_cards, true);
    // Hides every section and leaves only the hint. The bodies keep their last numbers, so
    // cardValues() and repoRows() still return those; visibleSections() is empty.
    if (!configured) {
        for (QLabel *label : m_sectionLabels)
            label->hide();
        for (QWidget *body : {m_cards, m_workload, m_source, m_avg, m_distribution, m_repos})
            body->hide();
        if (m_issues)
            m_issues->hide();
        return;
    }

    // This count also decides whether the age sections show, and it is the total behind the age
    // distribution.
    const qint64 toReview = m_state.inbox().needsFirstReviewCount();
    const qint64 approved = m_state.inbox().approvedCount();
    const qint64 urgent = m_state.inbox().urgentCount();
    // Two cards change colour with their count: nothing to review turns the first from amber to
    // accent, and any urgent request turns the last from muted to error.
    static_cast<MetricCards *>(m_cards)->setCards(
        {{QStringLiteral("Zu prüfen"), QString(), QString::number(toReview),
          toReview == 0 ? theme::color::accent : theme::color::amber, theme::icon::review},
         {QStringLiteral("Mit ✓"), QString(), QString::number(approved), theme::color::muted,
          theme::icon::verified},
         {QStringLiteral("Erledigt"), QString(),
          QString::number(m_state.inbox().completedThisSession()), theme::color::accent,
          theme::icon::checkCircle},
         {QStringLiteral("Dringend"), QStringLiteral("ohne ✓, >3d"), QString::number(urgent),
          urgent == 0 ? theme::color::muted : theme::color::error, theme::icon::warning}});

    const qint64 pending = m_state.inbox().pendingCount();
    show(m_workloadLabel, m_workload, pending > 0);
    static_cast<WorkloadBar *>(m_workload)->setCounts(toReview, approved, pending);
    const qint64 board = m_state.inbox().boardOnlyCount();
    // The split is shown only if something came from the board: 5 direct and 0 from the board hide
    // it.
    show(m_sourceLabel, m_source, board > 0);
    static_cast<SourceBreakdown *>(m_source)->setCounts(m_state.inbox().directCount(), board);
    show(m_avgLabel, m_avg, toReview > 0);
    // The setters run for hidden sections too, so averageAgeText() follows the state even when
    // nothing is left to review.
    static_cast<AverageAge *>(m_avg)->setAge(m_state.inbox().avgActionableAge());
    show(m_distributionLabel, m_distribution, toReview > 0);
    static_cast<AgeDistribution *>(m_distribution)
        ->setCounts(m_state.inbox().actionableAgeBuckets(), toReview);
    // Keeps the first entries without sorting them, so the order of actionableByRepo() decides
    // which repositories remain. With a limit of 8, a list of 12 is cut to 8 and a list of 3 stays
    // whole.
    const QList<QPair<QString, qint64>> repos =
        m_state.inbox().actionableByRepo().mid(0, m_maxRepos);
    show(m_reposLabel, m_repos, !repos.isEmpty());
    static_cast<RepoBars *>(m_repos)->setRows(repos);
    if (m_issues) {
        show(m_issuesLabel, m_issues, m_state.inbox().issueCount() > 0);
        static_cast<QLabel *>(m_issues)->setText(QString::number(m_state.inbox().issueCount()));
    }
}

QStringList StatsSections::visibleSections() const
{
    QStringList captions;
    // isHidden() reports what refresh() set on the label itself. isVisible() would also be false
    // while the window or the page is not shown.
    for (QLabel *label : m_sectionLabels)
        if (!label->isHidden())
            captions << label->text();
    return captions;
}

// Returns the texts in card order: to review, approved, completed, urgent. The list is empty until
// refresh() has run once with reviews configured.
QStringList StatsSections::cardValues() const
{
    QStringList values;
    for (const Card &card : static_cast<MetricCards *>(m_cards)->cards())
        values << card.value;
    return values;
}

// Gives the full repository name with its count, in the order drawn and after the cut to
// m_maxRepos.
QStringList StatsSections::repoRows() const
{
    QStringList rows;
    for (const auto &[repo, count] : static_cast<RepoBars *>(m_repos)->rows())
        rows << QStringLiteral("%1 %2").arg(repo).arg(count);
    return rows;
}

// Holds the text of the last setAge() call and is empty before the first one.
QString StatsSections::averageAgeText() const
{
    return static_cast<AverageAge *>(m_avg)->label();
}

QString StatsSections::averageAgeVerdict() const
{
    return static_cast<AverageAge *>(m_avg)->verdict();
}

// Asks the hint's own flag, as visibleSections() does, so the answer does not depend on the window
// being open.
bool StatsSections::isNotConfiguredShown() const
{
    return !m_notConfigured->isHidden();
}

} // namespace quillbay
