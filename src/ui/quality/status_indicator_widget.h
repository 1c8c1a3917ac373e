#pragma once

#include "models/validation_result.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace quillbay {

class AppState;

// The colour and the German word of a validation status.
QColor statusColor(ValidationStatus status);
QString statusWord(ValidationStatus status);

// A 64 px status circle with a glow and the status word below; pulses while checking.
class StatusIndicatorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StatusIndicatorWidget(QWidget *parent = nullptr);

    void setStatus(ValidationStatus status);
    ValidationStatus status() const { return m_status; }
    bool isPulsing() const;
    qreal scale() const { return m_scale; }
    QSize sizeHint() const override { return {140, 118}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ValidationStatus m_status = ValidationStatus::idle;
    qreal m_scale = 0.92;
    QVariantAnimation m_pulse;
};

// An 8 px circle in the status colour with a faint glow. Given an AppState it follows
// the latest validation status.
class StatusDot : public QWidget
{
    Q_OBJECT
public:
    explicit StatusDot(AppState *state = nullptr, QWidget *parent = nullptr);

    void setStatus(ValidationStatus status);
    ValidationStatus status() const { return m_status; }
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ValidationStatus m_status = ValidationStatus::idle;
};

} // namespace quillbay
