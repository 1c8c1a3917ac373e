#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractItemView;

namespace quillbay {

// Shows which control has the keyboard focus: an accent ring over the focused widget, or
// over the current row of a focused list. Our controls paint themselves and draw no focus
// of their own. Shown after keyboard moves (Tab, shortcuts, programmatic focus), hidden
// after a mouse click, as browsers do with :focus-visible.
class FocusRing : public QObject
{
    Q_OBJECT
public:
    explicit FocusRing(QObject *parent = nullptr);
    ~FocusRing() override;

    // The ring on screen, or null while none is shown (for tests).
    QWidget *shownRing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focus);
    void place();

    QPointer<QWidget> m_ring;
    QPointer<QWidget> m_target;
    QPointer<QAbstractItemView> m_list;
    bool m_keyboard = false;
};

} // namespace quillbay
