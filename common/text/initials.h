#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/**
 * Pinyin initial groups: ranges of GB2312 level-1 codes (which GB2312 orders
 * by pinyin) named by the letter they start with. A text belongs to a group by
 * the GBK code of its first character read as a signed 16-bit number
 * (gbk::first_char_code). The song list and the singer screen group
 * differently: singers have fewer, wider groups.
 */
namespace ktv::initials {

struct InitialGroup
{
    char letter;
    std::int16_t code;  ///< first code of the group, signed 16-bit
};

/** Groups of the song list screen's pinyin strip (slots 0..8). */
inline constexpr std::array<InitialGroup, 9> song_groups{{
    {'A', -20319},  // 0xB0A1 啊
    {'C', -19775},  // 0xB2C1 擦
    {'F', -18526},  // 0xB7A2 发
    {'H', -17922},  // 0xB9FE 哈
    {'L', -16212},  // 0xC0AC 垃
    {'M', -15640},  // 0xC2E8 妈
    {'P', -14914},  // 0xC5BE 啪
    {'S', -14090},  // 0xC8F6 撒
    {'Z', -11055},  // 0xD4D1 匝
}};

/** Groups of the singer screen's pinyin strip (slots 0..7): A covers A-C, D covers D-G, M covers M-P, Q covers Q-R. */
inline constexpr std::array<InitialGroup, 8> singer_groups{{
    {'A', -20319},  // 0xB0A1 啊
    {'D', -19218},  // 0xB4EE 搭
    {'H', -17922},  // 0xB9FE 哈
    {'L', -16212},  // 0xC0AC 垃
    {'M', -15640},  // 0xC2E8 妈
    {'Q', -14630},  // 0xC6DA 期
    {'S', -14090},  // 0xC8F6 撒
    {'Z', -11055},  // 0xD4D1 匝
}};

/**
 * Every pinyin initial letter of GB2312 level 1, each with the code of its
 * first character (I, U and V begin no syllable). The groups of the two
 * strips above are made of these same boundaries; the song search gives each
 * level-1 character the letter of the last boundary it reaches ("青花瓷" is
 * "qhc").
 */
inline constexpr std::array<InitialGroup, 23> letter_groups{{
    {'A', -20319},  // 0xB0A1 啊
    {'B', -20283},  // 0xB0C5 芭
    {'C', -19775},  // 0xB2C1 擦
    {'D', -19218},  // 0xB4EE 搭
    {'E', -18710},  // 0xB6EA 蛾
    {'F', -18526},  // 0xB7A2 发
    {'G', -18239},  // 0xB8C1 噶
    {'H', -17922},  // 0xB9FE 哈
    {'J', -17417},  // 0xBBF7 击
    {'K', -16474},  // 0xBFA6 喀
    {'L', -16212},  // 0xC0AC 垃
    {'M', -15640},  // 0xC2E8 妈
    {'N', -15165},  // 0xC4C3 拿
    {'O', -14922},  // 0xC5B6 哦
    {'P', -14914},  // 0xC5BE 啪
    {'Q', -14630},  // 0xC6DA 期
    {'R', -14149},  // 0xC8BB 然
    {'S', -14090},  // 0xC8F6 撒
    {'T', -13318},  // 0xCBFA 塌
    {'W', -12838},  // 0xCDDA 挖
    {'X', -12556},  // 0xCEF4 昔
    {'Y', -11847},  // 0xD1B9 压
    {'Z', -11055},  // 0xD4D1 匝
}};

/** First code after the pinyin-ordered block of GB2312 (0xD8A1); codes from here on never count. */
inline constexpr std::int16_t pinyin_block_end = -10079;
/** 0xCBFD, "她": stands out of pinyin order in the lists and never counts. */
inline constexpr std::int16_t excluded_code = -13315;

/**
 * True when a first-character code \a c reaches \a threshold for the jump by
 * initial: threshold <= c, inside the pinyin block, and not "她".
 */
constexpr bool reaches(std::int16_t c, int threshold)
{
    return threshold <= c && c < pinyin_block_end && c != excluded_code;
}

/**
 * Index of the first code of \a codes (first-character codes of titles or
 * names, in list order) that reaches \a threshold, or -1 when none does:
 * where the jump by initial lands.
 */
template <typename Codes>
constexpr std::ptrdiff_t first_reaching(const Codes &codes, int threshold)
{
    std::ptrdiff_t i = 0;
    for (const std::int16_t c : codes) {
        if (reaches(c, threshold))
            return i;
        ++i;
    }
    return -1;
}

/** Last code of GB2312 level 1 (0xD7F9, "座"); level 2 after it is ordered by radical, not pinyin. */
inline constexpr std::int16_t level1_end = -10247;

/**
 * The pinyin initial (upper case) of the double-byte character with the
 * signed code \a c, or 0 when it is no GB2312 level-1 character.
 */
constexpr char letter_of(std::int16_t c)
{
    if (c < letter_groups.front().code || c > level1_end)
        return 0;
    char letter = 0;
    for (const InitialGroup &g : letter_groups) {
        if (c < g.code)
            break;
        letter = g.letter;
    }
    return letter;
}

/** True when every boundary of \a groups is the boundary of its letter in letter_groups. */
template <std::size_t N>
constexpr bool made_of_letters(const std::array<InitialGroup, N> &groups)
{
    for (const InitialGroup &g : groups) {
        if (letter_of(g.code) != g.letter || letter_of(std::int16_t(g.code - 1)) == g.letter)
            return false;
    }
    return true;
}
static_assert(made_of_letters(song_groups) && made_of_letters(singer_groups),
              "the strips' groups start where their letters start");

/** The letters of \a groups in slot order, as a C string ("ACFHLMPSZ"). */
template <std::size_t N>
constexpr std::array<char, N + 1> letters_of(const std::array<InitialGroup, N> &groups)
{
    std::array<char, N + 1> letters{};
    for (std::size_t i = 0; i < N; ++i)
        letters[i] = groups[i].letter;
    return letters;
}

}  // namespace ktv::initials
