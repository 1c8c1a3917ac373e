#pragma once

#include <QHash>
#include <QStackedWidget>

#include <functional>

namespace quillbay {

// A stack whose pages are created on first use and then kept alive; it takes the size of
// the page on top, not of the largest page it holds.
class PageStack : public QStackedWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    explicit PageStack(QWidget *parent = nullptr);

    // Brings the page under key to the top, creating it with create the first time; a
    // factory that returns nullptr leaves an empty page.
    QWidget *showPage(int key, const Factory &create);
    QWidget *page(int key) const { return m_pages.value(key); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QHash<int, QWidget *> m_pages;
};

} // namespace quillbay
