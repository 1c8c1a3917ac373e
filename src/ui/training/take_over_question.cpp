/*
 * Turns the training state's pending take-over question into a sentence with two answers. refresh
 * shows or hides the frame and words the sentence through describe, while the buttons pass the
 * answer straight to the training state. The frame connects to no change signal and its button
 * handlers do not hide it, so its owner has to call refresh when the question appears or is
 * settled.
 */
#include "ui/training/take_over_question.h"

#include "state/training_state.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillbay {

namespace {

// Only a count of 1 takes the singular: 1 gives "1 Lektion", 3 gives "3 Lektionen". A count of 0
// would take the plural, but describe leaves zero counts out.
QString counted(int count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QPushButton *makeAnswer(const QString &text, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(theme::interfaceFont(12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    // A field being edited keeps its focus: its save would count as an edit after the
    // question and answer it with no.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: 1px solid %2; border-radius: 6px; "
                                         "padding: 4px 10px; }")
                              .arg(color.name(), theme::color::border.name()));
    return button;
}

} // namespace

TakeOverQuestion::TakeOverQuestion(TrainingState &training, QWidget *parent)
    : QFrame(parent)
    , m_training(training)
    , m_text(plainLabel(this, theme::interfaceFont(12), theme::color::text))
    , m_confirm(makeAnswer(QStringLiteral("Übernehmen"), theme::color::amber, this))
    , m_decline(makeAnswer(QStringLiteral("Abbrechen"), theme::color::muted, this))
{
    // The style sheet selects by this name, so the two must match. A rule for QFrame would also
    // draw the border around the text, since QLabel is a QFrame.
    setObjectName(QStringLiteral("takeOverQuestion"));
    setStyleSheet(QStringLiteral("#takeOverQuestion { border: 1px solid %1; border-radius: 6px; }")
                      .arg(theme::color::amber.name()));
    m_text->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    column->addWidget(m_text);
    auto *answers = new QHBoxLayout;
    answers->addStretch(1);
    answers->addWidget(m_decline);
    answers->addWidget(m_confirm);
    column->addLayout(answers);

    connect(m_confirm, &QPushButton::clicked, this, [this] { m_training.confirmTakeOver(); });
    connect(m_decline, &QPushButton::clicked, this, [this] {
        // The state gets the answer first, so slots connected to declined run after
        // declineTakeOver has returned.
        m_training.declineTakeOver();
        Q_EMIT declined();
    });
    refresh();
}

QString TakeOverQuestion::text() const
{
    return m_text->text();
}

void TakeOverQuestion::refresh()
{
    const auto &question = m_training.takeOverQuestion();
    // Without a question the frame is hidden but keeps its last text, so text() is meaningful only
    // while a question is pending.
    setVisible(question.has_value());
    if (question)
        m_text->setText(
            describe(question->modelName, question->droppedLessons, question->replacedFields));
}

// Names only the losses that occur and needs at least one count above zero, since the verb comes
// from them. For "Atlas" with 2 lessons and 1 field it gives "Die Übernahme von „Atlas“ verwirft 2
// Lektionen und ersetzt 1 ausgefülltes Feld des aktuellen Profils."
QString TakeOverQuestion::describe(const QString &modelName, int droppedLessons, int replacedFields)
{
    QStringList losses;
    if (droppedLessons > 0)
        losses.append(QStringLiteral("verwirft ") + counted(droppedLessons,
                                                            QStringLiteral("Lektion"),
                                                            QStringLiteral("Lektionen")));
    if (replacedFields > 0)
        losses.append(QStringLiteral("ersetzt ") + counted(replacedFields,
                                                           QStringLiteral("ausgefülltes Feld"),
                                                           QStringLiteral("ausgefüllte Felder")));
    return QStringLiteral("Die Übernahme von „") + modelName + QStringLiteral("“ ") +
           losses.join(QStringLiteral(" und ")) + QStringLiteral(" des aktuellen Profils.");
}

} // namespace quillbay
