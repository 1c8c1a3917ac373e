/*
 * Keeps a list of one-line text fields in step with the widgets in a layout, and hands their
 * contents out as a list of strings. m_rows is the single record of which rows exist and in what
 * order; addRow() and removeRow() change it together with the layout and then update the remove
 * buttons. Edits and removals are announced through saveRequested, and the receiver fetches the
 * texts with commitments(). At least one row is present from construction on.
 */
#include "ui/training/commitments_section.h"

#include "ui/training/training_widgets.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbay {

CommitmentsSection::CommitmentsSection(QWidget *parent)
    : QWidget(parent)
    , m_rowsLayout(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        makeNote(QStringLiteral("Team-Spielregeln die bei jedem PR geprüft werden"), this));
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);

    auto *add = new QPushButton(QStringLiteral("Regel hinzufügen"), this);
    add->setIcon(glyphIcon(theme::icon::add, 14, theme::color::accent));
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setFont(theme::interfaceFont(11, QFont::DemiBold));
    add->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; }")
                           .arg(theme::color::accent.name()));
    connect(add, &QPushButton::clicked, this, [this] {
        addRow();
        m_rows.last().field->setFocus();
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    setCommitments({});
}

// The old rows are deleted immediately, so this must not be called from within a signal of one of
// them. m_rows is cleared before the first addRow(), whose updateRemoveButtons() would otherwise
// touch deleted buttons.
void CommitmentsSection::setCommitments(const QStringList &commitments)
{
    for (const Row &row : std::as_const(m_rows))
        delete row.widget;
    m_rows.clear();
    for (const QString &text : commitments)
        addRow(text);
    if (m_rows.isEmpty())
        addRow();
}

QStringList CommitmentsSection::commitments() const
{
    QStringList texts;
    for (const Row &row : m_rows) {
        const QString text = row.field->text().trimmed();
        // A blank row stays on screen but is not returned: " a ", "" and "b" give "a" and "b". The
        // result can thus be shorter than rows().
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QList<QLineEdit *> CommitmentsSection::rows() const
{
    QList<QLineEdit *> fields;
    for (const Row &row : m_rows)
        fields.append(row.field);
    return fields;
}

bool CommitmentsSection::isEditing() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row &row) { return row.field->hasFocus(); });
}

void CommitmentsSection::addRow(const QString &text)
{
    auto *widget = new QWidget(this);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLineEdit *field = makeProfileField(
        QStringLiteral("z.B. Jede öffentliche Funktion muss getestet sein"), widget);
    field->setText(text);
    auto *remove = new GlyphButton(theme::icon::removeCircleOutline, 16, widget);
    remove->setGlyph(theme::icon::removeCircleOutline, theme::color::muted);
    remove->setToolTip(QStringLiteral("Regel entfernen"));
    remove->setAccessibleName(QStringLiteral("Regel entfernen"));
    layout->addWidget(field, 1);
    layout->addWidget(remove);
    m_rowsLayout->addWidget(widget);
    m_rows.append({widget, field, remove});

    connect(field, &QLineEdit::editingFinished, this, &CommitmentsSection::saveRequested);
    // The row is looked up by its widget because positions shift: after row 1 of 0 to 2 is
    // removed, the former row 2 is row 1. The loop ends right after the removal, which has changed
    // the list.
    connect(remove, &QAbstractButton::clicked, this, [this, widget] {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].widget == widget) {
                removeRow(i);
                return;
            }
    });
    // Updates all rows, not just the new one: adding a second row also brings back the first row's
    // button.
    updateRemoveButtons();
}

void CommitmentsSection::removeRow(int index)
{
    if (m_rows.size() <= 1 || index < 0 || index >= m_rows.size())
        return;
    // The row goes after this event: its button may be the sender.
    QWidget *widget = m_rows.takeAt(index).widget;
    widget->hide();
    widget->deleteLater();
    updateRemoveButtons();
    // Emitted once the row has left m_rows, so a slot that calls commitments() no longer sees it.
    Q_EMIT saveRequested();
}

void CommitmentsSection::updateRemoveButtons()
{
    const bool removable = m_rows.size() > 1;
    for (const Row &row : std::as_const(m_rows)) {
        row.remove->setVisible(removable);
        row.remove->setEnabled(removable);
    }
}

} // namespace quillbay
