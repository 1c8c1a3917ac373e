/*
 * Shows what the model covered and what it found, and turns clicks on a finding into signals.
 * present() is the entry point: it compares the incoming values with the copies kept from the last
 * call, then updates the coverage line, the toggle and the rows where they differ. refreshToggle()
 * works from the stored coverage, so a click on the toggle can call it without new data. Rows sit
 * in the row layout in the order of the findings, and the button lookups rely on that.
 */
#include "ui/analysis/analysis_findings_view.h"

#include "l10n/app_strings.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillbay {

namespace {

namespace color = theme::color;

constexpr int shownCharacters = 70;
constexpr int rowsHeight = 150;

// "🔴 src/auth.go:12 — the finding's first line", cut to fit a row.
QString rowText(const AnalysisFinding &finding)
{
    QString place = finding.path;
    if (finding.line)
        place += QLatin1Char(':') + QString::number(*finding.line);
    QString first = finding.text.section(QLatin1Char('\n'), 0, 0);
    // The file is named already: keep what the model said about it.
    const qsizetype dash = first.indexOf(QStringLiteral(" — "));
    // With the first line "src/auth.go:12 — token never expires" the text after the three
    // characters of the separator is kept, "token never expires". A first line without the
    // separator stays whole.
    if (dash >= 0)
        first = first.mid(dash + 3);
    QString text = (finding.critical ? QStringLiteral("🔴 ") : QString()) + place +
                   QStringLiteral(" — ") + first;
    // A row of 71 or more characters keeps 69 and gains "…", so it ends at 70. If the last kept
    // unit is the first half of a surrogate pair, it is dropped too, since half a pair would show
    // as a broken character.
    if (text.size() > shownCharacters) {
        qsizetype cut = shownCharacters - 1;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QStringLiteral("…");
    }
    return text;
}

} // namespace

AnalysisFindingsView::AnalysisFindingsView(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    m_coverage = plainLabel(this, theme::interfaceFont(11, QFont::DemiBold), color::muted);
    m_coverage->setWordWrap(true);
    top->addWidget(m_coverage, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setAutoRaise(true);
    m_toggle->setFont(theme::interfaceFont(11));
    m_toggle->setCursor(Qt::PointingHandCursor);
    top->addWidget(m_toggle);
    column->addLayout(top);
    m_missing = plainLabel(this, theme::codeFont(10), color::muted);
    m_missing->setWordWrap(true);
    m_missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_missing->hide();
    column->addWidget(m_missing);

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(rowsHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget(scroll);
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    column->addWidget(scroll);

    connect(m_toggle, &QToolButton::clicked, this, [this] {
        // The strings are null until the first present(), so the click has nothing to label the
        // toggle with before then.
        m_missingOpen = !m_missingOpen;
        if (m_texts)
            refreshToggle(*m_texts);
    });
    hide();
}

void AnalysisFindingsView::present(const std::optional<AnalysisCoverage> &coverage,
                                   const QList<AnalysisFinding> &findings, const AppStrings &texts)
{
    // Stored before the early return, so that a later click on the toggle uses the strings of the
    // latest call. Just the pointer is kept: the strings must outlive their use here.
    m_texts = &texts;
    const bool sameLanguage = m_shownLanguage == texts.languageCode;
    if (sameLanguage && coverage == m_shownCoverage && findings == m_shownFindings)
        return;
    m_shownLanguage = texts.languageCode;
    // Other coverage means another list of files, so it starts folded. The comparison has to come
    // before m_shownCoverage is overwritten.
    if (coverage != m_shownCoverage)
        m_missingOpen = false;
    m_shownCoverage = coverage;
    setVisible(coverage.has_value() || !findings.isEmpty());
    m_coverage->setVisible(coverage.has_value());
    if (coverage) {
        m_coverage->setText(coverage->line());
        setTextColor(m_coverage, coverage->isComplete() ? color::accent : color::amber);
    }
    refreshToggle(texts);
    // A change of language rebuilds the rows even for the same findings, because their tooltips
    // contain translated text.
    if (!sameLanguage || findings != m_shownFindings) {
        m_shownFindings = findings;
        rebuildFindings(texts);
    }
}

void AnalysisFindingsView::refreshToggle(const AppStrings &texts)
{
    const bool anyNotSeen = m_shownCoverage && (!m_shownCoverage->missing.isEmpty() ||
                                                !m_shownCoverage->leftOut.isEmpty());
    m_toggle->setVisible(anyNotSeen);
    m_toggle->setText(m_missingOpen ? texts.hideMissingFiles : texts.showMissingFiles);
    m_missing->setVisible(anyNotSeen && m_missingOpen);
    // The list is put together when it is open; while it is folded, the label keeps its old text
    // unseen.
    if (!anyNotSeen || !m_missingOpen)
        return;
    QString list;
    if (!m_shownCoverage->missing.isEmpty())
        list +=
            QStringLiteral("Nicht geprüft:\n") + m_shownCoverage->missing.join(QLatin1Char('\n'));
    if (!m_shownCoverage->leftOut.isEmpty()) {
        if (!list.isEmpty())
            list += QStringLiteral("\n\n");
        list += QStringLiteral("Ausgelassen (generiert/vendored):\n") +
                m_shownCoverage->leftOut.join(QLatin1Char('\n'));
    }
    m_missing->setText(list);
}

void AnalysisFindingsView::rebuildFindings(const AppStrings &texts)
{
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted. The stretch at the end has no widget, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_shownFindings.size(); ++i) {
        const AnalysisFinding &finding = m_shownFindings[i];
        auto *row = new QWidget(m_rows);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        auto *show = new QToolButton(row);
        show->setObjectName(QStringLiteral("show"));
        show->setAutoRaise(true);
        show->setCursor(Qt::PointingHandCursor);
        show->setFont(theme::codeFont(10));
        // A single "&" in a button's text marks a shortcut key and would vanish. Doubling comes
        // after the cut, so the added characters neither count towards the length nor get split.
        show->setText(rowText(finding).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The tooltip is rich text because of its <br>, so the model's words are escaped first and
        // a "<" in them shows as itself.
        show->setToolTip(
            texts.showInDiff.toHtmlEscaped() + QStringLiteral("<br>") +
            finding.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        show->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        show->setStyleSheet(QStringLiteral("QToolButton{text-align:left;color:%1;}")
                                .arg((finding.critical ? color::error : color::text).name()));
        // The handlers capture copies, as the finding is a reference into a list that the next
        // present() may replace.
        const QString path = finding.path;
        const std::optional<int> at = finding.line;
        connect(show, &QToolButton::clicked, this,
                [this, path, at] { Q_EMIT showRequested(path, at); });
        line->addWidget(show, 1);
        if (finding.line) {
            auto *comment = new GlyphButton(theme::icon::comment, 14, row);
            comment->setObjectName(QStringLiteral("comment"));
            comment->setGlyph(theme::icon::comment, color::violet);
            comment->setToolTip(texts.commentOnLine.toHtmlEscaped());
            comment->setCursor(Qt::PointingHandCursor);
            const QString text = finding.text;
            const int number = *finding.line;
            connect(comment, &GlyphButton::clicked, this,
                    [this, path, number, text] { Q_EMIT commentRequested(path, number, text); });
            line->addWidget(comment);
        }
        m_rowLayout->addWidget(row);
    }
    m_rowLayout->addStretch(1);
    m_scroll->setVisible(!m_shownFindings.isEmpty());
}

QToolButton *AnalysisFindingsView::showButton(int finding) const
{
    // Row and finding share an index. The index just past the last row reaches the stretch, which
    // has no widget, and one beyond that gives no item; both return null.
    QLayoutItem *item = m_rowLayout->itemAt(finding);
    return item && item->widget() ? item->widget()->findChild<QToolButton *>(QStringLiteral("show"))
                                  : nullptr;
}

QWidget *AnalysisFindingsView::commentButton(int finding) const
{
    QLayoutItem *item = m_rowLayout->itemAt(finding);
    return item && item->widget() ? item->widget()->findChild<QWidget *>(QStringLiteral("comment"))
                                  : nullptr;
}

} // namespace quillbay
