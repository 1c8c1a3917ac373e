#pragma once

#include "l10n/app_strings.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace quillbay {

// The interface language. Starts as "de" and takes the stored value once it is read.
class LocaleState : public QObject
{
    Q_OBJECT
public:
    explicit LocaleState(QObject *parent = nullptr);

    const QString &code() const { return m_code; }
    const AppStrings &strings() const { return AppStrings::forCode(m_code); }

    QCoro::Task<void> setLocale(QString code);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();

    QString m_code = QStringLiteral("de");
};

} // namespace quillbay
