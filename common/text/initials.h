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
