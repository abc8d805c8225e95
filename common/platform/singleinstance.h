#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace ktv::platform {

/**
 * One running copy per name (the global atom of the original programs): a
 * lock file in the runtime folder plus a local socket of the same name,
 * through which a second start asks the first to come to the front.
 */
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    /**
     * Takes the name. False when another live process holds it, or when the
     * lock file cannot be opened or locked: then error() says why.
     */
    bool acquire();
    /** Why the last acquire() failed for another reason than a running copy; empty otherwise. */
    QString error() const { return m_error; }
    /** Asks the holder of the name to come to the front; true when it answered. */
    bool ask_holder_to_raise(int timeout_ms = 1000);
    bool held() const { return m_held; }

Q_SIGNALS:
    /** A second start asked this copy to come to the front. */
    void raise_requested();

private:
    QString m_name;
    QString m_lock_path;
    QString m_error;
    int m_lock_fd = -1;
    bool m_held = false;
    QLocalServer *m_server = nullptr;
};

}  // namespace ktv::platform
