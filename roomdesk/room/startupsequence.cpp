/*
 * Runs the console's start-up as a fixed table of steps, each a function on the Room that returns
 * a StartupStepOutcome. run() walks the table in order, emitting step_starting before each step,
 * step_done after it and finished at the end, and it collects every outcome. Only a failing step
 * marked ends_on_failure stops the walk; in the table built here that is the receiver alone. The
 * steps read settings, write into room.values() and wait through delay_ms, so events keep being
 * processed while run() is under way.
 */
#include "room/startupsequence.h"

#include "room/consolesettings.h"
#include "room/playerlink.h"
#include "room/remote_receiver.h"
#include "room/room.h"
#include "room/routines.h"

#include "listfile/listaccess.h"
#include "platform/paths.h"
#include "platform/safecopy.h"
#include "profile/profile.h"
#include "store/filecheck.h"

namespace ktv::desk {

namespace {

/** The room number with at least two digits ("7" becomes "07"); other text stays as it is. */
QString format_room_number(const QString &text)
{
    // " 7" is trimmed and parsed as 7, giving "07"; "12" stays "12"; "-3" gives "-3"; text that
    // does not parse, such as "A1", comes back unchanged, untrimmed.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return text;
    return value >= 0 && value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

StartupStepOutcome load_key_map(Room &room)
{
    RunValues &c = room.values();
    room.keys().load();
    c.room_no_text = format_room_number(read_setting(settings::room_name));
    room.player().serve_commands();
    c.karaoke_mode = true;
    return {};
}

StartupStepOutcome start_receiver(Room &room)
{
    // A return of 0 from start_remote_receiver is success. Any other value runs the exit procedure
    // and fails the step, which stops the sequence.
    if (start_remote_receiver(room) == 0)
        return {};
    room.exit_procedure();
    return {.ok = false};
}

StartupStepOutcome place_console(Room &room, const QRect &display)
{
    RunValues &c = room.values();
    // Any setting other than "0", even an empty one, moves the console one display width to the
    // right: a display at left 0 and 1024 wide gives 1024.
    c.screen_left = display.left() + (read_setting(settings::screens_swapped) != QStringLiteral("0") ? display.width() : 0);
    const bool wide = leading_int(read_setting(settings::wide_console).toLatin1()) != 0;
    c.screen_w_px = wide ? 800 : 640;
    c.screen_h_px = wide ? 600 : 480;
    return {};
}

StartupStepOutcome copy_catalogue(Room &)
{
    const QString host = read_setting(settings::bar_name);
    // The source is a network share path built from the bar's host name.
    const QString source = platform::native_path(QStringLiteral("\\\\") + host + QStringLiteral("\\redozaz\\value1.mdb"));
    StartupStepOutcome outcome;
    outcome.ok = platform::safe_copy(source, program_file(QStringLiteral("\\value1.mdb")),
                                     store::database_copy_check());
    // The failure is flagged for the guests' screen only when the copy failed and the setting is
    // exactly "1".
    outcome.report = !outcome.ok && read_setting(settings::catalogue_failure_message) == QStringLiteral("1");
    return outcome;
}

StartupStepOutcome copy_player(Room &room)
{
    const QString image = program_file(QStringLiteral("\\wncs.dll"));
    const QString working = player_program();
    if (platform::safe_copy(image, working, platform::CopyCheck::None))
        return {};
    // A running player holds its file: it is closed and the copy tried once more.
    room.close_windows_titled(QStringLiteral("DAR_ARE"));
    // The step's result is that of this second attempt alone.
    return {.ok = platform::safe_copy(image, working, platform::CopyCheck::None)};
}

StartupStepOutcome start_player(Room &room)
{
    // The wait lets the player's window come up before the console takes the
    // focus back; without a player there is nothing to wait for.
    const bool started = room.start_player(player_program());
    if (started)
        delay_ms(600);
    return {.ok = started};
}

StartupStepOutcome wait_for_player(Room &)
{
    // A wait of zero or less only processes pending events once.
    delay_ms(read_setting_int(settings::player_start_wait_ms));
    return {};
}

StartupStepOutcome rebuild_singer_table(Room &room)
{
    const int singers = room.lists().set_star_array(program_file(QStringLiteral("\\out\\")), QStringLiteral("star*.txt"));
    // A negative count from set_star_array marks the step as failed and is kept as the count.
    return {.ok = singers >= 0, .count = singers};
}

StartupStepOutcome link_replies(Room &room)
{
    return {.ok = room.player().link_replies()};
}

}  // namespace

const StartupStepOutcome *StartupOutcome::find(StartupStep step) const
{
    for (const StartupStepOutcome &outcome : steps) {
        if (outcome.step == step)
            return &outcome;
    }
    return nullptr;
}

bool StartupOutcome::ok(StartupStep step) const
{
    const StartupStepOutcome *outcome = find(step);
    return outcome && outcome->ok;
}

StartupSequence::StartupSequence(Room &room, const QRect &display, QObject *parent)
    : QObject(parent), m_room(room), m_display(display)
{
    // The Geometry entry captures this, so m_display is read when the step runs.
    m_steps = {
        {StartupStep::KeyMap, load_key_map},
        {StartupStep::Receiver, start_receiver, true},
        {StartupStep::Geometry, [this](Room &r) { return place_console(r, m_display); }},
        {StartupStep::CatalogueCopy, copy_catalogue},
        {StartupStep::PlayerCopy, copy_player},
        {StartupStep::PlayerStart, start_player},
        {StartupStep::PlayerWait, wait_for_player},
        {StartupStep::SingerTable, rebuild_singer_table},
        {StartupStep::ReplyLink, link_replies},
    };
}

StartupOutcome StartupSequence::run()
{
    StartupOutcome outcome;
    for (const Step &step : std::as_const(m_steps)) {
        Q_EMIT step_starting(step.id);
        StartupStepOutcome done = step.run(m_room);
        // The id comes from the table, so step functions never need to set it.
        done.step = step.id;
        outcome.steps.append(done);
        Q_EMIT step_done(done);
        // A failure of any other step is recorded and the walk goes on.
        if (!done.ok && step.ends_on_failure) {
            outcome.ended = true;
            break;
        }
    }
    Q_EMIT finished(outcome);
    return outcome;
}

QString player_program()
{
    return program_file(QStringLiteral("\\sys\\qv_mainplay"));
}

}  // namespace ktv::desk
