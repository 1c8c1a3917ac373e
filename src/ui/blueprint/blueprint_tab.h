#pragma once

#include <QScrollArea>

namespace quillbay {

class BlueprintSettingsWidget;
class StateContext;

// The blueprint page: the settings form in a vertically scrolling page.
class BlueprintTab : public QScrollArea
{
    Q_OBJECT
public:
    explicit BlueprintTab(StateContext &context, QWidget *parent = nullptr);

    BlueprintSettingsWidget *settings() const { return m_settings; }

private:
    BlueprintSettingsWidget *m_settings;
};

} // namespace quillbay
