#pragma once

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quillbay {

class LocaleState;
class WindowControl;
struct AppStrings;

// A 14 px icon button of the title bar: accent when its state is on, grey when off.
class TitleBarButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TitleBarButton(QWidget *parent = nullptr);
    void setGlyph(char16_t codepoint, bool outlined = false);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char16_t m_glyph = 0;
    bool m_outlined = false;
    bool m_on = false;
    bool m_hovered = false;
};

// Minimise and close: 46 × 32 with their own hover colours.
class SysButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { minimize, close };
    SysButton(Kind kind, QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {46, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    bool m_hovered = false;
};

// The UI language code; a click opens the language menu below it.
class LangPicker : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LangPicker(LocaleState &locale, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Builds the pop-up language menu; the caller shows it.
    class LangMenu *createMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMenu();

    LocaleState &m_locale;
};

// The language menu: one 32 px row per language, the current one checked.
class LangMenu : public QWidget
{
    Q_OBJECT
public:
    LangMenu(const QString &currentCode, QWidget *parent = nullptr);
    // The row buttons in menu order (de, en, fr, es).
    QList<QAbstractButton *> rows() const { return m_rows; }

Q_SIGNALS:
    void chosen(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QAbstractButton *> m_rows;
};

// The part of the title bar that moves the window; a double click maximises/restores.
class DragArea : public QWidget
{
    Q_OBJECT
public:
    DragArea(WindowControl &window, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return m_fullTitle; }
    // The title as drawn: cut with an ellipsis to the width it has.
    QString shownTitle() const;
    // The working-copy status dot goes before the title.
    void setStatusDot(QWidget *dot);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void elideTitle();

    WindowControl &m_window;
    QHBoxLayout *m_layout;
    QLabel *m_title;
    QString m_fullTitle;
};

// The window's own 32 px title bar.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    TitleBar(LocaleState &locale, WindowControl &window, QWidget *parent = nullptr);

    void setStates(bool alwaysOnTop, bool compact, bool reviewMode, bool settingsOpen);
    // The update chip sits after the language picker when an update is available.
    void setUpdateChip(QWidget *chip);
    DragArea *dragArea() const { return m_dragArea; }

    TitleBarButton *pinButton() const { return m_pin; }
    TitleBarButton *compactButton() const { return m_compact; }
    TitleBarButton *reviewModeButton() const { return m_reviewMode; }
    TitleBarButton *settingsButton() const { return m_settings; }
    LangPicker *langPicker() const { return m_langPicker; }

Q_SIGNALS:
    void alwaysOnTopToggled();
    void compactToggled();
    void reviewModeToggled();
    void settingsToggled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();

    LocaleState &m_locale;
    QHBoxLayout *m_layout;
    TitleBarButton *m_pin;
    TitleBarButton *m_compact;
    TitleBarButton *m_reviewMode;
    TitleBarButton *m_settings;
    LangPicker *m_langPicker;
    DragArea *m_dragArea;
    SysButton *m_minimize;
    SysButton *m_close;
    bool m_alwaysOnTop = true;
    bool m_compactOn = false;
    bool m_reviewModeOn = true;
};

} // namespace quillbay
