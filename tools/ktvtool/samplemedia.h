#pragma once

#include <QString>

/**
 * Short karaoke clips made with ffmpeg, for the sample venue, the player's
 * tests and its benchmark. A clip has a coloured picture with its title and a
 * running clock, a two-note "music" sound and a beeping tone that stands for
 * the singer's voice. Karaoke files carry the voice in one of two ways, and a
 * clip can be made either way:
 * - two audio tracks: one with the music alone, one with music and voice;
 * - one stereo track: music alone on one side, music and voice on the other.
 */
namespace ktv::library {

enum class VocalLayout
{
    FirstTrack,   ///< track 1 music and voice, track 2 music alone
    SecondTrack,  ///< track 1 music alone, track 2 music and voice
    LeftSide,     ///< left music and voice, right music alone
    RightSide,    ///< left music alone, right music and voice
};

struct ClipLook
{
    QString title;              ///< drawn on the picture (Latin and Chinese letters)
    QString colour = QStringLiteral("0x2050C0");  ///< background, ffmpeg colour syntax
    double seconds = 4;
    VocalLayout layout = VocalLayout::SecondTrack;
    int width = 352;
    int height = 288;
};

/** The ffmpeg program: KTV_FFMPEG when set, else "ffmpeg" from PATH; empty when there is none. */
QString ffmpeg_program();

/**
 * Writes the clip to \a path (an MPEG program stream, as the song disks of a
 * venue hold). The same description gives the same bytes. False with a reason in
 * \a error when ffmpeg is missing or fails.
 */
bool make_clip(const QString &path, const ClipLook &clip, QString *error);

}  // namespace ktv::library
