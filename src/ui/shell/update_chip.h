#pragma once

#include <QAbstractButton>

namespace quillbay {

class UpdateState;

// The title bar's notice of a newer release; hidden while there is none. A click opens
// the release's download address.
class UpdateChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit UpdateChip(UpdateState &state, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    UpdateState &m_state;
};

} // namespace quillbay
