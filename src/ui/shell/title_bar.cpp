/*
 * Draws the window's own title bar with its toggles, language picker, draggable title and window
 * buttons. A click on a toggle only leaves as a signal; its look changes when setStates is called.
 * Moving, maximizing, minimizing and closing go straight to the WindowControl. A language choice
 * travels from a menu row through LangMenu::chosen to LocaleState, whose changed signal makes the
 * bar set its texts again. The locale and the window control are held by reference, so both must
 * outlive the bar.
 */
#include "ui/shell/title_bar.h"

#include "services/start_detached.h"
#include "state/locale_state.h"
#include "ui/shell/window_control.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/spoken_tip.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int titleBarHeight = 32;

// One language row of the menu.
class LangMenuRow : public QAbstractButton
{
public:
    LangMenuRow(const QString &code, bool current, QWidget *parent)
        : QAbstractButton(parent)
        , m_code(code)
        , m_current(current)
    {
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(AppStrings::displayName(code));
        // Read as a choice among the languages, the current one chosen.
        setCheckable(true);
        // Exclusivity works among buttons with the same parent, here the menu, so no button group
        // is needed.
        setAutoExclusive(true);
        setChecked(current);
    }
    QSize sizeHint() const override { return {150, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), theme::color::pageBackground);
        const int checkWidth = 18;
        QRectF check(12, 0, checkWidth, height());
        // The tick follows the language the menu was built with, not the checked state, so a click
        // does not move it while the menu closes.
        if (m_current)
            paintGlyph(painter, check, theme::icon::check, 14, theme::color::accent);
        painter.setFont(theme::interfaceFont(11, QFont::Bold));
        painter.setPen(m_current ? theme::color::accent : theme::color::muted);
        const QString upper = m_code.toUpper();
        const int codeX = 12 + checkWidth + 4;
        // Each code gets the width of "WW", so the names line up whatever the code's letters:
        // codes start at 12 + 18 + 4 = 34, names at 34 + codeWidth + 8.
        const int codeWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("WW"));
        painter.drawText(QRect(codeX, 0, codeWidth, height()), Qt::AlignVCenter, upper);
        painter.setFont(theme::interfaceFont(12));
        painter.setPen(theme::color::text);
        painter.drawText(QRect(codeX + codeWidth + 8, 0, width(), height()), Qt::AlignVCenter,
                         AppStrings::displayName(m_code));
    }
    // paintEvent asks underMouse() for the hover fill, so a repaint is enough here and no flag is
    // kept.
    void enterEvent(QEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_code;
    bool m_current;
};

} // namespace

TitleBarButton::TitleBarButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // During construction this calls the sizeHint known to this class; an override in a derived
    // class would have no effect on the fixed size.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void TitleBarButton::setGlyph(char16_t codepoint, bool outlined)
{
    // Only stores the look; the glyph's color comes from setOn and its background from hovering,
    // and paintEvent combines the three.
    m_glyph = codepoint;
    m_outlined = outlined;
    update();
}

void TitleBarButton::setOn(bool on)
{
    m_on = on;
    update();
}

void TitleBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(theme::color::border, 0.6));
        painter.drawRoundedRect(rect(), 4, 4);
    }
    paintGlyph(painter, rect(), m_glyph, 14, m_on ? theme::color::accent : theme::color::muted,
               m_outlined ? GlyphStyle::outlined : GlyphStyle::filled);
}

void TitleBarButton::enterEvent(QEvent *)
{
    m_hovered = true;
    update();
}

void TitleBarButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

SysButton::SysButton(Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setFixedSize(sizeHint());
}

void SysButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor iconColor = theme::color::text;
    if (m_hovered) {
        // Only the close button swaps its icon color on hover, to white on the closeHover fill;
        // otherwise the icon keeps the text color.
        const bool close = m_kind == Kind::close;
        painter.fillRect(rect(), close ? theme::color::closeHover : theme::color::border);
        if (close)
            iconColor = theme::color::white;
    }
    paintGlyph(painter, rect(), m_kind == Kind::close ? theme::icon::close : theme::icon::dash, 14,
               iconColor);
}

void SysButton::enterEvent(QEvent *)
{
    m_hovered = true;
    update();
}

void SysButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

LangMenu::LangMenu(const QString &currentCode, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    // The menu deletes itself when closed, whether by a choice or by a click elsewhere, so
    // openMenu builds a new one each time and nothing may keep a pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 5, 1, 5);
    layout->setSpacing(0);
    for (const QString &code : AppStrings::supportedCodes()) {
        auto *row = new LangMenuRow(code, code == currentCode, this);
        connect(row, &QAbstractButton::clicked, this, [this, code] {
            // Closing only schedules the deletion, so the menu is still alive for the signal that
            // follows. The code is captured by copy because the handler runs long after the loop.
            close();
            Q_EMIT chosen(code);
        });
        layout->addWidget(row);
        m_rows.append(row);
    }
}

// Rounded by a mask: a translucent pop-up shows black corners without a compositor.
void LangMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 8, 8);
    // The mask does not scale with the widget, so it is computed again for each new size. It uses
    // the same radius of 8 as the border in paintEvent; the two must agree or the corners are cut
    // wrongly.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void LangMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::color::border, 1));
    painter.setBrush(theme::color::white);
    // Half a pixel inward, the 1 px pen covers whole pixels inside the widget instead of being
    // halved at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

LangPicker::LangPicker(LocaleState &locale, QWidget *parent)
    : QAbstractButton(parent)
    , m_locale(locale)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &LangPicker::openMenu);
}

QSize LangPicker::sizeHint() const
{
    return {28, titleBarHeight};
}

void LangPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(theme::interfaceFont(11, QFont::Bold));
    painter.setPen(theme::color::muted);
    painter.drawText(rect(), Qt::AlignCenter, m_locale.code().toUpper());
}

LangMenu *LangPicker::createMenu()
{
    auto *menu = new LangMenu(m_locale.code(), this);
    // The locale is both the receiver and the captured object, so the handler relies on neither
    // the picker nor the closing menu.
    connect(menu, &LangMenu::chosen, &m_locale, [locale = &m_locale](const QString &code) {
        startDetached(locale->setLocale(code), locale);
    });
    return menu;
}

void LangPicker::openMenu()
{
    LangMenu *menu = createMenu();
    // Fits the menu to its rows before it is placed and shown.
    menu->adjustSize();
    // A pop-up is a window of its own and moves in screen coordinates, hence mapToGlobal. For a
    // picker 32 px high the offset is (0, 34), which leaves a 2 px gap below it.
    menu->move(mapToGlobal(QPoint(0, height() + 2)));
    menu->show();
}

DragArea::DragArea(WindowControl &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
    , m_layout(new QHBoxLayout(this))
    , m_title(new QLabel(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    QFont font = theme::interfaceFont(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_title->setFont(font);
    m_title->setTextFormat(Qt::PlainText);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, theme::color::text);
    m_title->setPalette(palette);
    // With the minimum at 0 and the width hint ignored, a long title cannot widen the window or
    // push the buttons aside; the label takes the width left over and the text is cut to fit.
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_layout->addWidget(m_title, 1);
    // The label's width changes with the window: the cut follows it.
    m_title->installEventFilter(this);
    setTitle(QStringLiteral("Quillbay"));
}

void DragArea::setTitle(const QString &title)
{
    // The label holds only the cut text, so the full title is kept here to bring back more of it
    // when the window grows.
    m_fullTitle = title;
    elideTitle();
}

QString DragArea::shownTitle() const
{
    return m_title->text();
}

void DragArea::elideTitle()
{
    m_title->setText(
        m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, qMax(0, m_title->width())));
}

bool DragArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    // The resize is only observed; the base class result lets the label go on handling it.
    return QWidget::eventFilter(watched, event);
}

void DragArea::setStatusDot(QWidget *dot)
{
    // Index 0 puts the dot ahead of the title, and the layout makes the drag area its parent.
    m_layout->insertWidget(0, dot);
}

void DragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_window.startMove();
}

// The first press of a double click arrives as a normal press, so startMove has already been
// called by then.
void DragArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_window.toggleMaximized();
}

TitleBar::TitleBar(LocaleState &locale, WindowControl &window, QWidget *parent)
    : QWidget(parent)
    , m_locale(locale)
    , m_layout(new QHBoxLayout(this))
    , m_pin(new TitleBarButton(this))
    , m_compact(new TitleBarButton(this))
    , m_reviewMode(new TitleBarButton(this))
    , m_settings(new TitleBarButton(this))
    , m_langPicker(new LangPicker(locale, this))
    , m_dragArea(new DragArea(window, this))
    , m_minimize(new SysButton(SysButton::Kind::minimize, this))
    , m_close(new SysButton(SysButton::Kind::close, this))
{
    setFixedHeight(titleBarHeight);
    m_layout->setContentsMargins(8, 0, 0, 0);
    m_layout->setSpacing(0);
    for (QWidget *button :
         {static_cast<QWidget *>(m_pin), static_cast<QWidget *>(m_compact),
          static_cast<QWidget *>(m_reviewMode), static_cast<QWidget *>(m_settings)})
        m_layout->addWidget(button);
    m_layout->addWidget(m_langPicker);
    m_layout->addSpacing(4);
    // The stretch gives the drag area the spare width, which keeps minimize and close at the far
    // end.
    m_layout->addWidget(m_dragArea, 1);
    m_layout->addWidget(m_minimize);
    m_layout->addWidget(m_close);
    m_settings->setGlyph(theme::icon::tune);

    connect(m_pin, &QAbstractButton::clicked, this, &TitleBar::alwaysOnTopToggled);
    connect(m_compact, &QAbstractButton::clicked, this, &TitleBar::compactToggled);
    connect(m_reviewMode, &QAbstractButton::clicked, this, &TitleBar::reviewModeToggled);
    connect(m_settings, &QAbstractButton::clicked, this, &TitleBar::settingsToggled);
    connect(m_minimize, &QAbstractButton::clicked, this, [&window] { window.minimize(); });
    connect(m_close, &QAbstractButton::clicked, this, [&window] { window.close(); });
    connect(&locale, &LocaleState::changed, this, &TitleBar::retranslate);
    // Gives the toggles their first icons and, through retranslate(), sets the first tips. It
    // needs the buttons and the picker, so it comes last.
    setStates(true, false, true, true);
}

void TitleBar::setStates(bool alwaysOnTop, bool compact, bool reviewMode, bool settingsOpen)
{
    // These three are stored because retranslate() picks tips by them, also after a language
    // change. The settings tip is the same open or closed, so settingsOpen is not kept.
    m_alwaysOnTop = alwaysOnTop;
    m_compactOn = compact;
    m_reviewModeOn = reviewMode;
    // The pin keeps one icon and is outlined while off; the compact and review mode buttons swap
    // icons instead.
    m_pin->setGlyph(theme::icon::pin, !alwaysOnTop);
    m_pin->setOn(alwaysOnTop);
    m_compact->setGlyph(compact ? theme::icon::unfoldMore : theme::icon::unfoldLess);
    m_compact->setOn(compact);
    m_reviewMode->setGlyph(reviewMode ? theme::icon::closeFullscreen : theme::icon::openInFull);
    m_reviewMode->setOn(reviewMode);
    m_settings->setOn(settingsOpen);
    retranslate();
}

// The place is found from the picker, not from a fixed number: with four buttons at 0 to 3 and the
// picker at 4, the chip goes in at 5, ahead of the 4 px space.
void TitleBar::setUpdateChip(QWidget *chip)
{
    // The chip brings its own leading gap, so nothing is left behind while it is hidden.
    m_layout->insertWidget(m_layout->indexOf(m_langPicker) + 1, chip);
}

void TitleBar::retranslate()
{
    // Runs after a language change and after setStates, since the tips depend on both the strings
    // and the stored states.
    const AppStrings &strings = m_locale.strings();
    setSpokenTip(m_pin, m_alwaysOnTop ? strings.alwaysOnTopOn : strings.alwaysOnTopOff);
    setSpokenTip(m_compact, m_compactOn ? strings.fullView : strings.compactView);
    setSpokenTip(m_reviewMode, m_reviewModeOn ? strings.exitReviewMode : strings.reviewMode);
    setSpokenTip(m_settings, strings.settings);
    setSpokenTip(m_langPicker, strings.appLanguage);
    // The picker shows only the code; the reader says the language itself.
    m_langPicker->setAccessibleDescription(AppStrings::displayName(m_locale.code()));
    setSpokenTip(m_minimize, strings.minimize);
    setSpokenTip(m_close, strings.close);
    // The picker paints the locale's code itself, so a new language shows there only after a
    // repaint.
    m_langPicker->update();
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme::color::white);
}

} // namespace quillbay
