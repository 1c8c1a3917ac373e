/*
 * Maps page ids to checkable buttons in a Qt button group, using the page's number as the button
 * id, and turns clicks back into page selections.
 */
#include "ui/shell/page_button_group.h"

#include <QAbstractButton>

namespace quillbay {

PageButtonGroup::PageButtonGroup(QObject *parent)
    : QObject(parent)
{
    // Only clicks raise idClicked, so select changes the checked button without emitting
    // pageSelected.
    connect(&m_group, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT pageSelected(ShellPage(id)); });
}

void PageButtonGroup::addButton(QAbstractButton *button, ShellPage page)
{
    button->setCheckable(true);
    m_group.addButton(button, int(page));
}

void PageButtonGroup::select(ShellPage page)
{
    if (QAbstractButton *button = m_group.button(int(page))) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button.
    m_group.setExclusive(false);
    if (QAbstractButton *checked = m_group.checkedButton())
        checked->setChecked(false);
    m_group.setExclusive(true);
}

} // namespace quillbay
