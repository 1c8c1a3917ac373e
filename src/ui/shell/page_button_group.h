#pragma once

#include "ui/shell/shell_page.h"

#include <QButtonGroup>

class QAbstractButton;

namespace quillbay {

// Exclusive page buttons; a page without a button clears the selection.
class PageButtonGroup : public QObject
{
    Q_OBJECT
public:
    explicit PageButtonGroup(QObject *parent = nullptr);
    void addButton(QAbstractButton *button, ShellPage page);
    void select(ShellPage page);

Q_SIGNALS:
    void pageSelected(ShellPage page);

private:
    QButtonGroup m_group;
};

} // namespace quillbay
