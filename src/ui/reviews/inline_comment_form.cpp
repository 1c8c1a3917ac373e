/*
 * Builds the form for a comment on one diff line and sends what is typed. The post button and the
 * send shortcut, caught in eventFilter(), both lead to post(), which makes a LineComment and
 * starts the coroutine send(). m_sending is set for the time of the request and swaps the button
 * for the spinner. Success ends in the close callback, failure brings the button back and shows
 * the error above the text.
 */
#include "ui/reviews/inline_comment_form.h"

#include "services/start_detached.h"
#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/comment_field.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace quillbay {

InlineCommentForm::InlineCommentForm(ReviewState &state, LocaleState &locale, PrFile file,
                                     PrDiffLine line, std::function<void()> onClose,
                                     QWidget *parent)
    : QFrame(parent)
    , m_state(state)
    , m_locale(locale)
    , m_file(std::move(file))
    , m_line(std::move(line))
    , m_onClose(std::move(onClose))
    , m_title(new QLabel(this))
    , m_error(plainLabel(this, theme::interfaceFont(11), theme::color::error))
    , m_edit(makeCommentField(this, this))
    , m_cancel(new QPushButton(this))
    , m_post(new QPushButton(this))
    , m_spinner(new Spinner(14, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    auto *titleRow = new QHBoxLayout;
    m_title->setFont(theme::interfaceFont(11, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(m_title, 1);
    auto *closeButton = new GlyphButton(theme::icon::close, 14, this);
    closeButton->setGlyph(theme::icon::close, theme::color::muted);
    connect(closeButton, &QAbstractButton::clicked, this, &InlineCommentForm::closeForm);
    titleRow->addWidget(closeButton);
    // Not set in the initialiser list, so this has to come before retranslate(), which writes
    // through it.
    m_close = closeButton;
    column->addLayout(titleRow);

    m_error->setWordWrap(true);
    // Inside the list's viewport the palette colour does not reach the label.
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme::color::error.name()));
    m_error->hide();
    column->addWidget(m_error);

    column->addWidget(m_edit);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_post);
    m_spinner->hide();
    m_post->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &InlineCommentForm::closeForm);
    connect(m_post, &QPushButton::clicked, this, &InlineCommentForm::post);
    column->addLayout(buttons);

    // Focus given to the form lands in the text field, so the user can type at once.
    setFocusProxy(m_edit);
    connect(&m_locale, &LocaleState::changed, this, &InlineCommentForm::retranslate);
    // The changed signal tells only of later switches, so the first texts are set by this call.
    retranslate();
}

void InlineCommentForm::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    // The new side wins: a line with old number 10 and new number 12 is titled with 12. A line
    // that has only an old number uses that one, and with neither the title gets no number.
    std::optional<qint64> number;
    if (m_line.newLine())
        number = *m_line.newLine();
    else if (m_line.oldLine())
        number = *m_line.oldLine();
    m_title->setText(strings.commentLineTitle(number));
    m_edit->setPlaceholderText(strings.enterComment);
    // The field is named by the form's title, which says the line.
    m_edit->setAccessibleName(m_title->text());
    m_close->setAccessibleName(strings.close);
    m_cancel->setText(strings.cancel);
    m_post->setText(strings.commentAction);
}

QString InlineCommentForm::titleText() const
{
    return m_title->text();
}

QString InlineCommentForm::errorText() const
{
    // isHidden() looks at the label's own state, so an error counts even while the window around
    // the form is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void InlineCommentForm::closeForm()
{
    // The form neither hides nor deletes itself; taking it away is the callback's job, and without
    // a callback nothing happens.
    if (m_onClose)
        m_onClose();
}

void InlineCommentForm::showSending()
{
    m_spinner->setVisible(m_sending);
    m_post->setVisible(!m_sending);
}

void InlineCommentForm::post()
{
    // Hiding the button is not enough, since the send shortcut still gets here during a post.
    if (m_sending)
        return;
    // The text is copied now, so what is typed during the post is not part of the comment.
    std::optional<LineComment> comment =
        LineComment::forLine(m_file, m_line, m_edit->toPlainText());
    if (!comment)
        return;
    m_sending = true;
    m_error->hide();
    showSending();
    startDetached(send(*comment), this);
}

QCoro::Task<void> InlineCommentForm::send(LineComment comment)
{
    // The form may be deleted while the request is out, so after the wait no member may be touched
    // before this pointer is checked.
    QPointer self(this);
    // Taken before the wait: the user may select another request meanwhile, and the error must be
    // read for the one the comment was sent to.
    const QString selectionKey = m_state.selectionKey();
    const bool posted = co_await m_state.submitLineComment(comment);
    if (!self)
        co_return;
    if (posted) {
        // The callback may delete the form, so nothing may follow it here. m_sending stays true,
        // which keeps a form that lingers from posting again.
        closeForm();
        co_return;
    }
    m_sending = false;
    showSending();
    // With no stored error the text is empty and the label stays hidden.
    m_error->setText(m_state.commentErrorOf(selectionKey).value_or(QString()));
    m_error->setVisible(!m_error->text().isEmpty());
}

bool InlineCommentForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isSendShortcut(*key)) {
            post();
            return true;
        }
        // Works during a post as well; if the form is gone by then, send() ends at its pointer
        // check.
        if (key->key() == Qt::Key_Escape) {
            closeForm();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void InlineCommentForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::color::border, 1));
    painter.setBrush(theme::color::white);
    // A pen 1 wide is centred on its path, so half a pixel inwards keeps the border inside: at
    // width 200 it runs from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void InlineCommentForm::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    m_edit->setFocus();
}

} // namespace quillbay
