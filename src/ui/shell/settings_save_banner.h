#pragma once

#include <QWidget>

class QLabel;

namespace quillbay {

class SettingsSaveNotice;
class StateContext;

// A full-width light red bar under the title bar saying that the settings cannot be
// saved and where; hidden while nothing failed. The close mark hides it for this run.
class SettingsSaveBanner : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSaveBanner(StateContext &context, QWidget *parent = nullptr);
    QString text() const;
    void dismiss();

private:
    void refresh();

    SettingsSaveNotice &m_notice;
    QLabel *m_label;
};

} // namespace quillbay
