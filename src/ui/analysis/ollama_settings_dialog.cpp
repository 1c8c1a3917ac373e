/*
 * Lets the user change the Ollama server address in a modal dialog. The constructor fills the
 * field from the state's current address and ties each edit to a check that shows or hides a
 * plain-HTTP warning below the field. Connect and Enter both lead to save, which hands the raw
 * text to submitOllamaAddress and then closes the dialog. The warning only informs: it blocks
 * neither saving nor closing.
 */
#include "ui/analysis/ollama_settings_dialog.h"

#include "models/plain_http_warning.h"
#include "services/config_service.h"
#include "services/start_detached.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillbay {

void submitOllamaAddress(OllamaState &analysis, const QString &typed)
{
    const QString address = typed.trimmed();
    // Input of nothing but spaces trims to an empty string and starts no task. The function
    // returns while the task may still be running, so its caller learns nothing here about the
    // outcome.
    if (!address.isEmpty())
        startDetached(analysis.setBaseUrl(address), &analysis);
}

OllamaSettingsDialog::OllamaSettingsDialog(OllamaState &analysis, LocaleState &locale,
                                           QWidget *parent)
    : QDialog(parent)
    , m_analysis(analysis)
    , m_address(new QLineEdit(this))
    , m_addressWarning(new QLabel(this))
{
    const AppStrings &texts = locale.strings();
    setWindowTitle(QStringLiteral("Ollama-Server"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Ollama-Server"), this);
    title->setFont(theme::interfaceFont(14, QFont::DemiBold));
    column->addWidget(title);
    auto *hint = new QLabel(
        QStringLiteral("Lokal (%1) oder im Netzwerk erreichbar (z. B. %2)")
            .arg(ConfigService::defaultOllamaUrl(), QStringLiteral("http://192.168.1.50:11434")),
        this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFont(theme::interfaceFont(12));
    column->addWidget(hint);
    auto *label = new QLabel(QStringLiteral("Ollama URL"), this);
    label->setFont(theme::interfaceFont(12, QFont::DemiBold));
    label->setBuddy(m_address);
    column->addWidget(label);
    m_address->setText(analysis.baseUrl());
    m_address->setFont(theme::codeFont(12));
    column->addWidget(m_address);
    m_addressWarning->setTextFormat(Qt::PlainText);
    m_addressWarning->setWordWrap(true);
    m_addressWarning->setFont(theme::interfaceFont(11));
    QPalette palette = m_addressWarning->palette();
    palette.setColor(QPalette::WindowText, theme::color::amber);
    m_addressWarning->setPalette(palette);
    column->addWidget(m_addressWarning);
    // The field got its text before the signal was connected, so the stored address needs this one
    // explicit check; later edits arrive through textChanged.
    showAddressWarning();
    connect(m_address, &QLineEdit::textChanged, this, &OllamaSettingsDialog::showAddressWarning);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(texts.cancel, this);
    auto *connectButton = new QPushButton(texts.connect, this);
    connectButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(connectButton);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(connectButton, &QPushButton::clicked, this, &OllamaSettingsDialog::save);
    connect(m_address, &QLineEdit::returnPressed, this, &OllamaSettingsDialog::save);
    m_address->setFocus();
    resize(420, sizeHint().height());
}

void OllamaSettingsDialog::showAddressWarning()
{
    const std::optional<QString> warning = plainHttpWarning(m_address->text());
    m_addressWarning->setText(warning.value_or(QString()));
    // A hidden label takes no room in the layout, and addressWarningText reads this same hidden
    // flag.
    m_addressWarning->setVisible(warning.has_value());
}

QString OllamaSettingsDialog::addressWarningText() const
{
    // Uses isHidden rather than isVisible, because isVisible is also false while the dialog itself
    // is not on screen, and an existing warning would then read as empty.
    return m_addressWarning->isHidden() ? QString() : m_addressWarning->text();
}

void OllamaSettingsDialog::save()
{
    submitOllamaAddress(m_analysis, m_address->text());
    accept();
}

} // namespace quillbay
