/*
 * Supplies the building blocks of the training form: captioned sections, text fields, labels,
 * notes and icons, all coloured and sized from the theme. Single-line and multi-line fields share
 * one style template, so a change there alters both. The factory functions hand back widgets owned
 * by the parent they are given.
 */
#include "ui/training/training_widgets.h"

#include "ui/widgets/decorative.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillbay {

namespace {

const QString fieldStyle = QStringLiteral(
    "border: 1px solid %1; border-radius: 6px; background: %2; color: %3; padding: 4px 6px;");

// Wraps the shared declarations in a type selector and adds a focus rule. For "QLineEdit" the
// result is "QLineEdit { border: … } QLineEdit:focus { border-color: … }", so focus changes the
// border colour alone.
QString styleOf(const char *type)
{
    return QString::fromLatin1(type) + QStringLiteral(" { ") +
           fieldStyle.arg(theme::color::border.name(), theme::color::pageBackground.name(),
                          theme::color::ink.name()) +
           QStringLiteral(" } ") + QString::fromLatin1(type) +
           QStringLiteral(":focus { border-color: %1; }").arg(theme::color::accent.name());
}

} // namespace

TrainingSection::TrainingSection(const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_caption(makeCaption(caption, theme::color::muted, 10, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_caption);

    // The selector names this one box, because a bare declaration or a QFrame selector would also
    // put the border on frames and labels placed inside it.
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("trainingSectionBox"));
    box->setStyleSheet(QStringLiteral("#trainingSectionBox { background: white; border: 1px solid "
                                      "%1; border-radius: 8px; }")
                           .arg(theme::color::border.name()));
    m_body = new QVBoxLayout(box);
    m_body->setContentsMargins(12, 10, 12, 12);
    m_body->setSpacing(6);
    layout->addWidget(box);
}

void TrainingSection::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QString TrainingSection::caption() const
{
    return m_caption->text();
}

ProfileTextArea::ProfileTextArea(int minLines, const QString &hint, QWidget *parent)
    : QPlainTextEdit(parent)
{
    setPlaceholderText(hint);
    // The hint is the only label the field shows.
    setAccessibleName(hint);
    setFont(theme::interfaceFont(12));
    setStyleSheet(styleOf("QPlainTextEdit"));
    // Tab moves on to the next field instead of typing a tab character, so the keyboard can leave
    // the form's text areas.
    setTabChangesFocus(true);
    // Measured after setFont, since the heights depend on the final font. With minLines 3 and a
    // line spacing of 15 the field is between 61 and 106 pixels high; longer text scrolls.
    const int lineHeight = fontMetrics().lineSpacing();
    setMinimumHeight(minLines * lineHeight + 16);
    setMaximumHeight((minLines + 3) * lineHeight + 16);
}

// The base class handles the event first, then the signal goes out. It is sent on every loss of
// focus, even when the text did not change, so receivers must cope with an unchanged value.
void ProfileTextArea::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT editingFinished();
}

QLabel *makeCaption(const QString &text, const QColor &color, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::interfaceFont(pixelSize, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: %1; letter-spacing: 0.6px;").arg(color.name()));
    return label;
}

// The glyph is set a second time to give it its colour, and the button is then marked as a mere
// picture.
GlyphButton *makeIcon(char16_t glyph, int size, const QColor &color, QWidget *parent)
{
    auto *icon = new GlyphButton(glyph, size, parent);
    icon->setGlyph(glyph, color);
    makeDecorative(icon);
    return icon;
}

QLineEdit *makeProfileField(const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setFont(theme::interfaceFont(12));
    field->setStyleSheet(styleOf("QLineEdit"));
    return field;
}

QLabel *makeFieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::interfaceFont(11, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::text.name()));
    return label;
}

QLabel *makeNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Notes may be whole sentences, so they wrap, unlike the captions and field labels.
    label->setWordWrap(true);
    label->setFont(theme::interfaceFont(10));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::muted.name()));
    return label;
}

} // namespace quillbay
