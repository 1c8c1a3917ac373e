/*
 * Lets the user name a working copy by typing a path or picking a folder, and passes it to
 * AppState::setRepository(). Return, the start button and a picked folder all end in apply(),
 * which reads the path from the text field, so the field is the single source of the path.
 */
#include "ui/quality/repo_picker_widget.h"

#include "services/start_detached.h"
#include "state/app_state.h"
#include "state/state_context.h"
#include "ui/widgets/glyph.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

namespace {

QPushButton *createButton(char16_t icon, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(glyphIcon(icon, 14, theme::color::text), text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme::interfaceFont(12, QFont::DemiBold));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid "
                       "%3; border-radius: 6px; padding: 4px 10px; }")
            .arg(theme::color::text.name(), theme::color::white.name(),
                 theme::color::border.name()));
    return button;
}

// Default for m_pickFolder. getExistingDirectory() returns an empty string on cancel, which
// browse() relies on.
QString platformFolderPicker(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

} // namespace

RepoPickerWidget::RepoPickerWidget(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_state(context.get<AppState>())
    , m_field(new QLineEdit(this))
    , m_browse(createButton(theme::icon::folderOpen, QStringLiteral("Durchsuchen"), this))
    , m_start(createButton(theme::icon::play, QStringLiteral("Starten"), this))
    , m_pickFolder(platformFolderPicker)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    QLabel *caption = captionLabel(QStringLiteral("REPOSITORY"), this);
    layout->addWidget(caption);
    caption->setBuddy(m_field);

    m_field->setFont(theme::codeFont(12));
    m_field->setPlaceholderText(QStringLiteral("/pfad/zum/repository"));
    // Filled once at construction; later changes of the path in AppState do not overwrite what the
    // user is typing.
    if (m_state.repoPath())
        m_field->setText(*m_state.repoPath());
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_field, 1);
    row->addWidget(m_browse);
    row->addWidget(m_start);
    layout->addLayout(row);

    connect(m_field, &QLineEdit::returnPressed, this, &RepoPickerWidget::apply);
    connect(m_start, &QPushButton::clicked, this, &RepoPickerWidget::apply);
    connect(m_browse, &QPushButton::clicked, this, &RepoPickerWidget::browse);
}

// Spaces around the path are dropped for the call, while the field keeps its text. A blank field
// does nothing, so the current repository stays.
void RepoPickerWidget::apply()
{
    const QString path = m_field->text().trimmed();
    if (path.isEmpty())
        return;
    startDetached(m_state.setRepository(path), this);
}

void RepoPickerWidget::browse()
{
    const QString folder = m_pickFolder(this, QStringLiteral("Git-Repository auswählen"));
    if (folder.isEmpty())
        return;
    // The field must be set before apply(), which reads it. Setting the text does not emit
    // returnPressed, so apply() is called directly.
    m_field->setText(QDir::toNativeSeparators(folder));
    apply();
}

} // namespace quillbay
