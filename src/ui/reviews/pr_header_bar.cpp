/*
 * Shows the selected request above its diff: title, repository line, CI and approval pills, file
 * and line counts. PillButton and TwoLineTitle paint themselves and report sizes that depend on
 * their text. PrHeaderBar creates its widgets once; refresh() then copies the request, its CI
 * status and its files from ReviewState into them and ends with refreshViewed(), which redoes the
 * viewed count alone. The click handlers read the state when clicked, so they need no reconnecting
 * when the selection changes.
 */
#include "ui/reviews/pr_header_bar.h"

#include "l10n/accessible_texts.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/request_paint.h"
#include "ui/widgets/flow_area.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/spoken_tip.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quillbay {

PillButton::PillButton(QWidget *parent)
    : QAbstractButton(parent)
{}

void PillButton::setPill(const QString &text, const PillStyle &style)
{
    setText(text);
    m_style = style;
    // The size hint depends on the text and the style's font, so the layout must ask again;
    // update() is needed as well, because a change of colours alone leaves the size as it was.
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const
{
    // The height is that of the font plus 4, so a font 13 high gives a pill of 17.
    return {pillWidth(text(), m_style) + 1, QFontMetrics(m_style.font).height() + 4};
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPill(painter, 0, rect(), text(), m_style);
}

TwoLineTitle::TwoLineTitle(QWidget *parent)
    : QWidget(parent)
{
    setFont(theme::interfaceFont(13, QFont::DemiBold));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth(); with the size hint alone it would plan for one line
    // and cut off the second.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TwoLineTitle::setText(const QString &text)
{
    // A refresh with the same title causes no new layout.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QStringList TwoLineTitle::lines(int width) const
{
    // Measuring and painting both wrap through here, so the height reserved matches the lines
    // drawn.
    return wrappedLines(m_text, font(), width, 2);
}

int TwoLineTitle::heightForWidth(int width) const
{
    // An empty title still takes up one line. With a line spacing of 16, two lines need 32.
    return qMax(1, int(lines(width).size())) * QFontMetrics(font()).lineSpacing();
}

QSize TwoLineTitle::sizeHint() const
{
    // Only a starting width, which the expanding policy lets grow; the height is for a single
    // line.
    return {200, QFontMetrics(font()).lineSpacing()};
}

void TwoLineTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(theme::color::ink);
    const QFontMetrics metrics(font());
    // drawText() takes the baseline, not the top: with ascent 12 and spacing 16 the lines sit at
    // 12 and 28.
    int y = metrics.ascent();
    for (const QString &line : lines(width())) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

PrHeaderBar::PrHeaderBar(ReviewState &state, LocaleState &locale, std::function<void()> onBack,
                         QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_title(new TwoLineTitle(this))
    , m_link(new GlyphButton(theme::icon::openInNew, 15, this))
    , m_meta(plainLabel(this, theme::codeFont(11), theme::color::muted))
    , m_ci(new PillButton(this))
    , m_approval(new PillButton(this))
    , m_fileCount(plainLabel(this, theme::interfaceFont(11), theme::color::muted))
    , m_viewed(plainLabel(this, theme::codeFont(11, QFont::DemiBold), theme::color::muted))
    , m_additions(plainLabel(this, theme::codeFont(11, QFont::DemiBold), theme::color::teal))
    , m_deletions(plainLabel(this, theme::codeFont(11, QFont::DemiBold), theme::color::error))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The automatic background is filled with the Window colour of the palette, so white goes into
    // that role.
    palette.setColor(QPalette::Window, theme::color::white);
    setPalette(palette);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 12, 8);
    row->setSpacing(8);
    // Without a callback there is no back button, which is why refresh() tests m_back.
    if (onBack) {
        auto *back = new GlyphButton(theme::icon::arrowBack, 18, this);
        back->setGlyph(theme::icon::arrowBack, theme::color::text);
        m_back = back;
        connect(back, &QAbstractButton::clicked, this, std::move(onBack));
        row->addWidget(back, 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->addWidget(m_title, 1);
    static_cast<GlyphButton *>(m_link)->setGlyph(theme::icon::openInNew, theme::color::muted);
    m_link->setCursor(Qt::PointingHandCursor);
    first->addWidget(m_link, 0, Qt::AlignTop);
    column->addLayout(first);
    // The chips wrap under the repository line in a narrow column.
    auto *second = new FlowArea(this);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_meta, m_ci, m_approval})
        widget->setParent(second);
    column->addWidget(second);
    row->addLayout(column, 1);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(8);
    counts->addWidget(m_fileCount);
    counts->addWidget(m_viewed);
    counts->addWidget(m_additions);
    counts->addWidget(m_deletions);
    row->addLayout(counts);

    // This pill only informs; disabled, it takes no clicks.
    m_approval->setEnabled(false);
    connect(m_link, &QAbstractButton::clicked, this, [this] {
        if (const auto &selected = m_state.selectedPr())
            m_state.openInBrowser(selected->url());
    });
    connect(m_ci, &QAbstractButton::clicked, this, [this] {
        if (!m_state.selectedPr())
            return;
        // The status is looked up afresh, as it may have changed or lost its address since the
        // pill was drawn.
        if (const auto status = m_state.inbox().ciStatusFor(*m_state.selectedPr());
            status && status->webUrl())
            m_state.openInBrowser(*status->webUrl());
    });
    refresh();
}

void PrHeaderBar::refresh()
{
    const AppStrings &strings = m_locale.strings();
    const std::optional<ReviewRequest> &selected = m_state.selectedPr();
    // These texts depend on the language alone, so they are set before the return below and stay
    // right with nothing selected.
    setSpokenTip(m_link, strings.openInBrowser);
    if (m_back)
        m_back->setAccessibleName(AccessibleTexts::forCode(m_locale.code()).back);
    // The widgets keep what they showed for the request before.
    if (!selected)
        return;
    m_title->setText(selected->title());
    m_meta->setText(
        QStringLiteral("%1  ·  #%2  ·  @%3")
            .arg(selected->repo(), QString::number(selected->number()), selected->author()));

    const std::optional<CiStatus> status = m_state.inbox().ciStatusFor(*selected);
    const std::optional<CiHeaderPill> ci = ciHeaderPill(status);
    m_ci->setVisible(ci.has_value());
    // Reading status in this block relies on ciHeaderPill() giving a pill only when there is a
    // status.
    if (ci) {
        m_ci->setPill(ci->text, ci->style);
        const bool linked = status->webUrl().has_value();
        // The same button serves one request after another, so each property is also reset for a
        // status without an address; otherwise the hand cursor or tip of the last one would
        // remain.
        m_ci->setEnabled(linked);
        m_ci->setCursor(linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_ci->setToolTip(linked ? QStringLiteral("CI-Details öffnen") : QString());
        m_ci->setAccessibleDescription(linked ? AccessibleTexts::forCode(m_locale.code()).ciDetails
                                              : QString());
    }

    m_approval->setVisible(selected->approvalCount() > 0);
    if (selected->approvalCount() > 0) {
        // A known name wins over the count: three approvals with a name read "Approved · @name",
        // without one "Approved · 3×". A single approval without a name is just "Approved".
        QString text = QStringLiteral("Approved");
        if (selected->approvedBy())
            text += QStringLiteral(" · @") + *selected->approvedBy();
        else if (selected->approvalCount() >= 2)
            text += QStringLiteral(" · %1×").arg(selected->approvalCount());
        m_approval->setPill(text, {theme::color::accent,
                                   theme::color::withAlpha(theme::color::accent, 0.12),
                                   theme::color::withAlpha(theme::color::accent, 0.35),
                                   theme::interfaceFont(10, QFont::DemiBold), theme::icon::check});
    }

    const QList<PrFile> &files = m_state.prFiles();
    const bool hasFiles = !files.isEmpty();
    // Summed over all files: additions of 5 and 7 show as "+12".
    qint64 additions = 0;
    qint64 deletions = 0;
    for (const PrFile &file : files) {
        additions += file.additions();
        deletions += file.deletions();
    }
    m_fileCount->setText(strings.fileCount(files.size()));
    m_additions->setText(QStringLiteral("+%1").arg(additions));
    m_deletions->setText(QStringLiteral("-%1").arg(deletions));
    // With no files the texts would read as zeros, so the labels are hidden instead.
    for (QLabel *label : {m_fileCount, m_additions, m_deletions})
        label->setVisible(hasFiles);
    refreshViewed();
}

void PrHeaderBar::refreshViewed()
{
    const qint64 total = m_state.prFiles().size();
    const qint64 viewed = m_state.viewedFileCount();
    m_viewed->setText(QStringLiteral("%1/%2").arg(viewed).arg(total));
    // Accent once everything is viewed: 5/5 gets it, 3/5 stays muted. Testing total keeps 0/0 from
    // counting as done.
    setTextColor(m_viewed,
                 total > 0 && viewed >= total ? theme::color::accent : theme::color::muted);
    // Appears with the first viewed file, so 0/5 is not shown.
    m_viewed->setVisible(total > 0 && viewed > 0);
}

QString PrHeaderBar::titleText() const
{
    return m_title->text();
}

QString PrHeaderBar::metaText() const
{
    return m_meta->text();
}

QString PrHeaderBar::fileCountText() const
{
    return m_fileCount->isHidden() ? QString() : m_fileCount->text();
}

QString PrHeaderBar::totalsText() const
{
    // Does not ask whether the labels are hidden, unlike fileCountText(): after a refresh for a
    // request without files this is "+0 -0".
    return m_additions->text() + QLatin1Char(' ') + m_deletions->text();
}

} // namespace quillbay
