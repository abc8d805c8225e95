#pragma once

#include "screenregistry.h"

#include <QObject>

#include <memory>

namespace ktv::platform {
class SingleInstance;
}

namespace ktv::desk {

class PlayerLink;

/**
 * The console as a whole: the one owner through which screens reach each
 * other and the player. It holds the registry of loaded screens, the player
 * link and the instance name taken at start-up.
 */
class Desk : public QObject
{
    Q_OBJECT
public:
    explicit Desk(QObject *parent = nullptr);
    ~Desk() override;

    ScreenRegistry &screens() { return m_screens; }
    PlayerLink &player() { return *m_player; }

    /** Keeps the instance name taken at start-up until release_instance_name(). */
    void hold_instance_name(std::unique_ptr<platform::SingleInstance> name);
    /** Gives the instance name up, so the next console on this machine starts as the first. */
    void release_instance_name();
    platform::SingleInstance *instance_name() const { return m_instance.get(); }

private:
    ScreenRegistry m_screens;
    PlayerLink *m_player = nullptr;
    std::unique_ptr<platform::SingleInstance> m_instance;
};

/** The console's owner object, made on first use as a child of the application. */
Desk &desk();
/** The owner object when it exists (null before the first use and after the application went). */
Desk *existing_desk();

}  // namespace ktv::desk
