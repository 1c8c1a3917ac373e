/*
 * Shows accounts in three forms: a strip of chips for switching, a pill with a close area, and a
 * drop-down for choosing one. The strip reads accounts, user names and the active account from
 * ReviewState and rebuilds its chips when accountsChanged brings a visible difference; a click
 * goes back to the state as switchAccount. Pill and drop-down know nothing of the state and report
 * through signals or a callback. Chip and pill paint themselves, so their size hints must add up
 * the same parts as their paint code.
 */
#include "ui/accounts/account_views.h"

#include "state/review_state.h"
#include "ui/widgets/glyph.h"
#include "ui/reviews/request_paint.h"
#include "ui/widgets/paint_helpers.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace quillbay {

namespace {
constexpr int chipPadding = 8;
constexpr int badgeGap = 4;

// The size hints reserve the width of "GH" for the badge, whatever the provider is.
int badgeTextWidth(qreal pixelSize)
{
    return QFontMetrics(theme::codeFont(pixelSize, QFont::ExtraBold)).horizontalAdvance("GH");
}
} // namespace

QString accountDisplayLabel(const AccountConfig &account,
                            const QHash<QString, std::optional<QString>> &usernames)
{
    // An id that isn't in the hash gives an empty optional, so a missing, unset or empty name
    // falls back to the alias. The name "dev" becomes "@dev".
    const std::optional<QString> name = usernames.value(account.id());
    return name && !name->isEmpty() ? QStringLiteral("@") + *name : account.alias();
}

// ---- Switcher ----------------------------------------------------------------------

AccountChip::AccountChip(ProviderType provider, QWidget *parent)
    : QAbstractButton(parent)
    , m_provider(provider)
{
    setCursor(Qt::PointingHandCursor);
    setFont(theme::interfaceFont(12, QFont::DemiBold));
}

void AccountChip::setState(const QString &label, bool active, bool showUnfold)
{
    setText(label);
    m_active = active;
    m_showUnfold = showUnfold;
    // The label and the marker both affect the width, so the layout has to ask for the size hint
    // again.
    updateGeometry();
    update();
}

QSize AccountChip::sizeHint() const
{
    // With a badge of 14 and a label of 50 this is 16 + 14 + 4 + 50 = 84, or 96 with the marker.
    // The marker's 12 pixels cover the gap of 1 and the glyph of 10 that paintEvent draws after
    // the label.
    int width =
        2 * chipPadding + badgeTextWidth(8) + badgeGap + fontMetrics().horizontalAdvance(text());
    if (m_active && m_showUnfold)
        width += 12;
    return {width, 22};
}

void AccountChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_active) {
        // The half-pixel inset puts the 1 pixel pen on pixel centres, so the straight edges stay
        // sharp and inside the widget.
        painter.setPen(QPen(theme::color::withAlpha(theme::color::accent, 0.35), 1));
        painter.setBrush(theme::color::white);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    int x = chipPadding;
    // The paint helpers return how far they advanced, and each part starts where the one before it
    // ended.
    x += paintProviderBadge(painter, QRect(x, 0, 30, height()), m_provider, 8) + badgeGap;
    const QColor color = m_active ? theme::color::accent : theme::color::muted;
    x += paintElided(painter, QRect(x, 0, width() - x, height()), text(), font(), color);
    if (m_active && m_showUnfold)
        paintGlyph(painter, QRectF(x + 1, 0, 10, height()), theme::icon::unfoldMore, 10,
                   theme::color::muted);
}

AccountSwitcherWidget::AccountSwitcherWidget(ReviewState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The row widget was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(m_row);
    m_rowLayout->setContentsMargins(6, 3, 6, 3);
    m_rowLayout->setSpacing(4);
    // The stretch stays the last item and pushes the chips to the left. refresh inserts in front
    // of it.
    m_rowLayout->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::color::white);
    setPalette(palette);
    m_row->setPalette(palette);
    connect(&m_state, &ReviewState::accountsChanged, this, &AccountSwitcherWidget::refresh);
    // Accounts may already be there before the first signal arrives.
    refresh();
}

void AccountSwitcherWidget::refresh()
{
    const QList<AccountConfig> accounts = m_state.accounts();
    const auto usernames = m_state.accountUsernames();
    const std::optional<AccountConfig> active = m_state.activeAccount();
    QStringList shown;
    // One entry per account holds what a chip shows, such as "a1|@dev|1" for the active one.
    // Comparing these lists tells whether a rebuild is needed.
    for (const AccountConfig &account : accounts)
        shown << account.id() + QLatin1Char('|') + accountDisplayLabel(account, usernames) +
                     QLatin1Char('|') + (active && active->id() == account.id() ? "1" : "0");
    // Set before the early return: on a first call without accounts both lists are empty and the
    // method returns, yet the strip still has to shrink to nothing.
    setFixedHeight(accounts.isEmpty() ? 0 : 28);
    if (shown == m_shown && m_chips.size() == accounts.size())
        return;
    m_shown = shown;
    // Deleting a widget also takes it out of its layout, so only the stretch remains and the new
    // chips can be inserted from index 0.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const AccountConfig &account : accounts) {
        auto *chip = new AccountChip(account.provider(), m_row);
        chip->setState(accountDisplayLabel(account, usernames),
                       active && active->id() == account.id(), accounts.size() > 1);
        // The id is copied for the lambda, which runs long after the loop variable is gone.
        const QString id = account.id();
        connect(chip, &QAbstractButton::clicked, this, [this, id] { m_state.switchAccount(id); });
        // The number of chips so far is the next free index, 0 for the first and 1 for the second,
        // which keeps the order of the accounts.
        m_rowLayout->insertWidget(int(m_chips.size()), chip);
        m_chips.append(chip);
    }
}

// ---- Pill --------------------------------------------------------------------------

AccountPill::AccountPill(const QString &label, ProviderType provider, bool active, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_provider(provider)
    , m_active(active)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize AccountPill::sizeHint() const
{
    // The last 14 + 6 pixels are the 20 that closeRect counts from the right edge. With a badge of
    // 16 and a label of 48 the width is 100: the label starts at 28, ends at 76 and leaves 4
    // before the close area at 80.
    const int width =
        8 + badgeTextWidth(9) + 4 +
        QFontMetrics(theme::interfaceFont(11, QFont::DemiBold)).horizontalAdvance(m_label) + 4 +
        14 + 6;
    return {width, 24};
}

// Shared by painting and hit testing, so the cross and its click area can't drift apart. It spans
// the full height, which makes it larger than the glyph.
QRect AccountPill::closeRect() const
{
    return QRect(width() - 20, 0, 18, height());
}

void AccountPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_active ? theme::color::accent : theme::color::muted;
    painter.setPen(QPen(m_active ? theme::color::accent : theme::color::border, 1));
    painter.setBrush(m_active ? theme::color::withAlpha(theme::color::accent, 0.08)
                              : QColor(Qt::transparent));
    // The radius of 12 is half the fixed height of 24, which gives fully round ends.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    int x = 8;
    x += paintProviderBadge(painter, QRect(x, 0, 30, height()), m_provider, 9) + 4;
    paintElided(painter, QRect(x, 0, closeRect().left() - x, height()), m_label,
                theme::interfaceFont(11, QFont::DemiBold), color);
    paintGlyph(painter, QRectF(closeRect()), theme::icon::close, 11,
               theme::color::withAlpha(color, 0.5));
}

void AccountPill::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must happen inside the pill, so dragging off it cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    // The close area lies within the pill and is tested first, so one click emits one signal and
    // not both.
    if (closeRect().contains(event->pos()))
        Q_EMIT removeTapped();
    else
        Q_EMIT tapped();
}

// ---- Drop-down ---------------------------------------------------------------------

AccountDropdown::AccountDropdown(QList<AccountConfig> accounts, std::optional<QString> chosenId,
                                 std::function<void(std::optional<QString>)> onChange,
                                 QWidget *parent)
    : QComboBox(parent)
{
    setFont(theme::interfaceFont(12));
    // The invalid QVariant marks the entry for the active account; the handler below turns it into
    // an empty optional.
    addItem(QStringLiteral("Aktiver Account (Standard)"), QVariant());
    setItemData(0, theme::color::text, Qt::ForegroundRole);
    // Entry 0 stays chosen when no id is given or the id matches no account. With three accounts
    // and the second one chosen, count() is 3 after adding it, so the index is 2.
    int chosen = 0;
    for (const AccountConfig &account : accounts) {
        addItem(
            QStringLiteral("%1 (%2)").arg(account.alias(), providerTypeName(account.provider())),
            account.id());
        if (chosenId && account.id() == *chosenId)
            chosen = count() - 1;
    }
    setCurrentIndex(chosen);
    // activated is emitted for choices by the user only, so setting the index in code doesn't call
    // onChange.
    connect(this, qOverload<int>(&QComboBox::activated), this,
            [this, onChange = std::move(onChange)](int index) {
                // Calling an empty std::function would throw, so a drop-down without a callback
                // just ignores the choice.
                if (!onChange)
                    return;
                const QVariant id = itemData(index);
                onChange(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
            });
}

} // namespace quillbay
