#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/**
 * Names and titles of the sample venue's library, made to read like a real
 * venue's: singers with common surnames and given names, a few bands, duets
 * and English names; titles put together from common words, Cantonese words
 * for Cantonese songs and English words for English songs. The same seed
 * gives the same names. Every text has a GBK form.
 */
namespace ktv::library::sample {

/** splitmix64: small, fast and the same on every platform (std distributions are not). */
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /** 0 .. n-1 */
    int below(int n) { return n <= 1 ? 0 : int(next() % std::uint64_t(n)); }
    /** true with a chance of \a percent in 100 */
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

/** A text in both encodings, with its length in characters (an ASCII letter counts one). */
struct Text
{
    std::string utf8;
    std::string gbk;
    int chars = 0;
    /** Appends UTF-8 text whose every character has a GBK form (the word lists' text). */
    void add(std::string_view utf8_text);
};

/** What a song is sung in, as far as its title's words go. */
enum class TitleWords { Mandarin, Cantonese, English };

/** A singer's name: a person (most), a band, a duet or an English name; at most 16 characters. */
Text singer_name(Random &rng);

/** Whether \a name (as singer_name makes them) is an English name, for English songs. */
bool is_english_name(const Text &name);

/**
 * A song title of \a words. Chinese titles have the lengths of a real library
 * (1 to 20 characters, most 2 to 8), some with a comma between two parts, a
 * digit or Latin letters at the end, or blanks around them as typed by hand.
 */
Text song_title(Random &rng, TitleWords words);

}  // namespace ktv::library::sample
