/*
 * Builds the row for one violation: path and reason in the reason's colour and, for differing
 * content, an excerpt of both versions. All of it happens in the constructor, with addSnippet
 * shortening each excerpt through shortSnippet.
 */
#include "ui/blueprint/violation_row.h"

#include "ui/blueprint/blueprint_marks.h"
#include "ui/widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillbay {

namespace {

constexpr int snippetLimit = 200;

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
    return label;
}

void addSnippet(QVBoxLayout *layout, const QString &title, const QColor &color,
                const QString &snippet, QWidget *parent)
{
    layout->addWidget(plainLabel(title, theme::interfaceFont(10, QFont::Bold), color, parent));
    QLabel *code = plainLabel(ViolationRow::shortSnippet(snippet), theme::codeFont(10),
                              theme::color::text, parent);
    code->setObjectName(QStringLiteral("snippet"));
    // Replaces the sheet set by plainLabel to add a tinted box. HexArgb is needed because the
    // default colour name drops the alpha value.
    code->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 4px; "
                                       "border-radius: 4px; }")
                            .arg(theme::color::text.name(),
                                 theme::color::withAlpha(color, 0.06).name(QColor::HexArgb)));
    layout->addWidget(code);
}

} // namespace

// Counts UTF-16 units: 200 come back unchanged, while 201 become the first 200 plus "…".
QString ViolationRow::shortSnippet(const QString &snippet)
{
    if (snippet.size() <= snippetLimit)
        return snippet;
    int cut = snippetLimit;
    // A cut after a high surrogate would split a character in two, so it moves back by one, to 199
    // units.
    if (snippet[cut - 1].isHighSurrogate())
        --cut;
    return snippet.left(cut) + QStringLiteral("…");
}

ViolationRow::ViolationRow(const BlueprintViolation &violation, QWidget *parent)
    : QFrame(parent)
{
    const QColor color = blueprintReasonColor(violation.reason());
    // The selector uses this name, so the coloured left border stays off the labels in the row.
    setObjectName(QStringLiteral("violationRow"));
    setStyleSheet(
        QStringLiteral("#violationRow { background: %1; border-left: 3px solid %2; "
                       "border-radius: 4px; }")
            .arg(theme::color::withAlpha(color, 0.07).name(QColor::HexArgb), color.name()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 6);
    layout->setSpacing(3);
    const QChar tick(0x60);
    layout->addWidget(plainLabel(tick + violation.path() + tick,
                                 theme::codeFont(11, QFont::DemiBold), color, this));
    layout->addWidget(
        plainLabel(blueprintReasonText(violation.reason()), theme::interfaceFont(11), color, this));
    // Both snippets are optional and dereferenced below, so the excerpts appear only as a pair.
    if (violation.reason() == BlueprintViolationReason::contentMismatch &&
        violation.blueprintSnippet() && violation.prSnippet()) {
        addSnippet(layout, QStringLiteral("Blueprint"), theme::color::accent,
                   *violation.blueprintSnippet(), this);
        addSnippet(layout, QStringLiteral("PR"), theme::color::error, *violation.prSnippet(), this);
    }
}

} // namespace quillbay
