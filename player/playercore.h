#pragma once

#include "mpvengine.h"
#include "queuefile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace ktv::platform {
class LinkClient;
class LinkServer;
}

namespace ktv::player {

/** Where the song's voice is and how "chc" switches it. */
enum class VocalMode
{
    None,    ///< one mono track: nothing to switch
    Tracks,  ///< two audio tracks: one with the voice, one without
    Sides,   ///< one stereo track: the voice on one side only
};

/** What the player does and shows; the window and the state file show it. */
struct PlayerState
{
    bool linked = false;        ///< linked to the console's command channel
    bool idle = true;           ///< nothing to play: the idle picture shows
    bool playing = false;       ///< a song is loaded or playing
    bool paused = false;
    QByteArray file;            ///< the song's file as the queue names it
    QString title;
    bool vocal = true;          ///< the voice is heard
    VocalMode vocal_mode = VocalMode::None;
    int audio_track = 0;        ///< mpv's id of the audio track playing (0: none chosen)
    QString audio_side;         ///< "left" or "right" when one stereo side plays
    int volume = 80;
    double position = 0;        ///< seconds played
    double duration = 0;
    int restarts = 0;           ///< REP count of this song
    int played = 0;             ///< songs reported as played since the start
    int failed = 0;             ///< of those, songs that were missing or could not be played
    qint64 load_ms = 0;         ///< wall clock (ms since the epoch) when the song was handed to the engine
    qint64 first_frame_ms = 0;  ///< wall clock when its first frame was decoded
    QString message;            ///< short error shown on the window; empty when none
};

/**
 * The player: links to the console's command channel, serves the reply
 * channel, plays the queue file from the top through the media engine,
 * reports each song after it ends and removes it from the queue. Widget-free;
 * the window shows its state.
 */
class PlayerCore : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        MpvEngine::Options engine;
        /** A file that receives the state on every change (for tests and benchmarks); empty: none. */
        QString state_file;
        /**
         * How long the player tries to link to a console that is not up yet,
         * or that went away; one that went away and stays away ends the player.
         */
        int link_wait_ms = 10000;
        /**
         * With the queue still empty after a "PAGAIN", the next "REQUNEXT"
         * waits this long: the console answers each one with a one-second
         * wait that holds up the guests' keys.
         */
        int ask_again_ms = 30000;
    };

    explicit PlayerCore(QObject *parent = nullptr);
    ~PlayerCore() override;

    /**
     * Serves the reply channel, starts the engine, links to the console and
     * looks at the queue. False with a reason when the reply channel is
     * served by another player already.
     */
    bool start(const Options &options, QString *error);

    const PlayerState &state() const { return m_state; }
    /** The on-screen display as ASS text. */
    QString osd_text() const;
    /** Native path of the queue file. */
    QString queue_file() const;

    /** Acts on one command word from the console. */
    void handle_command(const QByteArray &word);

    /** Volume step of "ds"/"xs" and seek step of "FFP"/"FBP". */
    static constexpr int volume_step = 5;
    static constexpr double seek_step = 10;

Q_SIGNALS:
    void state_changed();
    /** "uld" arrived: the program should end. */
    void quit_requested();

private:
    void try_link();
    /** Plays the next song; with an empty queue \a ask sends "REQUNEXT" now instead of after the pause. */
    void look_at_queue(bool ask = false);
    void go_idle(bool ask);
    void play(const QueueRecord &record);
    void song_loaded();
    void song_ended(MpvEngine::End end, const QString &reason);
    void fail(const QString &message);
    void finish();
    void reply(const QByteArray &text);
    void apply_vocal();
    void show_message(const QString &message);
    void changed();
    void write_state_file() const;

    Options m_options;
    MpvEngine *m_engine = nullptr;
    platform::LinkServer *m_replies = nullptr;
    platform::LinkClient *m_commands = nullptr;
    QTimer m_tick;
    QTimer m_message_timer;
    QTimer m_ask_timer;
    qint64 m_link_deadline = 0;
    PlayerState m_state;
    std::optional<QueueRecord> m_current;
    int m_vocal_track = 0;
    int m_other_track = 0;
    bool m_voice_first = false;   ///< the play channel puts the voice on track 1 / the left side
    bool m_awaiting_pagain = false;
    int m_unremoved = 0;          ///< records at the top that were played but could not be removed
    bool m_quitting = false;
    bool m_was_linked = false;    ///< a console was linked once: losing it for good ends the player
};

}  // namespace ktv::player
