/*
 * Runs the room player. It takes records from the console's queue file, plays them through
 * MpvEngine, and talks to the console over two links: a LinkClient that receives command words and
 * a LinkServer that publishes replies on "txtReturn". Playback moves from look_at_queue to play,
 * then through the engine's signals to finish. finish reports "!file", removes the record and
 * schedules the next look. An empty queue goes idle and asks the console with REQUNEXT, then waits
 * for PAGAIN. Every changed() call refreshes the position, redraws the on-screen text, rewrites
 * the optional state file and emits state_changed. m_quitting stops all further playing and
 * linking.
 */
#include "playercore.h"

#include "platform/link.h"
#include "platform/paths.h"
#include "text/gbk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace ktv::player {
namespace {

QString clock_text(double seconds)
{
    // Negative values become 0 and fractions are dropped, and minutes are not capped. For example,
    // 125.9 becomes "02:05" and 3725 becomes "62:05".
    const int s = qMax(0, int(seconds));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

/** Text for an ASS event: braces and backslashes would start override codes. */
QString ass_plain(QString text)
{
    // For example, a title "a{b}\c" is shown as "a(b)/c".
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    text.replace(QLatin1Char('{'), QLatin1Char('('));
    text.replace(QLatin1Char('}'), QLatin1Char(')'));
    return text;
}

// Names written to the state file's vocal_mode line.
const char *mode_name(VocalMode mode)
{
    switch (mode) {
    case VocalMode::Tracks:
        return "tracks";
    case VocalMode::Sides:
        return "sides";
    case VocalMode::None:
        break;
    }
    return "none";
}

}  // namespace

PlayerCore::PlayerCore(QObject *parent) : QObject(parent)
{
    m_engine = new MpvEngine(this);
    m_replies = new platform::LinkServer(QStringLiteral("DAR_ARE"), QStringLiteral("returncommand"), this);
    m_commands = new platform::LinkClient(this);
    connect(m_engine, &MpvEngine::loaded, this, &PlayerCore::song_loaded);
    // The duration is taken here because mpv knows it once the first frame plays.
    connect(m_engine, &MpvEngine::first_frame, this, [this] {
        m_state.first_frame_ms = QDateTime::currentMSecsSinceEpoch();
        m_state.duration = m_engine->duration();
        changed();
    });
    connect(m_engine, &MpvEngine::ended, this, &PlayerCore::song_ended);
    connect(m_commands, &platform::LinkClient::changed, this, &PlayerCore::handle_command);
    // m_was_linked makes try_link quit the player if the console has not linked again by the new
    // deadline.
    connect(m_commands, &platform::LinkClient::disconnected, this, [this] {
        m_state.linked = false;
        m_was_linked = true;
        changed();
        // A console that comes back soon (a restart) is linked again.
        m_link_deadline = QDateTime::currentMSecsSinceEpoch() + m_options.link_wait_ms;
        QTimer::singleShot(250, this, &PlayerCore::try_link);
    });
    // A console that links after our last REQUNEXT never heard it: ask again.
    connect(m_replies, &platform::LinkServer::advised, this, [this](const QByteArray &item) {
        // A client linking to "txtReturn" missed earlier replies. If nothing plays, any question
        // still pending is forgotten and REQUNEXT is sent again.
        if (item == "txtReturn" && !m_current) {
            m_awaiting_pagain = false;
            look_at_queue(true);
        }
        changed();
    });
    // While a song plays, the tick refreshes the shown and written position once a second. play()
    // starts it and finish() stops it.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &PlayerCore::changed);
    m_ask_timer.setSingleShot(true);
    // Fires ask_again_ms after go_idle started it, and asks again only if still idle.
    connect(&m_ask_timer, &QTimer::timeout, this, [this] {
        if (!m_current)
            look_at_queue(true);
    });
    m_message_timer.setSingleShot(true);
    m_message_timer.setInterval(5000);
    // The message disappears 5 seconds after the latest show_message, which restarts the timer.
    connect(&m_message_timer, &QTimer::timeout, this, [this] {
        m_state.message.clear();
        changed();
    });
}

PlayerCore::~PlayerCore() = default;

bool PlayerCore::start(const Options &options, QString *error)
{
    m_options = options;
    // Only a failed listen is fatal. An engine that does not start is shown as a message, and each
    // record found later then fails through load() and is removed.
    if (!m_replies->listen(error))
        return false;
    QString why;
    if (!m_engine->start(options.engine, &why))
        show_message(why);
    m_link_deadline = QDateTime::currentMSecsSinceEpoch() + options.link_wait_ms;
    m_ask_timer.setInterval(options.ask_again_ms);
    try_link();
    look_at_queue(true);
    changed();
    return true;
}

QString PlayerCore::queue_file() const
{
    return platform::program_path(u"\\out\\qv_array.qv");
}

void PlayerCore::try_link()
{
    if (m_quitting || m_commands->linked())
        return;
    // On success the link is marked, and the queue is checked at once.
    if (m_commands->link(QStringLiteral("roomdesk"), QStringLiteral("playcommand"), "send_it", 200)) {
        m_state.linked = true;
        changed();
        // A "newin" sent while nobody was linked is lost: look for ourselves.
        look_at_queue();
        return;
    }
    // Retries every 250 ms until the deadline. After that, a player that was never linked stops
    // trying but keeps playing the queue.
    if (QDateTime::currentMSecsSinceEpoch() < m_link_deadline) {
        QTimer::singleShot(250, this, &PlayerCore::try_link);
    } else if (m_was_linked) {
        // The console went away without "uld" (it crashed or was killed) and
        // did not come back: nobody steers this player any more.
        m_quitting = true;
        m_engine->stop();
        Q_EMIT quit_requested();
    }
}

void PlayerCore::handle_command(const QByteArray &word)
{
    if (m_quitting)
        return;
    if (word == "newin") {
        look_at_queue();
    } else if (word == "PAGAIN") {
        m_awaiting_pagain = false;
        look_at_queue();
    } else if (word == "chc") {
        m_state.vocal = !m_state.vocal;
        apply_vocal();
        changed();
    } else if (word == "ds" || word == "xs") {
        // "ds" raises and "xs" lowers the volume by volume_step, kept within 0 to 100.
        m_state.volume = qBound(0, m_state.volume + (word == "ds" ? volume_step : -volume_step), 100);
        m_engine->set_volume(m_state.volume);
        changed();
    } else if (word == "stp") {
        // The engine reports a stopped end, so song_ended runs finish() and the record is removed
        // as if played.
        if (m_current)
            m_engine->stop();
    } else if (word == "FFP" || word == "FBP") {
        if (m_current)
            m_engine->seek(word == "FFP" ? seek_step : -seek_step, false);
    } else if (word == "REP") {
        if (m_current) {
            m_engine->seek(0, true);
            ++m_state.restarts;
            changed();
        }
    } else if (word == "PAUSE") {
        if (m_current) {
            m_state.paused = true;
            m_engine->set_pause(true);
            changed();
        }
    } else if (word == "PLAY") {
        if (m_current && m_state.paused) {
            m_state.paused = false;
            m_engine->set_pause(false);
            changed();
        }
    } else if (word == "uld") {
        // m_quitting is set before stop() so that song_ended ignores the stopped end, and the
        // record stays queued.
        m_quitting = true;
        m_engine->stop();
        Q_EMIT quit_requested();
    }
    // "yes", "nstp", the empty text between commands and any other word: nothing to do.
}

void PlayerCore::look_at_queue(bool ask)
{
    if (m_current || m_quitting)
        return;
    // m_unremoved skips records that finish() could not remove. After one failed removal, for
    // example, the record at index 1 is read.
    const std::optional<QueueRecord> record = read_queue_record(queue_file(), m_unremoved);
    if (!record) {
        // The count is reset only when the queue has no first record at all.
        if (m_unremoved > 0 && !read_queue_record(queue_file(), 0))
            m_unremoved = 0;  // the console emptied the queue: nothing is left over
        go_idle(ask);
        return;
    }
    m_ask_timer.stop();
    play(*record);
}

void PlayerCore::go_idle(bool ask)
{
    // The first change to idle sends "allPlayed" and always asks for more.
    if (!m_state.idle) {
        m_state.idle = true;
        reply("allPlayed");
        changed();
        ask = true;  // the queue just ran empty
    }
    // m_awaiting_pagain is cleared by PAGAIN or by a new reply client linking.
    if (m_awaiting_pagain)
        return;  // one question per answer
    if (ask) {
        m_awaiting_pagain = true;
        m_ask_timer.stop();
        reply("REQUNEXT");
    } else if (!m_ask_timer.isActive()) {
        // The console waits a second before each PAGAIN, and keys that come
        // meanwhile wait with it: the question is repeated only after a pause.
        m_ask_timer.start();
    }
}

void PlayerCore::play(const QueueRecord &record)
{
    m_current = record;
    m_state.idle = false;
    m_state.playing = true;
    m_state.paused = false;
    m_state.file = record.file;
    m_state.title = gbk::to_unicode(record.title).trimmed();
    m_state.position = 0;
    m_state.duration = 0;
    m_state.restarts = 0;
    m_state.vocal = true;
    m_state.vocal_mode = VocalMode::None;
    m_state.audio_track = 0;
    m_state.audio_side.clear();
    m_state.first_frame_ms = 0;
    // A channel field of "1" puts the voice on the first audio track, or on the left side.
    m_voice_first = record.channel.trimmed() == "1";
    const QString path = platform::native_path(gbk::to_unicode(record.file));
    // A missing or empty file name goes through fail(), so it is counted, removed, and the next
    // record follows.
    if (record.file.trimmed().isEmpty() || !QFileInfo(path).isFile()) {
        fail(QStringLiteral("找不到歌曲文件 %1").arg(gbk::to_unicode(record.file)));
        return;
    }
    m_state.load_ms = QDateTime::currentMSecsSinceEpoch();
    m_engine->set_pause(false);
    // Clears a side filter left over from the previous song.
    m_engine->set_audio_filter(QString());
    m_engine->load(path);
    m_tick.start();
    changed();
}

void PlayerCore::song_loaded()
{
    if (!m_current)
        return;
    const QList<MpvEngine::AudioTrack> tracks = m_engine->audio_tracks();
    m_vocal_track = m_other_track = 0;
    // Two or more tracks use the first two in file order. For example, ids 1 and 2 with channel
    // "1" give vocal 1 and other 2, while channel "0" gives vocal 2. A single track with at least
    // two channels uses sides. Otherwise the single track, or none, plays unchanged.
    if (tracks.size() >= 2) {
        m_state.vocal_mode = VocalMode::Tracks;
        m_vocal_track = tracks[m_voice_first ? 0 : 1].id;
        m_other_track = tracks[m_voice_first ? 1 : 0].id;
    } else if (tracks.size() == 1 && tracks.first().channels >= 2) {
        m_state.vocal_mode = VocalMode::Sides;
    } else {
        m_state.vocal_mode = VocalMode::None;
        m_state.audio_track = tracks.isEmpty() ? 0 : tracks.first().id;
    }
    apply_vocal();
    changed();
}

void PlayerCore::apply_vocal()
{
    if (!m_current)
        return;
    switch (m_state.vocal_mode) {
    case VocalMode::Tracks:
        m_state.audio_track = m_state.vocal ? m_vocal_track : m_other_track;
        m_engine->set_audio_track(m_state.audio_track);
        break;
    case VocalMode::Sides: {
        // The side that is heard plays on both speakers.
        const bool left = m_state.vocal == m_voice_first;
        const bool taken = m_engine->set_audio_filter(left ? QStringLiteral("lavfi=[pan=stereo|c0=c0|c1=c0]")
                                                           : QStringLiteral("lavfi=[pan=stereo|c0=c1|c1=c1]"));
        // audio_side stays empty when mpv refused the filter.
        m_state.audio_side = !taken ? QString() : left ? QStringLiteral("left") : QStringLiteral("right");
        break;
    }
    case VocalMode::None:
        break;
    }
}

void PlayerCore::song_ended(MpvEngine::End end, const QString &reason)
{
    // A song cut off by "uld" was not played: it stays in the queue for the next start.
    if (!m_current || m_quitting)
        return;
    // A failed end is counted as failed; finished and stopped ends both go to finish().
    if (end == MpvEngine::End::Failed) {
        fail(QStringLiteral("无法播放 %1 (%2)").arg(gbk::to_unicode(m_current->file), reason));
        return;
    }
    finish();
}

void PlayerCore::fail(const QString &message)
{
    ++m_state.failed;
    show_message(message);
    finish();
}

void PlayerCore::finish()
{
    // Copied before reset, since the record is still needed for the reply and the removal.
    const QueueRecord record = *m_current;
    m_current.reset();
    m_tick.stop();
    m_state.playing = false;
    m_state.paused = false;
    m_state.position = 0;
    ++m_state.played;
    reply("!" + record.file);
    QString error;
    if (!remove_queue_record(queue_file(), record.file, &error)) {
        // The queue cannot be rewritten: the next record is the one after it.
        ++m_unremoved;
        show_message(error);
    }
    changed();
    // The next song is started from the event loop, so a queue of missing
    // files never nests calls.
    QTimer::singleShot(0, this, [this] { look_at_queue(); });
}

void PlayerCore::reply(const QByteArray &text)
{
    // Each reply replaces the item's previous text.
    m_replies->set_item("txtReturn", text);
}

void PlayerCore::show_message(const QString &message)
{
    m_state.message = message;
    m_message_timer.start();
    changed();
}

QString PlayerCore::osd_text() const
{
    if (!m_state.playing)
        return QString();
    // ASS codes put the text in the bottom-right corner with a larger title, a border and a line
    // break before the time.
    QString text = QStringLiteral("{\\an3}{\\fs40}{\\bord3}") + ass_plain(m_state.title) + QStringLiteral("\\N{\\fs30}");
    text += clock_text(m_state.position);
    if (m_state.duration > 0)
        text += QStringLiteral(" / ") + clock_text(std::round(m_state.duration));
    text += QStringLiteral("   ") + (m_state.vocal ? QStringLiteral("原唱") : QStringLiteral("伴唱"));
    text += QStringLiteral("   音量 %1").arg(m_state.volume);
    if (m_state.paused)
        text += QStringLiteral("   暂停");
    return text;
}

void PlayerCore::changed()
{
    // The position is sampled on each change, including the one-second tick.
    if (m_state.playing)
        m_state.position = m_engine->position();
    m_engine->show_overlay(osd_text());
    write_state_file();
    Q_EMIT state_changed();
}

void PlayerCore::write_state_file() const
{
    if (m_options.state_file.isEmpty())
        return;
    const PlayerState &s = m_state;
    QByteArray out;
    // The file is written as key=value lines, with the file name converted from GBK to UTF-8.
    const auto line = [&out](const char *key, const QByteArray &value) { out += key + ('=' + value) + '\n'; };
    line("pid", QByteArray::number(QCoreApplication::applicationPid()));
    line("linked", s.linked ? "1" : "0");
    line("reply_clients", QByteArray::number(m_replies->linked_clients("txtReturn")));
    line("idle", s.idle ? "1" : "0");
    line("playing", s.playing ? "1" : "0");
    line("paused", s.paused ? "1" : "0");
    line("file", gbk::to_unicode(s.file).toUtf8());
    line("title", s.title.toUtf8());
    line("vocal", s.vocal ? "1" : "0");
    line("vocal_mode", mode_name(s.vocal_mode));
    line("audio_track", QByteArray::number(s.audio_track));
    line("audio_side", s.audio_side.toUtf8());
    line("volume", QByteArray::number(s.volume));
    line("position", QByteArray::number(s.position, 'f', 1));
    line("restarts", QByteArray::number(s.restarts));
    line("played", QByteArray::number(s.played));
    line("failed", QByteArray::number(s.failed));
    line("load_ms", QByteArray::number(s.load_ms));
    line("first_frame_ms", QByteArray::number(s.first_frame_ms));
    line("message", s.message.toUtf8());
    // QSaveFile replaces the file only on commit, so readers never see a partial file. A failed
    // write leaves the old one.
    QSaveFile f(m_options.state_file);
    if (f.open(QIODevice::WriteOnly) && f.write(out) == out.size())
        f.commit();
}

}  // namespace ktv::player
