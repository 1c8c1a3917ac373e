#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace quillbay {

// The turning arc of a spinner: three quarters of a ring in the box, turned by the angle.
void paintSpinnerArc(QPainter &painter, const QRectF &box, int angle, const QColor &color,
                     qreal penWidth);
// The arc as an icon, for a button whose owner turns it.
QIcon spinnerIcon(int size, int angle, const QColor &color);

// A small turning arc in the accent colour; turns only while shown.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A centred icon over a text (an empty state), or a spinner over a text.
class Placeholder : public QWidget
{
    Q_OBJECT
public:
    Placeholder(char16_t icon, int iconSize, QWidget *parent = nullptr);
    // With a spinner instead of an icon.
    explicit Placeholder(int spinnerSize, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    // Red icon and wrapped red text, for a failure in place of the content.
    void setErrorStyle(bool error);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_error = false;
    char16_t m_icon = 0;
    int m_iconSize = 0;
    QLabel *m_label;
};

// A one-line search field with a search icon, a clear cross while it holds text and an
// accent frame while focused.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    void setPlaceholder(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QAbstractButton *m_clear;
};

// A rounded chip that can be selected (accent) or not (muted): a small pill among filters,
// or a larger toggle among the choices of a form.
class FilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Shape { pill, toggle };

    explicit FilterChip(QWidget *parent = nullptr, Shape shape = Shape::pill);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    bool m_selected = false;
};

// A bold number with a label beside it, tinted with a colour.
class StatChip : public QWidget
{
    Q_OBJECT
public:
    explicit StatChip(QWidget *parent = nullptr);
    void setValue(const QString &value, const QString &label, const QColor &color);
    QString value() const { return m_value; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    QString m_label;
    QColor m_color;
};

// A label for outside text (never taken as rich text) in a font and colour.
QLabel *plainLabel(QWidget *parent, const QFont &font, const QColor &color);
// A muted bold caption over a section ("ACCOUNTS"), its letters spaced apart.
QLabel *captionLabel(const QString &text, QWidget *parent, int pixelSize = 10,
                     qreal letterSpacing = 1.0);
void setTextColor(QWidget *widget, const QColor &color);
// Sets a style sheet only when it differs: each set re-polishes the widget.
void setStyleSheetIfChanged(QWidget *widget, const QString &styleSheet);

// An icon button painted with a Material glyph.
class GlyphButton : public QAbstractButton
{
    Q_OBJECT
public:
    GlyphButton(char16_t icon, int size, QWidget *parent = nullptr);
    void setGlyph(char16_t icon, const QColor &color, bool outlined = false);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_icon;
    int m_size;
    QColor m_color;
    bool m_outlined = false;
};

} // namespace quillbay
