#pragma once

#include <QScrollArea>

namespace quillbay {

class BlueprintState;
class BlueprintViolationsWidget;

// The blueprint outcome above the diff: shown while a check runs, deviations are known or
// an error is set, and as "conform" once the selected request was checked; at most 160 px
// high, scrolling inside.
class BlueprintNotice : public QScrollArea
{
    Q_OBJECT
public:
    explicit BlueprintNotice(BlueprintState &state, QWidget *parent = nullptr);

    static constexpr int maxHeight = 160;
    // Made the first time the notice shows; nullptr until then.
    BlueprintViolationsWidget *panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // As high as the panel needs, up to maxHeight.
    void fitHeight();

    BlueprintState &m_state;
    BlueprintViolationsWidget *m_panel = nullptr;
};

} // namespace quillbay
