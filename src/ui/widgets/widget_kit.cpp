/*
 * Implements the small painted widgets and label helpers shared by the interface. The widgets
 * follow one pattern: a setter stores state and asks for a repaint, and paintEvent draws from that
 * state with the theme's colours. Sizes are tied to the painting, so the numbers in a size hint or
 * layout have to change together with those in the matching paintEvent. Child widgets such as the
 * line edit or a label handle the text, while the parent paints the frame or icon around them.
 */
#include "ui/widgets/widget_kit.h"

#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillbay {

void paintSpinnerArc(QPainter &painter, const QRectF &box, int angle, const QColor &color,
                     qreal penWidth)
{
    painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing angle turn clockwise: 24 degrees starts at -384, and the sweep is 4320.
    painter.drawArc(box, -angle * 16, 270 * 16);
}

QIcon spinnerIcon(int size, int angle, const QColor &color)
{
    // Falls back to 1.0 when no application object exists.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels but drawn in logical ones: size 16 at ratio 2 gives a 32 by 32
    // pixmap, while the arc below still works in 16 by 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for half of the 1.5 pen, which would otherwise be cut at the
    // edge.
    paintSpinnerArc(painter, QRectF(1, 1, size - 2, size - 2), angle, color, 1.5);
    return QIcon(pixmap);
}

Spinner::Spinner(int size, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    m_timer.setInterval(40);
    // A step of 24 degrees every 40 ms makes a full turn in 15 steps, about 600 ms; the modulo
    // takes 336 back to 0.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 24) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the width, but at least 1.5: a 24 pixel spinner gets a pen of 3, an 8 pixel one
    // gets 1.5.
    const qreal pen = qMax(1.5, width() / 8.0);
    paintSpinnerArc(painter, QRectF(rect()).adjusted(pen, pen, -pen, -pen), m_angle,
                    theme::color::accent, pen);
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

Placeholder::Placeholder(char16_t icon, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_label(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    // Reserves blank room above the label for the icon, which is painted and not a widget.
    // paintEvent counts back the same iconSize + 10 from the label's top, so the two must agree.
    layout->addSpacing(iconSize + 10);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(theme::interfaceFont(12));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, theme::color::muted);
    m_label->setPalette(palette);
    layout->addWidget(m_label);
    layout->addStretch(1);
}

// Leaves m_icon at 0, which makes paintEvent return early; the child Spinner draws itself.
Placeholder::Placeholder(int spinnerSize, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new Spinner(spinnerSize, this), 0, Qt::AlignHCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(theme::interfaceFont(12));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, theme::color::muted);
    m_label->setPalette(palette);
    layout->addWidget(m_label);
    layout->addStretch(1);
}

void Placeholder::setText(const QString &text)
{
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

QString Placeholder::text() const
{
    return m_label->text();
}

void Placeholder::paintEvent(QPaintEvent *)
{
    if (!m_icon)
        return;
    QPainter painter(this);
    const int top = m_label->geometry().top() - m_iconSize - 10;
    paintGlyph(painter, QRectF(0, top, width(), m_iconSize), m_icon, m_iconSize,
               theme::color::withAlpha(m_error ? theme::color::error : theme::color::muted, 0.7));
}

void Placeholder::setErrorStyle(bool error)
{
    m_error = error;
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, error ? theme::color::error : theme::color::muted);
    m_label->setPalette(palette);
    m_label->setWordWrap(error);
    // The palette change repaints the label, but the icon is painted by this widget and needs its
    // own update.
    update();
}

// ---- Search field ------------------------------------------------------------------

SearchField::SearchField(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new GlyphButton(theme::icon::close, 14, this))
{
    setFixedHeight(32);
    auto *layout = new QHBoxLayout(this);
    // The left margin of 30 clears the search icon, painted from x = 8 to 24.
    layout->setContentsMargins(30, 2, 6, 2);
    layout->setSpacing(4);
    m_edit->setFrame(false);
    m_edit->setFont(theme::interfaceFont(12));
    // Lets the rounded white box painted by the parent show through the edit.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Focus events go to the edit, not to this widget, yet the frame painted here depends on them.
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);
    static_cast<GlyphButton *>(m_clear)->setGlyph(theme::icon::close, theme::color::muted);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->hide();
    layout->addWidget(m_clear);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    // Clearing the edit emits its textChanged, so the handler above hides the cross and tells
    // listeners about the empty text.
    connect(m_clear, &QAbstractButton::clicked, m_edit, &QLineEdit::clear);
}

void SearchField::setPlaceholder(const QString &text)
{
    m_edit->setPlaceholderText(text);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // Passes the event on, so the edit still handles its focus change.
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    painter.setPen(QPen(focused ? theme::color::accent : theme::color::border, focused ? 1.5 : 1));
    painter.setBrush(theme::color::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    paintGlyph(painter, QRectF(8, 0, 16, height()), theme::icon::search, 16, theme::color::muted);
}

// ---- Chips and buttons -------------------------------------------------------------

FilterChip::FilterChip(QWidget *parent, Shape shape)
    : QAbstractButton(parent)
    , m_shape(shape)
{
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(shape == Shape::pill ? 11 : 12, QFont::DemiBold));
}

// Selection is a flag of its own, separate from the button's checked state. A click does not
// change it; the owner has to call this.
void FilterChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize FilterChip::sizeHint() const
{
    // For a text 40 pixels wide, a toggle asks for 64 by 28 and a pill for 60 by 22.
    if (m_shape == Shape::toggle)
        return {fontMetrics().horizontalAdvance(text()) + 24, 28};
    return {fontMetrics().horizontalAdvance(text()) + 20, 22};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pill = m_shape == Shape::pill;
    const QColor color = m_selected ? theme::color::accent : theme::color::muted;
    const QColor selectedFill = pill ? theme::color::withAlpha(color, 0.1) : theme::color::white;
    painter.setPen(QPen(m_selected ? color : theme::color::border, 1));
    painter.setBrush(m_selected ? selectedFill : QColor(Qt::transparent));
    // 11 is half of the pill's hinted height of 22, which gives fully round ends.
    const qreal radius = pill ? 11 : 8;
    // The half-pixel inset centres the 1 pixel outline on whole pixels, keeping it crisp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

StatChip::StatChip(QWidget *parent)
    : QWidget(parent)
{}

void StatChip::setValue(const QString &value, const QString &label, const QColor &color)
{
    if (value == m_value && label == m_label && color == m_color)
        return;
    m_value = value;
    m_label = label;
    m_color = color;
    // The size hint is measured from the value and label, so the layout must ask for it again.
    updateGeometry();
    update();
}

QSize StatChip::sizeHint() const
{
    // The 22 is 8 before the value, 5 between the texts and 9 after the label; the fonts must
    // match those in paintEvent or the text will not fit.
    const int width = QFontMetrics(theme::codeFont(13, QFont::Bold)).horizontalAdvance(m_value) +
                      QFontMetrics(theme::interfaceFont(11)).horizontalAdvance(m_label) + 22;
    return {width, 26};
}

void StatChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color::withAlpha(m_color, 0.1));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QFont valueFont = theme::codeFont(13, QFont::Bold);
    painter.setFont(valueFont);
    painter.setPen(m_color);
    painter.drawText(QRect(8, 0, width(), height()), Qt::AlignVCenter, m_value);
    const int x = 8 + QFontMetrics(valueFont).horizontalAdvance(m_value) + 5;
    painter.setFont(theme::interfaceFont(11));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter, m_label);
}

QLabel *plainLabel(QWidget *parent, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel *captionLabel(const QString &text, QWidget *parent, int pixelSize, qreal letterSpacing)
{
    QFont font = theme::interfaceFont(pixelSize, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    QLabel *label = plainLabel(parent, font, theme::color::muted);
    label->setText(text);
    return label;
}

void setStyleSheetIfChanged(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // Both roles are set because labels draw with WindowText and buttons with ButtonText.
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

GlyphButton::GlyphButton(char16_t icon, int size, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_size(size)
    , m_color(theme::color::muted)
{
    setCursor(Qt::PointingHandCursor);
    // Fixes the square from m_size, already set above: size 14 gives 22 by 22. setGlyph changes
    // the icon but not this size.
    setFixedSize(sizeHint());
}

void GlyphButton::setGlyph(char16_t icon, const QColor &color, bool outlined)
{
    m_icon = icon;
    m_color = color;
    m_outlined = outlined;
    update();
}

QSize GlyphButton::sizeHint() const
{
    return {m_size + 8, m_size + 8};
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (underMouse()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::color::withAlpha(theme::color::border, 0.6));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    paintGlyph(painter, QRectF(rect()), m_icon, m_size, m_color,
               m_outlined ? GlyphStyle::outlined : GlyphStyle::filled);
}

} // namespace quillbay
