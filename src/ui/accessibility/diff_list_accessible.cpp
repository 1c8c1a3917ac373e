/*
 * Describes the rows of the diff view in words. The base class asks describeRow for a row; that
 * looks up the row and its file in the model and builds a name according to the row's kind, with
 * lineEntry wording the code lines. Pressing goes back to the view, which carries out the action.
 * Rows that hold a comment form pass on the real widget, and rowOfWidget is the way back from such
 * a widget to its row.
 */
#include "ui/accessibility/diff_list_accessible.h"

#include "l10n/accessible_texts.h"
#include "l10n/app_strings.h"
#include "ui/accessibility/accessibility.h"
#include "ui/reviews/diff_list_model.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/diff_navigation.h"

namespace quillbay {

namespace {

enum class Side { unified, left, right };

// Prefers the line number in the new file and falls back to the old one; a removed line takes the
// old one. An unchanged line that is 10 in the old file and 12 in the new one is read as 12 in the
// unified view and on the right, but as 10 on the left.
QString lineEntry(const PrDiffLine &line, Side side)
{
    const AccessibleTexts &texts = spokenTexts();
    QString kind = texts.lineUnchanged;
    std::optional<int> number = line.newLine() ? line.newLine() : line.oldLine();
    if (line.type() == DiffLineType::add) {
        kind = texts.lineAdded;
    } else if (line.type() == DiffLineType::remove) {
        kind = texts.lineRemoved;
        number = line.oldLine();
    }
    // The split view's left cell numbers the old file.
    if (side == Side::left && line.oldLine())
        number = line.oldLine();
    return texts.lineEntry(spokenStrings().lineLabel,
                           number ? std::optional<qint64>(*number) : std::nullopt, kind,
                           shownText(line.content()).toString());
}

// Any status other than the three tested here is spoken as modified.
QString statusWord(const PrFile &file)
{
    const AccessibleTexts &texts = spokenTexts();
    if (file.status() == QLatin1String("added"))
        return texts.fileAdded;
    if (file.status() == QLatin1String("removed"))
        return texts.fileRemoved;
    if (file.status() == QLatin1String("renamed"))
        return texts.fileRenamed;
    return texts.fileModified;
}

} // namespace

DiffListAccessible::DiffListAccessible(DiffListView *list)
    : PaintedListAccessible(list)
{}

DiffListView *DiffListAccessible::list() const
{
    return static_cast<DiffListView *>(view());
}

QString DiffListAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return spokenTexts().diffList;
    if (t == QAccessible::Description)
        return spokenTexts().diffListHelp;
    return PaintedListAccessible::text(t);
}

PaintedRow DiffListAccessible::describeRow(int index) const
{
    // The index must be a row of the model. The base class compares it with the row count before
    // asking, so there is no check here.
    const DiffListModel &model = *list()->diffModel();
    const DiffRow &row = model.row(index);
    const PrFile &file = model.files()[row.file];
    const PrDiffLines &lines = file.lines();
    const AccessibleTexts &texts = spokenTexts();
    PaintedRow shown;
    // Gives hunks and lines the file they belong to, since their names don't say it. A file header
    // replaces this below because its name already holds the path.
    shown.description = file.filename();
    switch (row.kind) {
    case DiffRowKind::fileHeader: {
        const QString path = file.previousFilename() ? *file.previousFilename() +
                                                           QStringLiteral(" → ") + file.filename()
                                                     : file.filename();
        shown.name =
            QStringList{path, statusWord(file),
                        texts.lineCounts(file.additions(), file.deletions()),
                        list()->isViewed(file.filename()) ? texts.fileViewed : texts.fileNotViewed}
                .join(QStringLiteral(", "));
        // A file without a mark gets the text of a default FileMark, so the optional is never read
        // while empty.
        shown.description = list()->fileMark(file.filename()).value_or(FileMark{}).text;
        shown.state.expandable = true;
        shown.state.expanded = !model.isCollapsed(row.file);
        shown.state.collapsed = model.isCollapsed(row.file);
        break;
    }
    case DiffRowKind::markStrip:
        shown.role = QAccessible::StaticText;
        shown.name = list()->fileMark(file.filename()).value_or(FileMark{}).text;
        break;
    case DiffRowKind::noData:
        shown.role = QAccessible::StaticText;
        shown.name = list()->texts().noDiffData;
        break;
    case DiffRowKind::hunk:
        shown.name =
            texts.hunk + QStringLiteral(" ") + shownText(lines[row.a].content()).toString();
        break;
    case DiffRowKind::line:
        shown.name = lineEntry(lines[row.a], Side::unified);
        break;
    case DiffRowKind::splitLine: {
        const auto cell = [&](int line, Side side) {
            return line < 0 ? texts.emptyCell : lineEntry(lines[line], side);
        };
        shown.name = texts.leftSide + QStringLiteral(": ") + cell(row.a, Side::left) +
                     QStringLiteral("; ") + texts.rightSide + QStringLiteral(": ") +
                     cell(row.b, Side::right);
        break;
    }
    case DiffRowKind::form:
        // With a widget set, child() hands out the form's own interface in place of a painted row.
        shown.widget = list()->commentForm(row.file);
        break;
    }
    return shown;
}

bool DiffListAccessible::canPressRow(int row) const
{
    // Besides file headers, a row can be pressed when commentLineOfRow finds a line for it, which
    // it reports as zero or more.
    const DiffListModel &model = *list()->diffModel();
    return model.row(row).kind == DiffRowKind::fileHeader || commentLineOfRow(model, row) >= 0;
}

void DiffListAccessible::pressRow(int row)
{
    list()->pressRow(row);
}

// Compares the widget with each file's form, the reverse of the form case in describeRow. A null
// widget is ruled out first, so it can't match a file whose form is null.
int DiffListAccessible::rowOfWidget(const QWidget *widget) const
{
    const DiffListModel &model = *list()->diffModel();
    for (int file = 0; file < model.files().size(); ++file)
        if (widget && list()->commentForm(file) == widget)
            return model.formRow(file);
    return -1;
}

} // namespace quillbay
