/*
 * Two checkable pills and a notice row mirror the diff scope that ReviewState holds. A click asks
 * the state for a scope and changes no text here; the state's interdiffChanged signal then runs
 * refresh(), which derives the checked pill, the commit count, the notice and its colour from the
 * interdiff. Since the widget keeps no scope of its own, refresh() can run at any time.
 */
#include "ui/reviews/diff_scope_bar.h"

#include "state/review_state.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillbay {

namespace {

namespace color = theme::color;

constexpr int shortShaLength = 7;

// %3 stands twice in the checked rule, so the accent colours both text and border. The fill is
// written as #AARRGGBB, because the plain name() leaves out the alpha and would give a solid pill.
QString pillStyle()
{
    return QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %2;"
                          "border-radius:9px;padding:2px 9px;font-family:Inter;font-size:11px;"
                          "font-weight:600;}"
                          "QPushButton:checked{color:%3;background:%4;border-color:%3;}")
        .arg(color::text.name(), color::border.name(), color::accent.name(),
             color::withAlpha(color::accent, 0.12).name(QColor::HexArgb));
}

QPushButton *makePill(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(pillStyle());
    return button;
}

} // namespace

DiffScopeBar::DiffScopeBar(ReviewState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_all(makePill(this))
    , m_since(makePill(this))
    , m_notice(plainLabel(this, theme::interfaceFont(11), color::text))
    , m_wholeDiff(new QPushButton(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->addWidget(m_all);
    pills->addWidget(m_since);
    pills->addStretch(1);
    column->addLayout(pills);
    auto *noticeRow = new QHBoxLayout;
    m_notice->setWordWrap(true);
    noticeRow->addWidget(m_notice, 1);
    m_wholeDiff->setText(QStringLiteral("Ganzen Diff anzeigen"));
    m_wholeDiff->setCursor(Qt::PointingHandCursor);
    noticeRow->addWidget(m_wholeDiff);
    column->addLayout(noticeRow);

    m_all->setText(allChangesLabel());
    connect(m_all, &QPushButton::clicked, this,
            [this] { m_state.setDiffScope(ReviewInterdiff::Scope::all); });
    connect(m_since, &QPushButton::clicked, this,
            [this] { m_state.setDiffScope(ReviewInterdiff::Scope::sinceReview); });
    connect(m_wholeDiff, &QPushButton::clicked, this,
            [this] { m_state.setDiffScope(ReviewInterdiff::Scope::all); });
    connect(&m_state, &ReviewState::interdiffChanged, this, &DiffScopeBar::refresh);
    refresh();
}

QString DiffScopeBar::allChangesLabel()
{
    return QStringLiteral("Alle Änderungen");
}

QString DiffScopeBar::sinceReviewLabel(std::optional<qint64> commits)
{
    const QString label = QStringLiteral("Seit meinem letzten Review");
    // An unknown count is not zero: nullopt gives the bare label, while 0 adds "(0 Commits)" and 1
    // adds "(1 Commit)".
    if (!commits)
        return label;
    return label + (*commits == 1 ? QStringLiteral(" (1 Commit)")
                                  : QStringLiteral(" (%1 Commits)").arg(*commits));
}

void DiffScopeBar::refresh()
{
    const ReviewInterdiff &interdiff = m_state.interdiff();
    // Without a target the whole bar hides. The return has to come before the target is
    // dereferenced for its fromHead.
    setVisible(interdiff.target().has_value());
    if (!interdiff.target())
        return;
    const bool since = interdiff.scope() == ReviewInterdiff::Scope::sinceReview;
    // A clicked pill has already flipped its own check, so both are set from the state.
    // setChecked() does not emit clicked, so this cannot loop back into setDiffScope().
    m_all->setChecked(!since);
    m_since->setChecked(since);
    m_since->setText(sinceReviewLabel(interdiff.commitCount()));
    const QString reviewed = interdiff.target()->fromHead.left(shortShaLength);

    QString notice;
    QColor tone = color::text;
    // The first match wins: loading hides an error or a missing base, and the plain text comes
    // last. In the whole-diff scope no branch matches, so the notice stays empty and is hidden
    // below.
    if (since && interdiff.isLoading()) {
        notice = QStringLiteral("Änderungen seit %1 werden geladen …").arg(reviewed);
    } else if (since && interdiff.error()) {
        notice = *interdiff.error();
        tone = color::error;
    } else if (since && interdiff.baseGone()) {
        notice = QStringLiteral("Der zuletzt geprüfte Stand %1 ist nach einem Force-Push nicht "
                                "mehr Teil des Requests: es gibt keine Änderungen seit dem "
                                "letzten Review.")
                     .arg(reviewed);
        tone = color::amber;
    } else if (since) {
        notice = QStringLiteral("Änderungen seit %1. Kommentieren lassen sich nur Zeilen, die "
                                "auch im aktuellen Diff stehen.")
                     .arg(reviewed);
    }
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    setTextColor(m_notice, tone);
    m_wholeDiff->setVisible(since && interdiff.baseGone());
}

} // namespace quillbay
