/*
 * Provides a toolbar button and the panel for teaching the model from the selected pull request.
 * The button draws itself from the profile and the locale, with a badge counting the stored
 * lessons. The panel takes free text, combines it with the selected request and its files through
 * lessonFrom(), and hands the result to TrainingState, whose change notification then updates
 * button and status line alike. The two classes do not know each other: the host passes the open
 * state to setPanelOpen() and reacts to closeRequested.
 */
#include "ui/training/learn_panel.h"

#include "state/locale_state.h"
#include "state/review_state.h"
#include "state/training_state.h"
#include "ui/training/lesson_capture.h"
#include "ui/training/training_widgets.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace quillbay {

namespace {

using namespace std::chrono_literals;

constexpr auto savedNoticeTime = 2s;
constexpr int glyphSize = 14;

// The word carries its leading space, so callers append it directly to the number: 1 gives "1
// Lektion", 0 and 3 give "0 Lektionen" and "3 Lektionen".
QString lessonsWord(int count)
{
    return count == 1 ? QStringLiteral(" Lektion") : QStringLiteral(" Lektionen");
}

int lessonCount(const TrainingState &training)
{
    return int(training.profile().reviewLessons().size());
}

} // namespace

LearnButton::LearnButton(TrainingState &training, LocaleState &locale, QWidget *parent)
    : QAbstractButton(parent)
    , m_training(training)
    , m_locale(locale)
{
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(11, QFont::DemiBold));
    connect(&training, &TrainingState::changed, this, &LearnButton::refresh);
    connect(&locale, &LocaleState::changed, this, &LearnButton::refresh);
    refresh();
}

// Needs a team model name in the profile. Within this class it affects only colour and tooltip;
// the button is not disabled by it.
bool LearnButton::isAvailable() const
{
    return !m_training.profile().customModelName().isEmpty();
}

void LearnButton::setPanelOpen(bool open)
{
    m_panelOpen = open;
    update();
}

void LearnButton::refresh()
{
    const AppStrings &strings = m_locale.strings();
    setText(strings.aiLearn);
    setToolTip(isAvailable() ? strings.aiLearnSubtitle : strings.createModelFirst);
    // The size hint depends on the text and the lesson count, and either may just have changed, so
    // the layout has to ask again.
    updateGeometry();
    update();
}

// Must add up the same distances that paintEvent() steps through. For a text 40 wide and no
// lessons the width is 8 + 14 + 4 + 40 + 8 = 74; a badge adds its own width plus a gap of 4.
QSize LearnButton::sizeHint() const
{
    const int count = lessonCount(m_training);
    const int badge = count > 0 ? badgeWidth(count) + 4 : 0;
    return {8 + glyphSize + 4 + fontMetrics().horizontalAdvance(text()) + badge + 8, 26};
}

void LearnButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isAvailable() ? theme::color::violet : theme::color::muted;
    // The tint marks the open panel and takes the button's current colour, so it is violet or
    // muted along with the text.
    if (m_panelOpen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(color, 0.12));
        painter.drawRoundedRect(rect(), 6, 6);
    }
    // x moves from left to right: glyph at 8, text at 26 and, for a text 40 wide, the badge at 70.
    int x = 8;
    paintGlyph(painter, QRectF(x, 0, glyphSize, height()), theme::icon::psychology, glyphSize,
               color);
    x += glyphSize + 4;
    painter.setFont(font());
    painter.setPen(color);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth + 4;
    // Without lessons no badge is drawn, matching sizeHint(), which then reserves no room. At the
    // hinted height of 26 the badge starts at (26 - 16) / 2 = 5.
    if (const int count = lessonCount(m_training); count > 0)
        paintBadge(painter, QRect(x, (height() - 16) / 2, badgeWidth(count), 16), count);
}

LearnPanel::LearnPanel(TrainingState &training, ReviewState &reviews, LocaleState &locale,
                       QWidget *parent)
    : QWidget(parent)
    , m_training(training)
    , m_reviews(reviews)
    , m_close(new GlyphButton(theme::icon::close, 14, this))
    , m_text(new QPlainTextEdit(this))
    , m_statusIcon(new QLabel(this))
    , m_status(new QLabel(this))
    , m_learn(new QPushButton(this))
{
    setObjectName(QStringLiteral("learnPanel"));
    // A plain QWidget subclass does not paint a style sheet background or border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The colours are translucent, so they are written as HexArgb; the default name() would drop
    // the alpha part.
    setStyleSheet(
        QStringLiteral("#learnPanel { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; }")
            .arg(theme::color::withAlpha(theme::color::violet, 0.05).name(QColor::HexArgb),
                 theme::color::withAlpha(theme::color::violet, 0.3).name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *icon = makeIcon(theme::icon::psychology, 14, theme::color::violet, this);
    auto *caption = makeCaption(QStringLiteral("KI-REVIEW-LEARN"), theme::color::violet, 10, this);
    m_close->setGlyph(theme::icon::close, theme::color::muted);
    m_close->setAccessibleName(locale.strings().close);
    m_text->setAccessibleName(locale.strings().aiLearn);
    header->addWidget(icon);
    header->addWidget(caption, 1);
    header->addWidget(m_close);
    layout->addLayout(header);

    auto *explanation = new QLabel(
        QStringLiteral("Erkläre, was an diesem PR wichtig ist oder warum du so entschieden hast. "
                       "Das Modell lernt deinen Review-Stil."),
        this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setFont(theme::interfaceFont(11));
    explanation->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::text.name()));
    layout->addWidget(explanation);

    m_text->setPlaceholderText(
        QStringLiteral("z.B. \"Hier fehlt Rate-Limiting, das ist laut unseren Standards..."));
    m_text->setFont(theme::interfaceFont(12));
    // Tab moves on to the next control instead of inserting a tab character, which keeps the panel
    // usable by keyboard.
    m_text->setTabChangesFocus(true);
    // Lets the field grow between two and four lines, with 14 extra for frame and padding. At a
    // line spacing of 15 that is 44 to 74 pixels.
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setMinimumHeight(2 * line + 14);
    m_text->setMaximumHeight(4 * line + 14);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid "
                                         "%1; border-radius: 6px; padding: 3px; }")
                              .arg(theme::color::border.name()));
    layout->addWidget(m_text);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    // The check mark is set once; refreshStatus() only shows or hides it.
    m_statusIcon->setPixmap(glyphIcon(theme::icon::check, 12, theme::color::accent).pixmap(12, 12));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(theme::interfaceFont(10));
    m_learn->setIcon(glyphIcon(theme::icon::save, 14, theme::color::white));
    m_learn->setText(locale.strings().learn);
    m_learn->setCursor(Qt::PointingHandCursor);
    m_learn->setFont(theme::interfaceFont(11, QFont::DemiBold));
    m_learn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                          "none; border-radius: 6px; padding: 5px 10px; }")
                               .arg(theme::color::violet.name()));
    footer->addWidget(m_statusIcon);
    footer->addWidget(m_status, 1);
    footer->addWidget(m_learn);
    layout->addLayout(footer);

    m_savedTimer.setSingleShot(true);
    m_savedTimer.setInterval(savedNoticeTime);
    // The flag is reset before the refresh, which then falls through to the ordinary count text.
    connect(&m_savedTimer, &QTimer::timeout, this, [this] {
        m_justSaved = false;
        refreshStatus();
    });
    connect(m_close, &QAbstractButton::clicked, this, &LearnPanel::closeRequested);
    connect(m_learn, &QPushButton::clicked, this, &LearnPanel::saveLesson);
    connect(&training, &TrainingState::changed, this, &LearnPanel::refreshStatus);
    // Renews the three strings that the constructor took from the locale.
    connect(&locale, &LocaleState::changed, this, [this, &locale] {
        m_learn->setText(locale.strings().learn);
        m_close->setAccessibleName(locale.strings().close);
        m_text->setAccessibleName(locale.strings().aiLearn);
    });
    refreshStatus();
}

QString LearnPanel::statusText() const
{
    return m_status->text();
}

// Without a selected pull request, or when lessonFrom() yields no lesson, nothing happens and the
// typed text stays in place. The field is cleared only after the lesson has been handed over.
void LearnPanel::saveLesson()
{
    const auto &request = m_reviews.selectedPr();
    if (!request)
        return;
    const auto lesson = lessonFrom(m_text->toPlainText(), *request, m_reviews.prFiles());
    if (!lesson)
        return;
    m_training.addReviewLesson(*lesson);
    m_text->clear();
    m_justSaved = true;
    // Starting a running timer restarts it, so a second save within two seconds shows the notice
    // for the full time again.
    m_savedTimer.start();
    // A refresh triggered by addReviewLesson() would have run before m_justSaved was set, so the
    // notice needs this call of its own.
    refreshStatus();
}

// The saved notice outranks the count texts. After a first lesson it reads "Gespeichert! 1 Lektion
// · beim nächsten Build aktiv", and once the timer has run out "1 Lektion gespeichert · beim
// nächsten Build aktiv". The count is read from the profile each time, so changes made elsewhere
// show up as well.
void LearnPanel::refreshStatus()
{
    const int count = lessonCount(m_training);
    QString text;
    QColor color = theme::color::muted;
    if (m_justSaved) {
        text = QStringLiteral("Gespeichert! %1").arg(count) + lessonsWord(count) +
               QStringLiteral(" · beim nächsten Build aktiv");
        color = theme::color::accent;
    } else if (count == 0) {
        text = QStringLiteral("Noch keine Lektionen · wird beim nächsten Modell-Build übernommen");
    } else {
        text = QString::number(count) + lessonsWord(count) +
               QStringLiteral(" gespeichert · beim nächsten Build aktiv");
    }
    m_statusIcon->setVisible(m_justSaved);
    m_status->setText(text);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

} // namespace quillbay
