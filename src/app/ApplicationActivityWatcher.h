#pragma once

#include <QObject>

namespace quillmot {

// Tells when the user brings the application forward. Qt reports the application active as soon
// as any of its windows takes focus, a tray menu's popup included; opening the tray menu is not
// activating the application, so popups are left out.
class ApplicationActivityWatcher : public QObject {
    Q_OBJECT
public:
    explicit ApplicationActivityWatcher(QObject *parent = nullptr);

Q_SIGNALS:
    void becameActive();
};

} // namespace quillmot
