/*
 * Supplies Qt with accessible interfaces for the painted controls and gives those interfaces their
 * words. Qt calls the factory with an object, and the object's type decides which wrapper it gets.
 * The wrappers fetch their texts through spokenStrings and spokenTexts at each query, so they
 * follow the language the installed state reports at that moment. installAccessibility has to run
 * first for either part to take effect.
 */
#include "ui/accessibility/accessibility.h"

#include "l10n/accessible_texts.h"
#include "l10n/app_strings.h"
#include "state/locale_state.h"
#include "ui/accessibility/diff_list_accessible.h"
#include "ui/accessibility/focus_ring.h"
#include "ui/accessibility/inbox_list_accessible.h"
#include "ui/reviews/diff_list_view.h"
#include "ui/reviews/full_mode_layout.h"
#include "ui/reviews/inbox_list.h"
#include "ui/widgets/decorative.h"

#include <QAccessibleWidget>

#include <QApplication>
#include <QPointer>

namespace quillbay {

namespace {

// A guarded pointer turns null when the state is destroyed, and spokenStrings relies on that to
// fall back.
QPointer<const LocaleState> &installedLocale()
{
    static QPointer<const LocaleState> locale;
    return locale;
}

// A column divider: a separator to drag, or, while the list is collapsed, the button
// that brings it back.
class DividerAccessible : public QAccessibleWidget
{
public:
    explicit DividerAccessible(SidebarDivider *divider)
        : QAccessibleWidget(divider)
    {}
    QAccessible::Role role() const override
    {
        return divider()->isCollapsed() ? QAccessible::PushButton : QAccessible::Separator;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (divider()->isCollapsed())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        // The collapsed state is checked again here, because a client may still hold an action
        // list it read before the divider was expanded.
        if (action == pressAction() && divider()->isCollapsed())
            Q_EMIT divider()->toggled();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    SidebarDivider *divider() const { return static_cast<SidebarDivider *>(widget()); }
};

// The decorative test comes last because it accepts any QWidget. Null means no interface from
// here, and Qt goes on looking elsewhere.
QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *divider = qobject_cast<SidebarDivider *>(object))
        return new DividerAccessible(divider);
    if (auto *diff = qobject_cast<DiffListView *>(object))
        return new DiffListAccessible(diff);
    if (auto *inbox = qobject_cast<InboxListView *>(object))
        return new InboxListAccessible(inbox);
    if (auto *icon = qobject_cast<QWidget *>(object); icon && isDecorative(icon))
        return new QAccessibleWidget(icon, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installAccessibility(const LocaleState &locale)
{
    // Stored before the guard, so a later call changes the language source without adding a second
    // factory or focus ring.
    installedLocale() = &locale;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleFactory);
    new FocusRing(qApp);
}

const AppStrings &spokenStrings()
{
    const LocaleState *locale = installedLocale();
    return locale ? locale->strings() : AppStrings::forCode(QString());
}

const AccessibleTexts &spokenTexts()
{
    return AccessibleTexts::forCode(spokenStrings().languageCode);
}

} // namespace quillbay
