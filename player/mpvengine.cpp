/*
 * Wraps one libmpv handle so the rest of the player can drive playback from the user-interface
 * thread. start() creates and configures the handle, then registers a wakeup callback that only
 * queues handle_events(). handle_events() then drains the pending events and turns them into the
 * loaded, first_frame and ended signals. The handle pointer m_mpv is the state every method checks
 * first. It is reset to null when initialization fails or mpv reports shutdown, after which calls
 * do nothing or return an error. load() arms m_waiting_for_frame so that first_frame fires once
 * per file.
 */
#include "mpvengine.h"

#include <QMetaObject>

#include <mpv/client.h>

#include <clocale>
#include <vector>

namespace ktv::player {

MpvEngine::MpvEngine(QObject *parent) : QObject(parent) {}

MpvEngine::~MpvEngine()
{
    if (m_mpv) {
        // The callback is removed first so that libmpv's threads cannot queue another
        // handle_events call on an object being destroyed.
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
    }
}

bool MpvEngine::start(const Options &options, QString *error)
{
    // libmpv reads numbers the C way whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        *error = QStringLiteral("cannot create the media engine");
        return false;
    }
    // Options set here are taken by mpv as startup options, so they must all be set before
    // mpv_initialize below.
    const auto set = [this](const char *name, const QByteArray &value) {
        mpv_set_option_string(m_mpv, name, value.constData());
    };
    set("config", "no");
    set("terminal", "no");
    set("idle", "yes");
    set("keep-open", "no");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("input-cursor", "no");
    set("osc", "no");
    set("osd-level", "1");
    set("sub-auto", "no");
    set("audio-file-auto", "no");
    set("volume-max", "100");
    set("volume", QByteArray::number(options.volume));
    // A room without a working sound card still shows the picture.
    set("audio-fallback-to-null", "yes");
    // An empty log_file means mpv writes no log.
    if (!options.log_file.isEmpty())
        set("log-file", options.log_file.toUtf8());
    // null_output wins over window_id. With neither given, no "vo" is set and mpv picks its own
    // output.
    if (options.null_output) {
        set("vo", "null");
        set("ao", "null");
    } else if (options.window_id != 0) {
        // Outputs that draw into our window: OpenGL (a software renderer
        // included, for computers without a graphics driver), else plain X11.
        set("wid", QByteArray::number(options.window_id));
        set("vo", "gpu,x11");
        set("gpu-sw", "yes");
    }
    // A negative code is an mpv error. The handle is destroyed and cleared, so running() reports
    // false and command() answers MPV_ERROR_UNINITIALIZED from then on.
    const int rc = mpv_initialize(m_mpv);
    if (rc < 0) {
        *error = QStringLiteral("cannot start the media engine: %1").arg(QString::fromUtf8(mpv_error_string(rc)));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return false;
    }
    // The callback may run on any libmpv thread. It only posts handle_events to this object's
    // thread. Several wakeups before it runs queue several calls, and the later ones find no
    // events and return at once.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvEngine *>(self), &MpvEngine::handle_events, Qt::QueuedConnection);
        },
        this);
    return true;
}

// mpv_command needs a null-terminated array, so a null is appended to the arguments. The result is
// mpv's error code, negative on failure.
int MpvEngine::command(std::initializer_list<const char *> args)
{
    if (!m_mpv)
        return MPV_ERROR_UNINITIALIZED;
    std::vector<const char *> list(args);
    list.push_back(nullptr);
    return mpv_command(m_mpv, list.data());
}

void MpvEngine::load(const QString &native_file)
{
    // Armed before loadfile so that the playback restart following this file's start emits
    // first_frame. It is disarmed again if the command is refused.
    m_waiting_for_frame = true;
    const QByteArray path = native_file.toUtf8();
    // "replace" ends whatever file is playing, which mpv then reports as a stopped end.
    if (command({"loadfile", path.constData(), "replace"}) < 0) {
        m_waiting_for_frame = false;
        // The failure is queued rather than emitted directly, so callers that react to ended see
        // it only after load() has returned, as with a real end of file.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT ended(End::Failed, QStringLiteral("the media engine is not running")); },
            Qt::QueuedConnection);
    }
}

void MpvEngine::stop()
{
    command({"stop"});
}

void MpvEngine::set_pause(bool paused)
{
    if (m_mpv)
        mpv_set_property_string(m_mpv, "pause", paused ? "yes" : "no");
}

void MpvEngine::seek(double seconds, bool absolute)
{
    // The amount is written with three decimals, for example -10 becomes "-10.000".
    const QByteArray amount = QByteArray::number(seconds, 'f', 3);
    command({"seek", amount.constData(), absolute ? "absolute" : "relative"});
}

void MpvEngine::set_volume(int volume)
{
    if (!m_mpv)
        return;
    // No clamping happens here; start() sets volume-max to 100.
    double v = volume;
    mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
}

void MpvEngine::set_audio_track(int id)
{
    if (!m_mpv)
        return;
    int64_t aid = id;
    mpv_set_property(m_mpv, "aid", MPV_FORMAT_INT64, &aid);
}

bool MpvEngine::set_audio_filter(const QString &filter)
{
    return m_mpv && mpv_set_property_string(m_mpv, "af", filter.toUtf8().constData()) >= 0;
}

QList<MpvEngine::AudioTrack> MpvEngine::audio_tracks() const
{
    QList<AudioTrack> tracks;
    if (!m_mpv)
        return tracks;
    // If the count cannot be read it stays 0 and the list is empty. Tracks whose type is not
    // "audio", or unreadable, are skipped. For example, a video track followed by two audio tracks
    // yields two entries. An id or channel count that cannot be read keeps 0.
    int64_t count = 0;
    mpv_get_property(m_mpv, "track-list/count", MPV_FORMAT_INT64, &count);
    for (int64_t i = 0; i < count; ++i) {
        const QByteArray prefix = "track-list/" + QByteArray::number(i) + '/';
        char *type = mpv_get_property_string(m_mpv, (prefix + "type").constData());
        const bool audio = type && qstrcmp(type, "audio") == 0;
        mpv_free(type);
        if (!audio)
            continue;
        AudioTrack track;
        int64_t value = 0;
        if (mpv_get_property(m_mpv, (prefix + "id").constData(), MPV_FORMAT_INT64, &value) >= 0)
            track.id = int(value);
        if (mpv_get_property(m_mpv, (prefix + "demux-channel-count").constData(), MPV_FORMAT_INT64, &value) >= 0)
            track.channels = int(value);
        tracks.append(track);
    }
    return tracks;
}

double MpvEngine::position() const
{
    // When nothing plays the property is unavailable, and 0 is returned.
    double seconds = 0;
    if (m_mpv && mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        seconds = 0;
    return seconds;
}

double MpvEngine::duration() const
{
    double seconds = 0;
    if (m_mpv && mpv_get_property(m_mpv, "duration", MPV_FORMAT_DOUBLE, &seconds) < 0)
        seconds = 0;
    return seconds;
}

void MpvEngine::show_overlay(const QString &ass_text)
{
    if (!m_mpv)
        return;
    const QByteArray data = ass_text.toUtf8();
    // Builds the osd-overlay command as a node map. Overlay id 1 makes each call replace the same
    // overlay. Format "none" removes it, while "ass-events" shows data. The strings only need to
    // live until mpv_command_node returns.
    mpv_node_list map{};
    mpv_node values[4];
    char *keys[4] = {const_cast<char *>("name"), const_cast<char *>("id"), const_cast<char *>("format"),
                     const_cast<char *>("data")};
    values[0].format = MPV_FORMAT_STRING;
    values[0].u.string = const_cast<char *>("osd-overlay");
    values[1].format = MPV_FORMAT_INT64;
    values[1].u.int64 = 1;
    values[2].format = MPV_FORMAT_STRING;
    values[2].u.string = const_cast<char *>(data.isEmpty() ? "none" : "ass-events");
    values[3].format = MPV_FORMAT_STRING;
    values[3].u.string = const_cast<char *>(data.constData());
    map.num = 4;
    map.values = values;
    map.keys = keys;
    mpv_node args;
    args.format = MPV_FORMAT_NODE_MAP;
    args.u.list = &map;
    mpv_command_node(m_mpv, &args, nullptr);
}

void MpvEngine::handle_events()
{
    // Events are fetched with a zero timeout until none is left. The loop tests m_mpv because a
    // shutdown event destroys the handle in the middle of the loop.
    while (m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            Q_EMIT loaded();
            break;
        // Playback restarts also follow seeks; the flag limits first_frame to the first restart
        // after load().
        case MPV_EVENT_PLAYBACK_RESTART:
            if (m_waiting_for_frame) {
                m_waiting_for_frame = false;
                Q_EMIT first_frame();
            }
            break;
        // Any end reason other than these four emits nothing.
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            m_waiting_for_frame = false;
            if (end->reason == MPV_END_FILE_REASON_EOF)
                Q_EMIT ended(End::Finished, QString());
            else if (end->reason == MPV_END_FILE_REASON_ERROR)
                Q_EMIT ended(End::Failed, QString::fromUtf8(mpv_error_string(end->error)));
            else if (end->reason == MPV_END_FILE_REASON_STOP || end->reason == MPV_END_FILE_REASON_QUIT)
                Q_EMIT ended(End::Stopped, QString());
            break;
        }
        // With the handle cleared, running() is false, later calls do nothing, and the loop ends.
        case MPV_EVENT_SHUTDOWN:
            // The engine was told to quit from outside: nothing more will play.
            mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
            mpv_terminate_destroy(m_mpv);
            m_mpv = nullptr;
            break;
        default:
            break;
        }
    }
}

}  // namespace ktv::player
