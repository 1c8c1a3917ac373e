/*
 * Draws one ring around whatever has the keyboard focus by watching events across the whole
 * application. eventFilter decides from the focus reason whether the last move counts as a
 * keyboard move, follow attaches the ring to the new widget, and place sets its geometry. For item
 * views the ring surrounds the current row, so place also runs when that row changes or the list
 * scrolls.
 */
#include "ui/accessibility/focus_ring.h"

#include "ui/widgets/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>

namespace quillbay {

namespace {

constexpr int ringWidth = 2;

class RingOverlay : public QWidget
{
public:
    explicit RingOverlay(QWidget *parent)
        : QWidget(parent)
    {
        // The overlay lies on top of the control, so clicks must pass through to what is beneath
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::color::accent, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so half its width would be cut off at the edge. With a
        // width of 2 the path moves in by 1 and the stroke fills the outer 2 pixels.
        const qreal inset = ringWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    }
};

} // namespace

FocusRing::FocusRing(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    // The ring is a child of the focused control, not of this object. If that control is already
    // gone, the guarded pointer is null and the delete does nothing.
    delete m_ring;
}

QWidget *FocusRing::shownRing() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Windows receive FocusIn too, so anything but the current focus widget is ignored.
        if (!widget || widget != QApplication::focusWidget())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Window activation and pop-ups keep whatever the user did last.
        if (reason == Qt::MouseFocusReason)
            m_keyboard = false;
        else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_keyboard = true;
        follow(widget);
        break;
    }
    case QEvent::FocusOut:
        // When focus moves to another widget, its FocusIn relocates the ring. Only a loss with no
        // successor is handled here.
        if (watched == m_target && !QApplication::focusWidget())
            follow(nullptr);
        break;
    case QEvent::Resize:
        if (watched == m_target || (m_list && watched == m_list->viewport()))
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget *focus)
{
    if (m_list) {
        // Without this, a list that was left behind would still trigger place() when it scrolls.
        disconnect(m_list->selectionModel(), nullptr, this, nullptr);
        disconnect(m_list->verticalScrollBar(), nullptr, this, nullptr);
    }
    m_target = focus;
    m_list = qobject_cast<QAbstractItemView *>(focus);
    if (!focus || !m_keyboard) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    // Inside the focused widget (or the list's viewport) the ring scrolls and clips with it.
    QWidget *host = m_list ? m_list->viewport() : focus;
    // The overlay is reused while its host stays the same; another host needs a new child widget.
    if (!m_ring || m_ring->parentWidget() != host) {
        delete m_ring;
        m_ring = new RingOverlay(host);
    }
    if (m_list) {
        connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &FocusRing::place);
        connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &FocusRing::place);
    }
    place();
}

void FocusRing::place()
{
    if (!m_ring || !m_target)
        return;
    QRect area = m_ring->parentWidget()->rect();
    if (m_list && m_list->currentIndex().isValid()) {
        const QRect row = m_list->visualRect(m_list->currentIndex());
        // Clips the ring to the visible part: in a viewport 200 high, a row at 190 with height 40
        // gets a ring 10 high. A row scrolled out of view leaves an empty area, which hides the
        // ring.
        area = row.isValid() ? row.intersected(area) : QRect();
    }
    m_ring->setGeometry(area);
    m_ring->setVisible(!area.isEmpty());
    m_ring->raise();
}

} // namespace quillbay
