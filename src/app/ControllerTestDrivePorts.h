#pragma once

// The controller as the test drive's status port: the status panel and the tray icon, the level
// meter of its recording, and never the Activity Log.

#include "workflows/TestDrive/TestDriveWorkflow.h"

namespace quillmot {

class AppDelegate;

class ControllerTestDrivePorts final : public TestDriveStatusSink {
public:
    explicit ControllerTestDrivePorts(AppDelegate &app)
        : m_app(app)
    {
    }

    void recordingStarted() override;
    void recordingEnded() override;
    void progress(Phase phase, const QString &title, const QString &detail, const QString &helperName) override;
    void succeeded(const QString &title, const QString &detail) override;
    void warned(const QString &title, const QString &detail) override;
    void failed(const QString &title, const QString &detail) override;
    void cleared() override;

private:
    AppDelegate &m_app;
};

} // namespace quillmot
