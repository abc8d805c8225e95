/*
 * Makes random singer names and song titles that look like a Chinese karaoke library, using fixed
 * word lists and a Random source. Every piece goes through Text::add, which keeps the UTF-8 text,
 * its GBK form and its character count in step. singer_name chooses between a band, a duet, an
 * English name and a Chinese personal name by fixed shares of rng.below(100). song_title either
 * makes an English title or picks a target length and fills it with Mandarin or Cantonese phrases.
 * A phrase is retried until it fits the room left, so no title goes over its length.
 */
#include "samplenames.h"

#include "text/gbk.h"

#include <iterator>

namespace ktv::library::sample {
namespace {

using Words = std::initializer_list<const char *>;

template<typename List>
const char *pick(Random &rng, const List &list)
{
    // rng.below(n) gives 0..n-1, as the ranges in title_length show, so every item of the list can
    // be chosen.
    return *(std::begin(list) + rng.below(int(std::size(list))));
}

/** Characters of UTF-8 text (code points). */
int utf8_chars(std::string_view s)
{
    int n = 0;
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// ---- Singers -------------------------------------------------------------

const char *const surnames[] = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何",
    "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田",
    "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚",
    "卢", "姜", "崔", "钟", "谭", "陆", "汪", "范", "金", "石", "廖", "贾", "夏", "韦", "方", "白", "邹",
    "孟", "熊", "秦", "邱", "江", "尹", "薛", "段", "雷", "侯", "龙", "史", "陶", "黎", "贺", "顾", "毛",
    "郝", "龚", "邵", "万", "钱", "严", "武", "戴", "莫", "孔", "汤", "温", "易", "关", "欧",
};
const char *const double_surnames[] = {"欧阳", "司马", "上官", "诸葛", "东方", "慕容"};
const char *const given_chars[] = {
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超",
    "秀", "霞", "平", "刚", "英", "华", "玉", "兰", "红", "建", "文", "辉", "力", "燕", "晶", "云", "雪",
    "琳", "宇", "婷", "健", "浩", "凯", "欣", "佳", "晓", "子", "嘉", "思", "梦", "雨", "慧", "志", "俊",
    "峰", "鹏", "飞", "天", "海", "波", "宁", "萍", "颖", "倩", "冰", "琪", "雅", "诗", "晨", "阳", "光",
    "美", "心", "安", "怡", "然", "宏", "斌", "鑫", "彤", "丹", "悦", "立", "国", "永", "春", "秋", "玲",
    "清", "君", "志", "小", "若", "家", "伦", "敬", "青", "新", "亮", "松", "薇", "蕾", "可",
};
const char *const band_words[] = {"星光", "蓝色", "飞鸟", "青春", "黑豹", "唐朝", "流星", "夜色", "南方",
                                  "海岸", "白鸽", "彩虹", "火焰", "旅人", "零点", "水木", "天空", "北极星"};
const char *const band_kinds[] = {"乐队", "组合", "乐团", "兄弟", "姐妹", "合唱团"};
const char *const english_first[] = {"Lily", "Tony", "Kelly", "Karen", "Vivian", "Danny", "Alan", "Kenny",
                                     "Vincent", "Amy", "Joanna", "Ivy", "Candy", "Daniel", "Michael", "Peter",
                                     "Mary", "Linda", "Grace", "Rose", "Jenny", "Jason", "Kevin", "Ada", "Emma",
                                     "Leo", "Sam", "Ben", "Eric", "Wendy", "Sandy", "Cindy", "Helen", "Frank"};
const char *const english_last[] = {"Chen", "Wang", "Li", "Zhang", "Lin", "Huang", "Wong", "Chan", "Lau",
                                    "Cheung", "Ho", "Leung", "Tang", "Lee", "Ng", "Yip", "Tse", "Kwok",
                                    "Smith", "Brown", "Taylor", "Miller", "Moore", "Parker"};

/** An item of \a list, the front ones (the common surnames come first) much more often. */
template<typename List>
const char *pick_leaning_to_front(Random &rng, const List &list)
{
    const auto n = std::uint64_t(std::size(list));
    // The product of two draws in 0..999, divided by 1000000, is a fraction in 0..0.998 that leans
    // toward 0, so the index always stays below n. For example, with n = 100 and draws 500 and
    // 400: 100*500*400/1000000 = 20. The 64-bit arithmetic keeps the product from overflowing.
    return *(std::begin(list) + n * std::uint64_t(rng.below(1000)) * std::uint64_t(rng.below(1000)) / 1000000u);
}

Text person(Random &rng)
{
    Text t;
    // A person is a one- or two-character surname followed by one or two given characters, so two
    // to four characters in all.
    t.add(rng.chance(3) ? pick(rng, double_surnames) : pick_leaning_to_front(rng, surnames));
    t.add(pick(rng, given_chars));
    if (rng.chance(65))
        t.add(pick(rng, given_chars));
    return t;
}

// ---- Titles --------------------------------------------------------------

const char *const nouns[] = {
    "月亮", "星星", "太阳", "天空", "大海", "风雨", "雪花", "玫瑰", "春天", "夏天", "秋天", "冬天",
    "故乡", "远方", "梦想", "青春", "爱情", "回忆", "眼泪", "微笑", "时光", "岁月", "城市", "夜晚",
    "黄昏", "明天", "昨天", "未来", "朋友", "情人", "姑娘", "妈妈", "心愿", "秘密", "承诺", "誓言",
    "思念", "约定", "童年", "旅行", "列车", "站台", "草原", "高山", "河流", "小路", "窗外", "灯火",
    "烟花", "钢琴", "吉他", "舞曲", "情歌", "恋曲", "心跳", "背影", "温柔", "幸福", "自由", "寂寞",
    "勇气", "翅膀", "天使", "彩虹", "阳光", "星空", "雨季", "街角", "咖啡", "北方", "南方", "山歌",
    "家乡", "新娘", "桃花", "月光", "海岸", "港湾", "夕阳", "晚风", "蝴蝶", "白云", "蓝天", "红尘",
    "江湖", "天涯", "心情", "世界", "人生", "声音", "影子", "故事", "传说", "花园", "雨夜", "心事",
};
const char *const modifiers[] = {"美丽", "温暖", "遥远", "永远", "最后", "第一", "小小", "蓝色", "红色",
                                 "白色", "甜蜜", "伤心", "快乐", "孤独", "勇敢", "简单", "安静", "疯狂",
                                 "匆匆", "淡淡", "深深", "轻轻", "默默", "悄悄", "年轻", "明天", "一样"};
const char *const verbs[] = {"想你", "爱你", "等你", "忘记", "再见", "相遇", "离开", "回家", "出发",
                             "飞翔", "唱歌", "跳舞", "守候", "等待", "相信", "拥抱", "追梦", "祝福",
                             "感谢", "告别", "怀念", "寻找", "珍惜", "原谅", "陪你", "看海"};
const char *const pronouns[] = {"我", "你", "我们", "你们", "他"};
const char *const singles[] = {"爱", "梦", "雨", "风", "家", "心", "歌", "夜", "光", "花",
                               "海", "雪", "云", "月", "星", "情", "泪", "路", "春", "醉"};
const char *const idioms[] = {"一生一世", "天长地久", "千言万语", "风花雪月", "春暖花开", "花好月圆",
                              "山高水长", "一路平安", "心心相印", "万水千山", "细水长流", "似水流年"};
const char *const endings[] = {"之歌", "物语", "恋曲", "之恋", "时光", "进行曲", "的季节"};

const char *const yue_words[] = {"岁月", "红颜", "情怀", "浪子", "心声", "夜色", "旧梦", "缘份", "真心",
                                 "友谊", "前程", "今宵", "繁华", "不羁", "无悔", "冷暖", "风雨", "香江",
                                 "狮子山", "铜锣湾", "旺角", "霓虹", "海港", "渡轮", "街灯", "一生", "情义"};
const char *const yue_phrases[] = {"唔好走", "讲你知", "冇问题", "我哋", "好想你", "等一阵", "唔使怕"};

const char *const en_nouns[] = {"Love", "Heart", "Night", "Rain", "Dream", "Moon", "Star", "Baby", "Road",
                                "Home", "River", "Summer", "Sky", "Song", "Dance", "Kiss", "Girl", "City",
                                "Light", "Fire", "Time", "Angel", "Wind", "Ocean"};
const char *const en_adjectives[] = {"Blue", "Lonely", "Sweet", "Golden", "Silent", "Endless", "Little",
                                     "Wild", "Last", "First", "Tender", "Broken", "Happy", "Crazy"};
const char *const en_verbs[] = {"Hold", "Take", "Kiss", "Call", "Miss", "Need", "Love", "Save", "Tell", "Show"};
const char *const en_times[] = {"Tonight", "Forever", "Again", "Now", "Tomorrow", "Yesterday"};

/** A phrase of Mandarin words of at most \a room characters (at least one). */
std::string mandarin_phrase(Random &rng, int room)
{
    // Up to six phrases are tried against room. If none fits, a single character from singles is
    // used, which fits whenever room is at least 1.
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::string s;
        switch (rng.below(10)) {
        case 0: s = pick(rng, nouns); break;
        case 1: s = std::string(pick(rng, modifiers)) + "的" + pick(rng, nouns); break;
        case 2: s = std::string(pick(rng, nouns)) + "的" + pick(rng, nouns); break;
        case 3: s = std::string(pick(rng, pronouns)) + "的" + pick(rng, nouns); break;
        case 4: s = pick(rng, verbs); break;
        case 5: s = std::string(pick(rng, modifiers)) + pick(rng, nouns); break;
        case 6: s = std::string(pick(rng, nouns)) + pick(rng, endings); break;
        case 7: s = pick(rng, idioms); break;
        case 8: s = std::string("给") + pick(rng, pronouns) + "的" + pick(rng, nouns); break;
        default: s = std::string(pick(rng, verbs)) + pick(rng, nouns); break;
        }
        if (utf8_chars(s) <= room)
            return s;
    }
    return pick(rng, singles);
}

std::string cantonese_phrase(Random &rng, int room)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::string s;
        // Mostly Cantonese words; now and then a spoken phrase.
        switch (rng.below(12)) {
        // Draws 9, 10 and 11 fall through to a Mandarin phrase, so a quarter of the phrases are
        // Mandarin.
        case 0: case 1: case 2: s = pick(rng, yue_words); break;
        case 3: case 4: s = std::string(pick(rng, yue_words)) + "嘅" + pick(rng, yue_words); break;
        case 5: s = pick(rng, yue_phrases); break;
        case 6: s = std::string(pick(rng, yue_words)) + pick(rng, yue_phrases); break;
        case 7: case 8: s = std::string(pick(rng, yue_words)) + pick(rng, nouns); break;
        default: s = mandarin_phrase(rng, room); break;
        }
        if (utf8_chars(s) <= room)
            return s;
    }
    return pick(rng, singles);
}

/** Words of \a length characters, or one less where a single character would dangle at the end. */
Text chinese_words(Random &rng, TitleWords words, int length)
{
    Text t;
    // Phrases never exceed room, so t.chars never passes length. When one character is left after
    // something has been added, the loop stops: a target of 5 can end at 4 characters. A target of
    // 1 still gets one character from an empty start.
    while (t.chars < length) {
        const int room = length - t.chars;
        if (room == 1 && t.chars > 0)
            break;
        t.add(words == TitleWords::Cantonese ? cantonese_phrase(rng, room) : mandarin_phrase(rng, room));
    }
    return t;
}

Text english_title(Random &rng)
{
    std::string s;
    switch (rng.below(8)) {
    case 0: s = pick(rng, en_nouns); break;
    case 1: s = std::string(pick(rng, en_adjectives)) + " " + pick(rng, en_nouns); break;
    case 2: s = std::string(pick(rng, en_verbs)) + " Me " + pick(rng, en_times); break;
    case 3: s = std::string("My ") + pick(rng, en_adjectives) + " " + pick(rng, en_nouns); break;
    case 4: s = std::string(pick(rng, en_nouns)) + " of " + pick(rng, en_nouns); break;
    case 5: s = std::string("I ") + pick(rng, en_verbs) + " You"; break;
    case 6: s = std::string(pick(rng, en_nouns)) + " " + pick(rng, en_times); break;
    default: s = std::string("Only ") + pick(rng, en_nouns); break;
    }
    Text t;
    t.add(s);
    return t;
}

int title_length(Random &rng)
{
    // Lengths are 1 character 5% of the time, 2..8 80%, 9..14 12% and 15..20 3%.
    const int p = rng.below(100);
    if (p < 5)
        return 1;
    if (p < 85)
        return 2 + rng.below(7);   // 2..8
    if (p < 97)
        return 9 + rng.below(6);   // 9..14
    return 15 + rng.below(6);      // 15..20
}

}  // namespace

void Text::add(std::string_view utf8_text)
{
    // All three fields grow together. Callers may therefore read utf8, gbk or chars and get
    // matching values.
    utf8 += utf8_text;
    gbk::append_from_utf8(gbk, utf8_text);
    chars += utf8_chars(utf8_text);
}

Text singer_name(Random &rng)
{
    // The kinds split as draws 0..5 for a band (6%), 6..10 for a duet (5%), 11..17 for an English
    // name (7%), and the rest for a Chinese person (82%).
    const int kind = rng.below(100);
    if (kind < 6) {
        Text t;
        t.add(pick(rng, band_words));
        t.add(pick(rng, band_kinds));
        return t;
    }
    if (kind < 11) {
        Text t = person(rng);
        // The duet is joined by "&" without blanks. Only the second person's UTF-8 is passed on,
        // and add rebuilds its GBK and count.
        t.add("&");
        const Text other = person(rng);
        t.add(other.utf8);
        return t;
    }
    if (kind < 18) {
        Text t;
        t.add(std::string(pick(rng, english_first)) + " " + pick(rng, english_last));
        return t;
    }
    return person(rng);
}

bool is_english_name(const Text &name)
{
    // A name counts as English only if it is all ASCII and contains a space. "Lily Chen" passes,
    // while duets and bands fail on their non-ASCII bytes.
    for (const char c : name.utf8) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return name.utf8.find(' ') != std::string::npos;
}

Text song_title(Random &rng, TitleWords words)
{
    if (words == TitleWords::English)
        return english_title(rng);
    const int length = title_length(rng);
    Text t;
    const int kind = rng.below(100);
    if (kind < 5 && length >= 3) {
        // Two parts with a comma between: "Ａ,Ｂ"
        const int cut = 1 + rng.below(length - 2);
        t = chinese_words(rng, words, cut);
        t.add(",");
        t.add(chinese_words(rng, words, length - cut - 1).utf8);
    } else if (kind < 10 && length >= 2) {
        // A sequel number or Latin letters at the end.
        t = chinese_words(rng, words, std::max(1, length - 2));
        t.add(pick(rng, Words{"2", "99", "OK", "DJ", "K", "3D"}));
    } else {
        t = chinese_words(rng, words, length);
    }
    // The padding is one leading blank and two trailing blanks, and they count in chars.
    if (rng.chance(3)) {
        // Blanks around the title, as hand-typed libraries have.
        Text padded;
        padded.add(" ");
        padded.add(t.utf8);
        padded.add("  ");
        t = padded;
    }
    return t;
}

}  // namespace ktv::library::sample
