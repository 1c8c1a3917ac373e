#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace quillbay {

class LocaleState;
class OllamaState;

// "Ollama-Server": the server address. Connect (or Enter) saves a non-empty, trimmed
// address without waiting for the check; the dialog closes either way.
class OllamaSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    OllamaSettingsDialog(OllamaState &analysis, LocaleState &locale, QWidget *parent = nullptr);
    QLineEdit *addressField() const { return m_address; }
    // The warning under the field for an unencrypted address; empty when none.
    QString addressWarningText() const;
    void save();

private:
    void showAddressWarning();

    OllamaState &m_analysis;
    QLineEdit *m_address;
    QLabel *m_addressWarning;
};

// Saves an address typed by the user: trimmed, and an empty one changes nothing.
void submitOllamaAddress(OllamaState &analysis, const QString &typed);

} // namespace quillbay
