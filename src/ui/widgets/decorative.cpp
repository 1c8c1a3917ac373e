/*
 * Marks a widget as a picture through a dynamic property that can be read back later; a widget
 * without the property counts as not decorative.
 */
#include "ui/widgets/decorative.h"

#include <QVariant>
#include <QWidget>

namespace quillbay {

namespace {
constexpr char decorativeProperty[] = "quillbayDecorative";
} // namespace

void makeDecorative(QWidget *icon)
{
    icon->setProperty(decorativeProperty, true);
    icon->setEnabled(false);
    icon->setFocusPolicy(Qt::NoFocus);
}

bool isDecorative(const QWidget *widget)
{
    return widget->property(decorativeProperty).toBool();
}

} // namespace quillbay
