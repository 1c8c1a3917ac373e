#include "app/startup.h"

#include "app/app_context.h"
#include "state/locale_state.h"
#include "ui/accessibility/accessibility.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QStandardPaths>

namespace quillbay {

void Startup::prepareProcess()
{
    // Every view draws in software: on X11, skip loading a GL driver for the window.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

void Startup::configureApplication()
{
    // Where the icon font is installed in several formats, the font database would take
    // the compressed web font and unpack it on every start; the plain TrueType file,
    // registered last, wins over it.
    const QString iconFont = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation,
        QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    if (!iconFont.isEmpty())
        QFontDatabase::addApplicationFont(iconFont);
    QApplication::setApplicationName(QStringLiteral("Quillbay"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLBAY_VERSION));
    QApplication::setFont(theme::interfaceFont(13));
    // The UI language comes from the settings, not from the platform.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

Startup::Startup()
{
    m_window.applyStartupOptions();
    m_window.show();
    m_window.activateWindow();
    m_window.raise();
    registerStateObjects(m_context);
    // Before the views exist: Qt keeps the first interface it makes for a widget.
    installAccessibility(m_context.get<LocaleState>());
    m_window.setContext(m_context);
}

} // namespace quillbay
