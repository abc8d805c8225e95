#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

/**
 * Builds a whole sample venue in one folder, for demos, tests and
 * benchmarks: the song server's share, the bar station's program folder, one
 * program folder per room, the drive and network maps that join them, and a
 * README.txt that says which environment to set for each program.
 *
 *   DIR/server/                 song server's "mainpath" share: song_qv.mdb,
 *                               sys/roomdesk.ini (Disk_share, NETDISK),
 *                               sys/allstar.txt, sys/remox.ini
 *   DIR/bar/                    bar station's program folder
 *   DIR/rooms/roomNN/           room program folders (roomdesk + roomprep)
 *   DIR/unc/qv_server/mainpath  -> ../../server
 *   DIR/unc/qv_server/e, f      song disks 1 and 2 (shares of the song server)
 *   DIR/unc/qv_disk3/g          song disk 3 (a second disk server)
 *   DIR/unc/redozaz/redozaz     -> ../../bar (the bar station's share)
 *   DIR/drives/C, D             the room computers' own drives
 *   DIR/drives/G, H, I          -> the three song disks, as the rooms map them
 *   DIR/run/bar, DIR/run/roomNN private runtime folders, one per program
 *   DIR/media/                  short clips made with ffmpeg; with media, every
 *                               song file is a link to one of them
 *
 * The same options and seed give the same bytes in every text file and the
 * same rows in every database.
 */
namespace ktv::library {

struct SampleVenueOptions
{
    int songs = 2000;
    int singers = 300;
    int rooms = 2;
    std::uint64_t seed = 1;
    /** Run the list generator in every room, so the consoles can start at once. */
    bool generate_lists = true;
    /** Songs that get a file of their own; the rest share one file per disk through hard links. */
    int own_song_files = 2000;
    /**
     * The build's artwork folder: its wav/ (singer pictures, key click) goes into
     * every room's wav folder and its bar_wav/ (alert sounds) into the bar's.
     * Empty: the venue gets no pictures or sounds.
     */
    QString artwork_dir;
    /**
     * Make real clips with ffmpeg and link every song file to one of them, so
     * the player really plays. Without ffmpeg the venue gets placeholder song
     * files and a note says so.
     */
    bool media = false;
    /** Length of each clip in seconds. */
    double clip_seconds = 6;
    /** The player program, installed as wncs.dll in every room; empty: no player. */
    QString player_program;
};

/** Computer names and disk layout of the sample venue. */
inline constexpr const char *sample_server_name = "QV_SERVER";
inline constexpr const char *sample_disk_server_name = "QV_DISK3";
inline constexpr const char *sample_bar_name = "REDOZAZ";

/**
 * Builds the venue into \a dir (created; must be empty or missing).
 * Returns false with a reason in \a error.
 */
bool build_sample_venue(const QString &dir, const SampleVenueOptions &options, QString *error,
                        QStringList *notes = nullptr);

/** The remote control's key map (sys/remox.ini) the sample venue's song server offers. */
std::string sample_key_map();

}  // namespace ktv::library
