/*
 * Turns the build state held by TrainingState into one of three displays: a success row, an error
 * text or a list of progress lines. refresh() reads that state afresh and rewrites visibility,
 * texts and border colour, so nothing is cached between calls. The widget does not subscribe to
 * state changes itself; its owner has to call refresh() after each one, as BuildSection does.
 */
#include "ui/training/build_log.h"

#include "state/training_state.h"
#include "ui/training/training_widgets.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int shownLines = 8;

} // namespace

BuildLog::BuildLog(TrainingState &training, QWidget *parent)
    : QFrame(parent)
    , m_training(training)
    , m_successRow(new QWidget(this))
    , m_successText(new QLabel(m_successRow))
    , m_close(new GlyphButton(theme::icon::close, 14, m_successRow))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("buildLog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(0);

    auto *successLayout = new QHBoxLayout(m_successRow);
    successLayout->setContentsMargins(0, 0, 0, 0);
    successLayout->setSpacing(6);
    auto *check = makeIcon(theme::icon::checkCircle, 16, theme::color::accent, m_successRow);
    m_successText->setTextFormat(Qt::PlainText);
    m_successText->setFont(theme::interfaceFont(12, QFont::DemiBold));
    m_successText->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::accent.name()));
    m_close->setGlyph(theme::icon::close, theme::color::muted);
    m_close->setToolTip(QStringLiteral("Log schließen"));
    m_close->setAccessibleName(QStringLiteral("Log schließen"));
    successLayout->addWidget(check);
    successLayout->addWidget(m_successText, 1);
    successLayout->addWidget(m_close);
    layout->addWidget(m_successRow);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(theme::codeFont(11));
    layout->addWidget(m_text);

    // The click only reaches the training state. This widget changes when refresh() next runs.
    connect(m_close, &QAbstractButton::clicked, &training, &TrainingState::clearLog);
    refresh();
}

void BuildLog::refresh()
{
    const QStringList log = m_training.buildLog();
    const bool succeeded = m_training.buildSucceeded();
    const auto &error = m_training.buildError();
    // With no log lines, no success and no error there is nothing to report, and the whole frame
    // disappears.
    setVisible(!log.isEmpty() || succeeded || error);

    QColor border = theme::color::border;
    m_successRow->setVisible(succeeded);
    if (succeeded) {
        border = theme::color::accent;
        const int version = m_training.profile().modelVersion();
        // Version 0 gets no suffix, while version 3 adds "— v3".
        m_successText->setText(
            version == 0 ? QStringLiteral("Modell erfolgreich erstellt")
                         : QStringLiteral("Modell erfolgreich erstellt — v%1").arg(version));
        m_text->hide();
    } else if (error) {
        border = theme::color::error;
        m_text->setText(*error);
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::error.name()));
        m_text->show();
    } else {
        QStringList newestFirst;
        // Walks back from the newest entry and stops after shownLines. With 10 entries it takes
        // log[9] down to log[2].
        for (qsizetype i = log.size() - 1; i >= 0 && newestFirst.size() < shownLines; --i)
            newestFirst.append(QStringLiteral("> ") + log[i]);
        m_text->setText(newestFirst.join(QLatin1Char('\n')));
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color::text.name()));
        m_text->show();
    }
    // The #buildLog selector keeps the border off the child labels, which are QFrames too.
    setStyleSheet(QStringLiteral("#buildLog { background: %1; border: 1px solid %2; "
                                 "border-radius: 6px; }")
                      .arg(theme::color::pageBackground.name(), border.name()));
}

QString BuildLog::shownText() const
{
    // isHidden() looks at the row's own flag. isVisible() would also be false whenever a parent is
    // not on screen.
    return m_successRow->isHidden() ? m_text->text() : m_successText->text();
}

} // namespace quillbay
