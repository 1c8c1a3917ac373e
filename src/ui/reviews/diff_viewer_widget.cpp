/*
 * The page stack for reading one request, with showFiles() as the single place that picks the
 * page. State signals lead there; it checks selection, loading and error in that order before it
 * hands files to the list. m_showsSince records which of two file lists the list view holds, and
 * the comment gate, the form factory and filesToShow() depend on it. File and line indexes passed
 * around here count within the list's model, so they must be mapped before they are used on the
 * whole diff.
 */
#include "ui/reviews/diff_viewer_widget.h"

#include "state/locale_state.h"
#include "state/review_state.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_scope_bar.h"
#include "ui/reviews/inline_comment_form.h"
#include "ui/reviews/pr_header_bar.h"
#include "ui/reviews/review_composer_widget.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/spoken_tip.h"
#include "ui/widgets/syntax_highlighter.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStackedLayout>

namespace quillbay {

DiffViewerWidget::DiffViewerWidget(ReviewState &state, LocaleState &locale,
                                   std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_locale(locale)
    , m_stack(new QStackedLayout(this))
    , m_hint(new Placeholder(theme::icon::code, 40, this))
    , m_loading(new Placeholder(28, this))
    , m_error(new Placeholder(theme::icon::warning, 40, this))
    , m_content(new QWidget(this))
    , m_header(new PrHeaderBar(state, locale, std::move(onBack), m_content))
    , m_switch(new GlyphButton(theme::icon::verticalSplit, 18, m_content))
    , m_scopeBar(new DiffScopeBar(state, m_content))
    , m_list(new DiffListView(m_content))
    , m_composer(new ReviewComposerWidget(state, locale, m_content))
{
    m_error->setErrorStyle(true);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(makeDivider(m_content));
    auto *switchBar = new QHBoxLayout;
    switchBar->setContentsMargins(8, 2, 10, 2);
    switchBar->addWidget(m_scopeBar, 1);
    m_switch->setCursor(Qt::PointingHandCursor);
    switchBar->addWidget(m_switch);
    column->addLayout(switchBar);
    column->addWidget(m_list, 1);
    column->addSpacing(8);
    column->addWidget(makeDivider(m_content));
    column->addWidget(m_composer);

    m_stack->addWidget(m_hint);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_content);

    m_list->setViewedLookup([this](const QString &path) { return m_state.isFileViewed(path); });
    // file and line are indexes into the files on show. In the since-review view they are mapped
    // to the whole diff, and a line without a counterpart there gives nullptr, so no form.
    // m_showsSince is read at each call, so one factory serves both views.
    m_list->setFormFactory([this](int file, int line, QWidget *parent) -> QWidget * {
        // close captures the index on show, not the mapped one, because closeComment() works on
        // the list's own files.
        const auto close = [this, file] {
            m_list->closeComment(file);
        };
        if (m_showsSince) {
            // The comment goes on the same line of the request's current diff.
            const auto target = m_state.interdiff().fullDiffLine(file, line);
            if (!target)
                return nullptr;
            const PrFile &fullFile = m_state.prFiles()[target->file];
            return new InlineCommentForm(m_state, m_locale, fullFile,
                                         fullFile.lines()[target->line], close, parent);
        }
        const PrFile &prFile = m_list->diffModel()->files()[file];
        return new InlineCommentForm(m_state, m_locale, prFile, prFile.lines()[line], close,
                                     parent);
    });
    connect(m_list, &DiffListView::viewedToggled, &m_state, &ReviewState::toggleFileViewed);
    // Collapsed files are kept by path, so the choice can be handed to setFiles() again when the
    // list changes or comes back.
    connect(m_list, &DiffListView::collapsedToggled, this,
            [this](const QString &path, bool collapsed) {
                if (collapsed)
                    m_collapsed.insert(path);
                else
                    m_collapsed.remove(path);
            });
    connect(m_switch, &QAbstractButton::clicked, this, [this] { setSplit(!m_split); });

    connect(&m_state, &ReviewState::selectionChanged, this, [this] {
        m_header->refresh();
        showFiles();
    });
    connect(&m_state, &ReviewState::selectionFilesChanged, this, &DiffViewerWidget::showFiles);
    connect(&m_state, &ReviewState::selectedCiStatusChanged, m_header, &PrHeaderBar::refresh);
    connect(&m_state, &ReviewState::interdiffChanged, this, &DiffViewerWidget::showFiles);
    // The viewed lookup asks the state, so a repaint is enough and the files need not be set
    // again.
    connect(&m_state, &ReviewState::viewedFilesChanged, this, [this] {
        m_header->refreshViewed();
        m_list->viewport()->update();
    });
    connect(&m_locale, &LocaleState::changed, this, &DiffViewerWidget::retranslate);
    retranslate();
    showFiles();
}

void DiffViewerWidget::retranslate()
{
    const AppStrings &strings = m_locale.strings();
    m_hint->setText(strings.selectPrToViewDiff);
    m_list->setTexts({strings.noDiffData, strings.commentOnLine, strings.markReviewed,
                      strings.markUnreviewed});
    m_header->refresh();
    refreshSwitch();
}

void DiffViewerWidget::refreshSwitch()
{
    // The switch shows the view it leads to.
    m_switch->setGlyph(m_split ? theme::icon::viewAgenda : theme::icon::verticalSplit,
                       m_split ? theme::color::accent : theme::color::muted);
    setSpokenTip(m_switch, m_split ? QStringLiteral("Unified-View") : QStringLiteral("Split-View"));
}

// Early returns leave the list's old files in place behind the loading and error pages; without a
// selection it is emptied.
void DiffViewerWidget::showFiles()
{
    if (!m_state.selectedPr()) {
        m_stack->setCurrentWidget(m_hint);
        m_list->setFiles({}, m_collapsed);
        return;
    }
    if (m_state.isLoadingFiles()) {
        // While the files are on their way, so that their first lines are coloured at once.
        SyntaxHighlighter::loadGrammarsWhenIdle();
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (const std::optional<QString> &error = m_state.diffError()) {
        m_error->setText(*error);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    const ReviewInterdiff &interdiff = m_state.interdiff();
    const bool since = interdiff.scope() == ReviewInterdiff::Scope::sinceReview;
    // The gate is swapped when the scope flips, not on every call. m_showsSince has to be updated
    // before filesToShow() below, which reads it.
    if (since != m_showsSince) {
        m_showsSince = since;
        if (since)
            m_list->setCommentGate(
                [this](int file, int line) {
                    return m_state.interdiff().fullDiffLine(file, line).has_value();
                },
                QStringLiteral("Diese Zeile steht nicht im aktuellen Diff des Requests und lässt "
                               "sich nicht kommentieren."));
        else
            m_list->setCommentGate({});
    }
    // The same files (a record refresh of the selection) keep the list as it is.
    const QList<PrFile> &files = filesToShow();
    // The row count is checked too, because an empty file list equals that of an empty model and
    // setFiles() would otherwise be skipped.
    if (m_list->diffModel()->files() != files || m_list->diffModel()->rowCount() == 0)
        m_list->setFiles(files, m_collapsed);
    m_header->refresh();
    m_stack->setCurrentWidget(m_content);
}

const QList<PrFile> &DiffViewerWidget::filesToShow() const
{
    return m_showsSince ? m_state.interdiff().files() : m_state.prFiles();
}

void DiffViewerWidget::setFileMarks(FileMarkLookup lookup)
{
    m_list->setFileMarks(std::move(lookup));
}

void DiffViewerWidget::refreshFileMarks()
{
    m_list->refreshFileMarks();
}

// Read back from the stack, so there is no second record of the page that could drift. What is not
// one of the three placeholders is the content.
DiffViewerWidget::Page DiffViewerWidget::page() const
{
    QWidget *current = m_stack->currentWidget();
    if (current == m_hint)
        return Page::hint;
    if (current == m_loading)
        return Page::loading;
    if (current == m_error)
        return Page::error;
    return Page::content;
}

QString DiffViewerWidget::pageText() const
{
    switch (page()) {
    case Page::hint:
        return m_hint->text();
    case Page::error:
        return m_error->text();
    default:
        return {};
    }
}

void DiffViewerWidget::setSplit(bool split)
{
    if (split == m_split)
        return;
    m_split = split;
    m_list->setSplit(split);
    refreshSwitch();
}

void DiffViewerWidget::scrollToFile(int direction)
{
    if (page() == Page::content)
        m_list->scrollToFile(direction);
}

void DiffViewerWidget::toggleViewedAtTop()
{
    if (page() != Page::content)
        return;
    // topFile() is checked for a negative result, as the content page can be up with no file in
    // the list.
    const int file = m_list->topFile();
    if (file >= 0)
        m_state.toggleFileViewed(m_list->diffModel()->files()[file].filename());
}

bool DiffViewerWidget::closeCommentForms()
{
    bool closed = false;
    for (int file = 0; file < m_list->diffModel()->files().size(); ++file)
        if (m_list->commentForm(file)) {
            m_list->closeComment(file);
            closed = true;
        }
    return closed;
}

} // namespace quillbay

namespace quillbay {

int DiffViewerWidget::fileIndexOf(const QString &path) const
{
    const QList<PrFile> &files = m_list->diffModel()->files();
    for (int i = 0; i < files.size(); ++i)
        if (files[i].filename() == path)
            return i;
    return -1;
}

int DiffViewerWidget::lineIndexOf(int file, int number) const
{
    const PrDiffLines &lines = m_list->diffModel()->files()[file].lines();
    int removed = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const PrDiffLine line = lines[i];
        if (line.newLine() == number)
            return i;
        if (removed < 0 && !line.newLine() && line.oldLine() == number)
            removed = i;
    }
    return removed;
}

bool DiffViewerWidget::revealLine(const QString &path, std::optional<int> line)
{
    // Behind another page the list may still hold old files, so a reveal fails there as for an
    // unknown path.
    const int file = page() == Page::content ? fileIndexOf(path) : -1;
    if (file < 0)
        return false;
    DiffListModel *model = m_list->diffModel();
    // The search below needs the file's line rows, so a collapsed file is opened first.
    if (model->isCollapsed(file))
        m_list->toggleCollapsed(file);
    // The header row is the fallback: with no line, or a number that is not in the diff, target
    // stays here and the call still returns true.
    int target = model->fileRow(file);
    const int lineIndex = line ? lineIndexOf(file, *line) : -1;
    if (lineIndex >= 0) {
        for (int row = target; row < model->rowCount() && model->fileAt(row) == file; ++row) {
            const DiffRow &at = model->row(row);
            // A split row carries two line indexes, a and b, and a match on either side counts.
            const bool holds =
                (at.kind == DiffRowKind::line && at.a == lineIndex) ||
                (at.kind == DiffRowKind::splitLine && (at.a == lineIndex || at.b == lineIndex));
            if (holds) {
                target = row;
                break;
            }
        }
    }
    const QModelIndex index = model->index(target);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, lineIndex >= 0 ? QAbstractItemView::PositionAtCenter
                                           : QAbstractItemView::PositionAtTop);
    return true;
}

bool DiffViewerWidget::openCommentAt(const QString &path, int line, const QString &text)
{
    if (!revealLine(path, line))
        return false;
    // revealLine() also succeeds when the line is missing, so the line is looked up again and
    // checked here.
    const int file = fileIndexOf(path);
    const int lineIndex = lineIndexOf(file, line);
    if (lineIndex < 0 || !canCommentOn(m_list->diffModel()->files()[file].lines()[lineIndex]))
        return false;
    // A form already open on this line is kept; toggling is for a file with no form or one on
    // another line.
    if (m_list->diffModel()->commentLine(file) != lineIndex)
        m_list->toggleComment(file, lineIndex);
    // No form exists when the factory returned nullptr; the cast then gives nullptr too and the
    // call fails.
    auto *form = qobject_cast<InlineCommentForm *>(m_list->commentForm(file));
    if (!form)
        return false;
    // Replaces what was typed in a form that was already open, and clears the editor's undo
    // history.
    form->editor()->setPlainText(text);
    form->editor()->moveCursor(QTextCursor::End);
    form->editor()->setFocus();
    return true;
}

} // namespace quillbay
