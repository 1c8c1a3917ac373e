/*
 * Shows the message of a shared notice in a colored bar. The notice holds the state: its changed
 * signal runs refresh(), which derives both the text and the visibility from one optional message.
 * Closing the bar goes through the notice as well, so the widget keeps no flag of its own.
 */
#include "ui/shell/settings_save_banner.h"

#include "state/locale_state.h"
#include "state/settings_save_notice.h"
#include "state/state_context.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widget_kit.h"

#include <QBoxLayout>
#include <QLabel>

namespace quillbay {

SettingsSaveBanner::SettingsSaveBanner(StateContext &context, QWidget *parent)
    : QWidget(parent)
    , m_notice(context.get<SettingsSaveNotice>())
    , m_label(new QLabel(this))
{
    // A QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: %1;").arg(theme::color::removedBackground.name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 8, 6);
    layout->setSpacing(8);
    // Plain text keeps characters such as < in a message from being read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(theme::interfaceFont(12));
    setTextColor(m_label, theme::color::error);
    layout->addWidget(m_label, 1);

    auto *closeButton = new GlyphButton(theme::icon::close, 14, this);
    closeButton->setGlyph(theme::icon::close, theme::color::error);
    connect(closeButton, &QAbstractButton::clicked, this, &SettingsSaveBanner::dismiss);
    LocaleState &locale = context.get<LocaleState>();
    const auto nameClose = [closeButton, &locale] {
        closeButton->setAccessibleName(locale.strings().close);
    };
    nameClose();
    // With the button as receiver, the connection ends together with the button the lambda
    // captures.
    connect(&locale, &LocaleState::changed, closeButton, nameClose);
    layout->addWidget(closeButton, 0, Qt::AlignTop);

    connect(&m_notice, &SettingsSaveNotice::changed, this, &SettingsSaveBanner::refresh);
    // Takes up a message that was set before the banner existed.
    refresh();
}

QString SettingsSaveBanner::text() const
{
    return m_label->text();
}

void SettingsSaveBanner::dismiss()
{
    m_notice.dismiss();
}

void SettingsSaveBanner::refresh()
{
    const std::optional<QString> &message = m_notice.message();
    m_label->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

} // namespace quillbay
