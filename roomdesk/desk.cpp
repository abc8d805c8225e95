/*
 * Desk owns a PlayerLink and, when given one, the single-instance name. desk() creates one Desk on
 * demand, parented to the application; existing_desk() returns it, or null, without creating one.
 */
#include "desk.h"

#include "player_link/playerlink.h"

#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QPointer>

namespace ktv::desk {

Desk::Desk(QObject *parent) : QObject(parent)
{
    m_player = new PlayerLink(this);
}

Desk::~Desk() = default;

void Desk::hold_instance_name(std::unique_ptr<platform::SingleInstance> name)
{
    m_instance = std::move(name);
}

void Desk::release_instance_name()
{
    m_instance.reset();
}

namespace {
// QPointer turns null when the Desk is destroyed, so desk() then makes a new one.
QPointer<Desk> g_owner;
}  // namespace

Desk &desk()
{
    if (!g_owner)
        g_owner = new Desk(QCoreApplication::instance());
    return *g_owner;
}

Desk *existing_desk()
{
    return g_owner.data();
}

}  // namespace ktv::desk
