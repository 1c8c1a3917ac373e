/*
 * Shows the result of a blueprint check as one of four pages, all built once in the constructor
 * and then only shown or hidden. Data enters through setState, which picks the form and, when the
 * list of violations has changed, has showViolations refill the details page. Clicks on the header
 * arrive through the event filter and fold the details in or out, while both recheck buttons run
 * the callback given at construction. The panel paints its own tinted frame in a colour derived
 * from the form. The notice line lies outside the pages, so it stays independent of the form.
 */
#include "ui/blueprint/blueprint_violations_widget.h"

#include "ui/blueprint/copy_button.h"
#include "ui/blueprint/violation_row.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace quillbay {

namespace {

// Plain text format keeps paths and error messages with markup characters literal; the transparent
// background lets the panel's painted tint show through.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
    return label;
}

// Replaces the whole style sheet, so it must keep the same rules as plainLabel, or a recoloured
// label would lose them.
void recolor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
}

QPushButton *linkButton(const QString &text, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme::interfaceFont(11, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; "
                                         "background: transparent; }")
                              .arg(color.name()));
    return button;
}

// Whatever this does not count is treated as a line-ending difference: with 5 violations and a
// count of 2, the other 3 go to that group.
qsizetype countCode(const QList<BlueprintViolation> &violations)
{
    return std::count_if(violations.begin(), violations.end(),
                         [](const BlueprintViolation &v) { return v.isCodeViolation(); });
}

} // namespace

BlueprintViolationsWidget::BlueprintViolationsWidget(std::function<void()> recheck, QWidget *parent)
    : QWidget(parent)
    , m_recheck(std::move(recheck))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 6, 10, 6);
    outer->setSpacing(4);
    // All pages must exist before setState runs below, since it goes through the four page
    // pointers and writes to a label of the error page.
    m_checkingPage = buildChecking();
    m_errorPage = buildError();
    m_violationsPage = buildViolations();
    m_cleanPage = buildClean();
    for (QWidget *page : {m_checkingPage, m_errorPage, m_violationsPage, m_cleanPage})
        outer->addWidget(page);
    m_notice = plainLabel({}, theme::interfaceFont(11), theme::color::amber, this);
    m_notice->setWordWrap(true);
    m_notice->hide();
    outer->addWidget(m_notice);
    // No violations, no check and no error give the clean form, so the panel starts with just that
    // page visible.
    setState({}, false, std::nullopt);
}

QWidget *BlueprintViolationsWidget::buildChecking()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new Spinner(12, page));
    row->addWidget(plainLabel(QStringLiteral("Blueprint-Check läuft…"), theme::interfaceFont(12),
                              theme::color::muted, page),
                   1);
    return page;
}

QWidget *BlueprintViolationsWidget::buildError()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    // Wrapped and selectable, so a long message stays readable and can be copied.
    m_errorLabel = plainLabel({}, theme::interfaceFont(12), theme::color::error, page);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_errorLabel, 1);
    return page;
}

QWidget *BlueprintViolationsWidget::buildClean()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plainLabel(QStringLiteral("✓"), theme::interfaceFont(13, QFont::Bold),
                              theme::color::accent, page));
    row->addWidget(plainLabel(QStringLiteral("Blueprint-konform — keine Verstöße"),
                              theme::interfaceFont(12, QFont::DemiBold), theme::color::accent,
                              page),
                   1);
    m_cleanRecheck = linkButton(QStringLiteral("↺"), theme::color::accent, page);
    m_cleanRecheck->setToolTip(QStringLiteral("Erneut prüfen"));
    // The callback may be empty, and calling an empty std::function throws, hence the test before
    // the call.
    connect(m_cleanRecheck, &QAbstractButton::clicked, this, [this] {
        if (m_recheck)
            m_recheck();
    });
    row->addWidget(m_cleanRecheck);
    return page;
}

QWidget *BlueprintViolationsWidget::buildViolations()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_header = new QWidget(page);
    m_header->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the panel watches the header's mouse events
    // itself. The labels inside are not selectable and let their clicks through to the header.
    m_header->installEventFilter(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    m_headerIcon = plainLabel({}, theme::interfaceFont(12), theme::color::error, m_header);
    m_headerText =
        plainLabel({}, theme::interfaceFont(12, QFont::DemiBold), theme::color::error, m_header);
    m_headerText->setWordWrap(true);
    m_headerArrow = plainLabel({}, theme::interfaceFont(10), theme::color::error, m_header);
    header->addWidget(m_headerIcon);
    header->addWidget(m_headerText, 1);
    header->addWidget(m_headerArrow);
    column->addWidget(m_header);

    m_details = new QWidget(page);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);

    auto *box = new QFrame(m_details);
    // The style sheet selects by this name, so border and background apply to the box alone and
    // not to the labels within it.
    box->setObjectName(QStringLiteral("affectedFiles"));
    box->setStyleSheet(QStringLiteral("#affectedFiles { background: %1; border: 1px solid %2; "
                                      "border-radius: 6px; }")
                           .arg(theme::color::white.name(), theme::color::border.name()));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 6, 8, 6);
    auto *boxTitle = new QHBoxLayout;
    boxTitle->addWidget(plainLabel(QStringLiteral("Betroffene Dateien"),
                                   theme::interfaceFont(11, QFont::Bold), theme::color::text, box),
                        1);
    m_copy = new CopyButton(box);
    boxTitle->addWidget(m_copy);
    boxLayout->addLayout(boxTitle);
    m_paths = plainLabel({}, theme::codeFont(11), theme::color::ink, box);
    m_paths->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(m_paths);
    details->addWidget(box);

    // The groups have a widget and layout of their own, so showViolations can empty that layout
    // without touching the file box above or the footer below.
    auto *groups = new QWidget(m_details);
    m_groups = new QVBoxLayout(groups);
    m_groups->setContentsMargins(0, 0, 0, 0);
    m_groups->setSpacing(4);
    details->addWidget(groups);

    auto *footer = new QHBoxLayout;
    QFont italic = theme::interfaceFont(11);
    italic.setItalic(true);
    m_recommendation = plainLabel({}, italic, theme::color::muted, m_details);
    m_recommendation->setWordWrap(true);
    footer->addWidget(m_recommendation, 1);
    m_detailsRecheck = linkButton(QStringLiteral("↺ Erneut prüfen"), theme::color::text, m_details);
    connect(m_detailsRecheck, &QAbstractButton::clicked, this, [this] {
        if (m_recheck)
            m_recheck();
    });
    footer->addWidget(m_detailsRecheck, 0, Qt::AlignTop);
    details->addLayout(footer);
    column->addWidget(m_details);
    return page;
}

// A running check outranks an error, and an error outranks violations. Called with checking set,
// an old error and three violations, the panel still shows just the spinner page.
void BlueprintViolationsWidget::setState(const QList<BlueprintViolation> &violations, bool checking,
                                         const std::optional<QString> &error)
{
    m_form = checking                ? Form::checking
             : error                 ? Form::error
             : !violations.isEmpty() ? Form::violations
                                     : Form::clean;
    if (error)
        m_errorLabel->setText(QStringLiteral("⚠ Blueprint-Fehler: ") + *error);
    // An equal list keeps the existing rows, so repeated state updates don't rebuild the details.
    // An empty list is stored too, but needs no refill because the violations page is not shown
    // for it.
    if (violations != m_violations) {
        m_violations = violations;
        if (!m_violations.isEmpty())
            showViolations();
    }
    QWidget *current = m_form == Form::checking     ? m_checkingPage
                       : m_form == Form::error      ? m_errorPage
                       : m_form == Form::violations ? m_violationsPage
                                                    : m_cleanPage;
    // Hidden forms take no room: the panel is as high as the shown one.
    for (QWidget *page : {m_checkingPage, m_errorPage, m_violationsPage, m_cleanPage})
        page->setVisible(page == current);
    // The visible page decides the height, so the parent layout has to ask for the size again.
    updateGeometry();
    // Frame and tint depend on the form and are painted by the panel itself, so it needs its own
    // repaint.
    update();
}

// No value hides the line; a value that is an empty string still shows it, without text.
void BlueprintViolationsWidget::setNotice(const std::optional<QString> &notice)
{
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

// Refills header, path list, groups and recommendation from m_violations, which setState has just
// stored and found not empty. The wording depends on the two counts: line endings alone give a
// mild yellow summary, while a single code violation turns it into a red one.
void BlueprintViolationsWidget::showViolations()
{
    const qsizetype code = countCode(m_violations);
    const qsizetype lineEndings = m_violations.size() - code;
    const QColor color = formColor();
    // Two files with other line endings and no code violation read "2 Dateien mit
    // Zeilenenden-Unterschied (kein Codeunterschied)"; a single file drops the "en".
    if (code == 0) {
        m_headerIcon->setText(QStringLiteral("🟡"));
        m_headerText->setText(QStringLiteral("%1 Datei%2 mit Zeilenenden-Unterschied (kein "
                                             "Codeunterschied)")
                                  .arg(lineEndings)
                                  .arg(lineEndings == 1 ? QString() : QStringLiteral("en")));
    } else {
        m_headerIcon->setText(QStringLiteral("🔴"));
        const QString violations =
            QStringLiteral("%1 Code-Verstoß%2").arg(code).arg(code == 1 ? QString() : "e");
        // One code violation alone reads "1 Code-Verstoß — PR nicht blueprint-konform"; with two
        // line-ending files beside it, "1 Code-Verstoß + 2 Zeilenenden — PR ablehnen".
        m_headerText->setText(
            lineEndings == 0
                ? violations + QStringLiteral(" — PR nicht blueprint-konform")
                : violations + QStringLiteral(" + %1 Zeilenenden — PR ablehnen").arg(lineEndings));
    }
    recolor(m_headerText, color);
    recolor(m_headerArrow, color);

    QStringList paths;
    for (const BlueprintViolation &violation : std::as_const(m_violations))
        paths.append(violation.path());
    // One path per line, in the order of the list; the copy button gets exactly this text, so what
    // is copied matches what is shown.
    m_paths->setText(paths.join(QLatin1Char('\n')));
    m_copy->setCopyText(m_paths->text());

    // takeAt hands over the layout item but leaves the widget alive under its parent, so both must
    // be deleted or old titles and rows would stay on screen.
    while (QLayoutItem *item = m_groups->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Adds a title and then the rows of one kind, keeping their order from the list. The lambda
    // captures by reference and is used within this call only.
    const auto addGroup = [&](const QString &title, const QColor &groupColor, bool codeGroup) {
        m_groups->addWidget(plainLabel(title, theme::interfaceFont(10, QFont::Bold), groupColor,
                                       m_groups->parentWidget()));
        for (const BlueprintViolation &violation : std::as_const(m_violations))
            if (violation.isCodeViolation() == codeGroup)
                m_groups->addWidget(new ViolationRow(violation, m_groups->parentWidget()));
    };
    // A kind without entries gets no title either, so each title has at least one row below it.
    if (code > 0)
        addGroup(QStringLiteral("CODE-UNTERSCHIEDE"), theme::color::error, true);
    if (lineEndings > 0)
        addGroup(QStringLiteral("NUR ZEILENENDEN (LF ↔ CRLF)"), theme::color::amber, false);

    m_recommendation->setText(
        code > 0 ? QStringLiteral("Empfehlung: PR ablehnen — echter Codeunterschied zum "
                                  "Blueprint. Import-Pfade werden beim Vergleich ignoriert.")
                 : QStringLiteral("Kein echter Codeunterschied — nur Zeilenenden (LF ↔ CRLF). "
                                  "Kein REJECT erforderlich. Import-Pfade ignoriert."));
    recolor(m_recommendation, code > 0 ? theme::color::muted : theme::color::amber);
    // Building the page does not hide the details, so this applies the collapsed state on the
    // first fill and keeps the user's choice on later ones.
    setExpanded(m_expanded);
}

// The choice is remembered in m_expanded even while another form is showing, and holds when
// violations appear again.
void BlueprintViolationsWidget::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_details->setVisible(expanded);
    m_headerArrow->setText(expanded ? QStringLiteral("▲") : QStringLiteral("▼"));
    updateGeometry();
}

// Error and violations are read back from their labels. The texts for checking and clean are
// written out a second time here, so a change in buildChecking or buildClean has to be made here
// as well.
QString BlueprintViolationsWidget::summaryText() const
{
    switch (m_form) {
    case Form::checking:
        return QStringLiteral("Blueprint-Check läuft…");
    case Form::error:
        return m_errorLabel->text();
    case Form::violations:
        return m_headerIcon->text() + QLatin1Char(' ') + m_headerText->text();
    case Form::clean:
        return QStringLiteral("✓ Blueprint-konform — keine Verstöße");
    }
    // Reached only if m_form holds none of the enumerators; each case above returns.
    return {};
}

QString BlueprintViolationsWidget::recommendationText() const
{
    return m_recommendation->text();
}

QString BlueprintViolationsWidget::affectedFilesText() const
{
    return m_paths->text();
}

// Shared by the frame and the header. Among violations, one code difference is enough for the
// error colour; line endings alone stay amber.
QColor BlueprintViolationsWidget::formColor() const
{
    switch (m_form) {
    case Form::checking:
        return theme::color::muted;
    case Form::error:
        return theme::color::error;
    case Form::violations:
        return countCode(m_violations) > 0 ? theme::color::error : theme::color::amber;
    case Form::clean:
        return theme::color::accent;
    }
    return theme::color::muted;
}

void BlueprintViolationsWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = formColor();
    painter.setPen(QPen(theme::color::withAlpha(color, 0.3), 1));
    painter.setBrush(theme::color::withAlpha(color, 0.06));
    // Half a pixel inwards on each side puts the one-pixel outline on pixel centres, which keeps
    // it sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// Toggles on the release of the left button over the header and consumes that event. Everything
// else goes on to the base class, so the header handles it as usual.
bool BlueprintViolationsWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillbay
