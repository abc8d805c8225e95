#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTime>

#include <cstdint>
#include <vector>

/**
 * The console's small file routines around the song list files: counting
 * singer files, list captions, the jump by initial and the room's end time.
 * Each turns any failure into its neutral result (0, "", 999, not up) and
 * keeps no file open.
 */
namespace ktv::listfile {

/** One file of a folder listing. */
struct DirEntry
{
    QString name;     ///< as listed, with extension
    qint64 size = 0;  ///< bytes
    bool readable = true;  ///< this process may open it for reading (by its permission bits)
};

/**
 * Files of \a folder matching the Windows-style \a pattern ("*" any run of
 * characters, "?" one; letters match without regard to case), sorted by name
 * without regard to case as a Windows listing is. \a folder is a native path
 * or one as the system writes it (program folder + "\out\"); a trailing
 * separator is allowed. Empty when the folder cannot be listed.
 */
std::vector<DirEntry> list_files(const QString &folder, const QString &pattern);

/** True when \a name matches the Windows-style \a pattern, letters without regard to case. */
bool matches_pattern(QStringView name, QStringView pattern);

/** Number of files matching folder + pattern whose length is not 0; 0 on any error. */
int count_files(const QString &folder, const QString &pattern);

/**
 * Caption of a song list (GBK): kind 1 "<n>字部", 2 singer name + "的歌",
 * 3 the language group by \a sub, 4 the film caption, anything else "".
 */
QByteArray list_caption(int n, int kind, int sub);

/** Songs at ten to a page. */
inline constexpr int songs_per_page = 10;
/** page_of_initial's answer when no song qualifies. */
inline constexpr int no_page = 999;

/**
 * Page (1-based, ten songs a page) holding the first song of the list file
 * \a path whose title's first character reaches \a threshold
 * (initials::reaches); 999 when none does or the file cannot be read.
 */
int page_of_initial(const QString &path, int threshold);

/** The moment time_is_up compares against: day of the month and time of day. */
struct ClockReading
{
    int day_of_month = 1;
    QTime time_of_day;
};

/** Today's day of the month and the time of day from the system clock. */
ClockReading clock_now();

/**
 * Whether the room's paid time is over by the end-time file's content
 * (\a content: the end day, then the end time such as "23:30:00") at \a now:
 * - end day in the past (today - day >= 1, or <= -20 for the previous month):
 *   over while the time of day is before the end time;
 * - end day today: over once the time of day is past the end time;
 * - otherwise, or when the content cannot be read as a day and a time: not over.
 * Times compare to the second.
 */
bool end_time_reached(QByteArrayView content, const ClockReading &now);

/** Reads "D:\endtime.log" through the drive map; false at once when it does not exist. */
bool time_is_up(const ClockReading &now);
bool time_is_up();

}  // namespace ktv::listfile
