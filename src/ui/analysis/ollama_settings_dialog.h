#pragma once

#include <QDialog>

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
    void save();

private:
    OllamaState &m_analysis;
    QLineEdit *m_address;
};

// Saves an address typed by the user: trimmed, and an empty one changes nothing.
void submitOllamaAddress(OllamaState &analysis, const QString &typed);

} // namespace quillbay
