#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

namespace ktv::desk {

class Room;

/** The steps of the console's start-up, in the order they run. */
enum class StartupStep
{
    KeyMap,          ///< key map, room number, play mode, the player's command channel
    Receiver,        ///< the remote-control receiver kit; a failure ends the console
    Geometry,        ///< the console's place and size on the display (SCREEN/CNG, SCREEN/WIDE)
    CatalogueCopy,   ///< value1.mdb copied from the bar's share
    PlayerCopy,      ///< wncs.dll copied to sys\qv_mainplay
    PlayerStart,     ///< the player started (and 600 ms for its window when it did)
    PlayerWait,      ///< DELAY/Sh_dd: the player's own start
    SingerTable,     ///< the singer table rebuilt from out\star*.txt
    ReplyLink,       ///< the player's reply channel linked
};

/** How one step ended. */
struct StartupStepOutcome
{
    StartupStep step = StartupStep::KeyMap;
    bool ok = true;
    /** A failure the guests' screen reports (a failed catalogue copy with BOXSVR/CLIMSG "1"). */
    bool report = false;
    /** What the step counted: the singers of the rebuilt table (-1 when it failed). */
    int count = 0;
};

/** How the whole start-up ended. */
struct StartupOutcome
{
    /** The exit procedure ran (the receiver's first-run mark could not be written): nothing after it was done. */
    bool ended = false;
    QList<StartupStepOutcome> steps;

    /** The outcome of \a step, or null when it did not run. */
    const StartupStepOutcome *find(StartupStep step) const;
    /** True when \a step ran and went well. */
    bool ok(StartupStep step) const;
    /** The singer table and the reply link are ready: the console takes the keyboard at once. */
    bool ready() const { return ok(StartupStep::SingerTable) && ok(StartupStep::ReplyLink); }
};

/**
 * The console's start-up, without widgets: runs its steps on the room in
 * order and reports each step's outcome as a typed value (step_done, then
 * finished). A step that ends the start-up (the receiver's) stops the
 * sequence. The main screen subscribes and shows what each step brought (its
 * place, a failure message, the pointer, the keyboard); a step is added by
 * inserting it into steps().
 */
class StartupSequence : public QObject
{
    Q_OBJECT
public:
    /** One step: what it is and what it does on the room. */
    struct Step
    {
        StartupStep id;
        std::function<StartupStepOutcome(Room &room)> run;
        /** A failure of this step ends the start-up (nothing after it runs). */
        bool ends_on_failure = false;
    };

    /**
     * The console's steps on \a room; \a display is the part of the display
     * the console is laid out in (its left edge and width place a console
     * whose screens are swapped).
     */
    StartupSequence(Room &room, const QRect &display, QObject *parent = nullptr);

    /** The steps, in order; change the list before run() to add one. */
    QList<Step> &steps() { return m_steps; }
    const QList<Step> &steps() const { return m_steps; }

    /** Runs every step in order (the waits keep events flowing). */
    StartupOutcome run();

Q_SIGNALS:
    /** About to run \a step. */
    void step_starting(ktv::desk::StartupStep step);
    /** \a outcome of one step, as soon as it ran. */
    void step_done(const ktv::desk::StartupStepOutcome &outcome);
    /** The whole start-up ran (or ended early: outcome.ended). */
    void finished(const ktv::desk::StartupOutcome &outcome);

private:
    Room &m_room;
    QRect m_display;
    QList<Step> m_steps;
};

/** The program file the console starts as its player (sys\qv_mainplay). */
QString player_program();

}  // namespace ktv::desk
