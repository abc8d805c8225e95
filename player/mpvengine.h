#pragma once

#include <QList>
#include <QObject>
#include <QString>

struct mpv_handle;

namespace ktv::player {

/**
 * The media engine: one libmpv instance, driven from the user-interface
 * thread. libmpv wakes it from its own threads; the events are then handled
 * here, one after the other, on the user-interface thread.
 */
class MpvEngine : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        /** mpv's null video and audio outputs: no display or sound card needed. */
        bool null_output = false;
        /** Native window to draw into; 0 lets mpv open none (null output) or its own. */
        quint64 window_id = 0;
        int volume = 80;
        /** mpv's own log, for finding out why a file does not play; empty: none. */
        QString log_file;
    };

    enum class End
    {
        Finished,  ///< played to its end
        Stopped,   ///< stop() or a new file
        Failed,    ///< could not be opened or played
    };

    /** One audio track of the file playing. */
    struct AudioTrack
    {
        int id = 0;        ///< mpv's track id ("aid")
        int channels = 0;  ///< channels as the file declares them; 0 when unknown
    };

    explicit MpvEngine(QObject *parent = nullptr);
    ~MpvEngine() override;

    /** Creates and starts the engine; false with a reason. */
    bool start(const Options &options, QString *error);
    bool running() const { return m_mpv != nullptr; }

    void load(const QString &native_file);
    void stop();
    void set_pause(bool paused);
    /** Seeks \a seconds from here, or to \a seconds from the start when \a absolute. */
    void seek(double seconds, bool absolute);
    void set_volume(int volume);
    /** Plays audio track \a id. */
    void set_audio_track(int id);
    /** An audio filter in mpv's "af" syntax; empty removes it. False when mpv refused it. */
    bool set_audio_filter(const QString &filter);
    /** Audio tracks of the file loaded, in file order. */
    QList<AudioTrack> audio_tracks() const;
    /** Seconds played of the file; 0 when nothing plays. */
    double position() const;
    double duration() const;
    /** An ASS text shown over the picture until replaced; empty hides it. */
    void show_overlay(const QString &ass_text);

Q_SIGNALS:
    /** The file was opened: its tracks are known. */
    void loaded();
    /** The first frame of the file was decoded and playing began. */
    void first_frame();
    /** The file ended; \a reason says why it failed. */
    void ended(ktv::player::MpvEngine::End end, const QString &reason);

private:
    void handle_events();
    int command(std::initializer_list<const char *> args);

    mpv_handle *m_mpv = nullptr;
    bool m_waiting_for_frame = false;
};

}  // namespace ktv::player
