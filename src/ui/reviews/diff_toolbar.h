#pragma once

#include <QAbstractButton>
#include <QWidget>

class QVariantAnimation;

namespace quillbay {

class GlyphButton;

// A 28 × 14 pill switch whose knob slides to the right end when on.
class MiniSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MiniSwitch(QWidget *parent = nullptr);
    // Moves the knob (animated when the switch is shown).
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {28, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on = false;
    qreal m_knob = 0; // 0 left .. 1 right
    QVariantAnimation *m_animation;
};

// The bar above the diff in review mode: the AI switch and, while the AI is on, the
// chevron that shows or hides the analysis panel.
class DiffToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit DiffToolbar(QWidget *parent = nullptr);

    void setState(bool panelVisible, bool aiEnabled);
    // What a screen reader calls the switch and the chevron in each direction.
    void setSpokenNames(const QString &aiSwitch, const QString &showPanel,
                        const QString &hidePanel);
    MiniSwitch *aiSwitch() const { return m_switch; }
    GlyphButton *panelToggle() const { return m_panel; }

Q_SIGNALS:
    // The switch was tapped: the value it asks for.
    void toggleAi(bool enabled);
    void togglePanel();

private:
    MiniSwitch *m_switch;
    GlyphButton *m_panel;
    QString m_showPanel;
    QString m_hidePanel;
    bool m_panelVisible = false;
};

} // namespace quillbay
