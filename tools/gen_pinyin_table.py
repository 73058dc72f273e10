#!/usr/bin/env python3
"""Generates src/util/mrvpinyintable.cpp: the boundary code of each pinyin syllable in GB2312.

GB2312's first level (0xB0A1 to 0xD7F9) is ordered by pinyin, so every syllable owns one run of
codes; its boundary is the first code of that run, stored as the code minus 65536. The readings come
from Unihan (Debian package unicode-data: apt-get install unicode-data). Polyphonic characters are
filed under one of their readings, so the runs are found by aligning the level-1 characters, in
code order, with the syllables, in table order: each character takes the current syllable or the
next one, and the alignment that agrees with the most readings wins. Where a polyphonic character
at the edge of two runs fits either, the tones decide: inside a run the characters go by tone
(1 to 4, then neutral), so the character joins the run in which its tone keeps that order.

Run from the repository root:  python3 tools/gen_pinyin_table.py > src/util/mrvpinyintable.cpp
"""

import bz2
import sys
import unicodedata

READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
READING_FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu")

SYLLABLES = """
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can cang cao
ce ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang chui chun chuo
ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian diao die ding diu dong dou du
duan dui dun duo e en er fa fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng gong
gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua huai huan
huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun ka kai kan kang kao
ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la lai lan lang lao le lei leng li lia lian
liang liao lie lin ling liu long lou lu lv luan lue lun luo ma mai man mang mao me mei men meng mi
mian miao mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin
ning niu nong nu nv nuan nue nuo o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po
pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong
rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shen sheng shi
shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao
te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia
xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu
yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi zhong
zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo
""".split()

# Boundaries that the table must reproduce.
ANCHORS = {"a": -20319, "ai": -20317, "an": -20304, "ang": -20295, "guan": -17961, "na": -15165,
           "sui": -13340, "zun": -10256, "zuo": -10254}


TONE_MARKS = {"\u0304": 1, "\u0301": 2, "\u030C": 3, "\u0300": 4}


def plain(reading):
    """(tone-less ASCII spelling, tone 1-5), u-umlaut written as v (lv, nv; lue, nue as in the table)."""
    decomposed = unicodedata.normalize("NFD", reading.strip().lower())
    out = []
    tone = 5
    for ch in decomposed:
        if ch == "\u0308":  # diaeresis: u-umlaut
            if out and out[-1] == "u":
                out[-1] = "v"
            continue
        if ch in TONE_MARKS:
            tone = TONE_MARKS[ch]
            continue
        if unicodedata.combining(ch):
            continue
        out.append(ch)
    text = "".join(out)
    return text.replace("lve", "lue").replace("nve", "nue"), tone


def readings_by_char():
    table = {}
    with bz2.open(READINGS, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field not in READING_FIELDS:
                continue
            ch = chr(int(code[2:], 16))
            for item in value.split():
                if ":" in item:
                    item = item.split(":", 1)[1]
                for reading in item.split(","):
                    reading = reading.split("(", 1)[0]
                    if reading:
                        syllable, tone = plain(reading)
                        table.setdefault(ch, {}).setdefault(syllable, set()).add(tone)
    return table


def level_one_codes():
    codes = []
    for b1 in range(0xB0, 0xD8):
        for b2 in range(0xA1, 0xFF):
            if b1 == 0xD7 and b2 > 0xF9:
                continue
            codes.append((b1 << 8) | b2)
    return codes


def align(chars, readings, early):
    """Best non-decreasing assignment of syllables to characters, each syllable used at least once.
    Among equally good ones, early picks the one whose runs start as early as possible, otherwise
    the one whose runs start as late as possible."""
    n, k = len(chars), len(SYLLABLES)
    minus = -10 ** 9
    match = [[1 if SYLLABLES[j] in readings.get(chars[i], ()) else 0 for j in range(k)]
             for i in range(n)]
    score = [[minus] * k for _ in range(n)]
    came_from_previous = [[False] * k for _ in range(n)]
    score[0][0] = match[0][0]
    for i in range(1, n):
        row, prev = score[i], score[i - 1]
        for j in range(min(i + 1, k)):
            stay = prev[j]
            step = prev[j - 1] if j > 0 else minus
            # A tie kept with the same syllable moves the run's start before this character.
            if step > stay or (step == stay and not early):
                row[j] = step + match[i][j]
                came_from_previous[i][j] = True
            else:
                row[j] = stay + match[i][j]
    assert score[n - 1][k - 1] > minus, "more syllables than characters"
    boundaries = [0] * k
    j = k - 1
    for i in range(n - 1, 0, -1):
        if came_from_previous[i][j]:
            boundaries[j] = i
            j -= 1
    assert j == 0
    mismatches = [(chars[i], sorted(readings.get(chars[i], ())))
                  for i in range(n) if not match[i][sum(1 for b in boundaries[1:] if b <= i)]]
    return boundaries, mismatches


def tone_breaks(chars, readings, syllable, first, last):
    """How often the tones of chars[first..last], all read as syllable, fall instead of rising."""
    breaks, current = 0, 1
    for ch in chars[first:last + 1]:
        tones = readings.get(ch, {}).get(syllable)
        if not tones:
            return 10 ** 6
        fitting = [t for t in tones if t >= current]
        if fitting:
            current = min(fitting)
        else:
            breaks += 1
            current = min(tones)
    return breaks


def settle_by_tone(chars, readings, early, late):
    """Boundaries where the best alignments differ: the one that keeps both runs in tone order."""
    settled = list(early)
    for j in range(1, len(early)):
        lo, hi = min(early[j], late[j]), max(early[j], late[j])
        if lo == hi:
            continue
        start = settled[j - 1]
        end = (late[j + 1] if j + 1 < len(late) else len(chars)) - 1
        costs = {b: tone_breaks(chars, readings, SYLLABLES[j - 1], start, b - 1)
                 + tone_breaks(chars, readings, SYLLABLES[j], b, end) for b in range(lo, hi + 1)}
        best = min(costs.values())
        winners = [b for b, cost in costs.items() if cost == best]
        if len(winners) != 1:
            sys.exit(f"boundary of {SYLLABLES[j]} undecided between codes {winners}")
        settled[j] = winners[0]
    return settled


def main():
    readings = readings_by_char()
    codes = level_one_codes()
    chars = [bytes([c >> 8, c & 0xFF]).decode("gb2312") for c in codes]
    early, mismatches = align(chars, readings, early=True)
    late, _ = align(chars, readings, early=False)
    boundaries = settle_by_tone(chars, readings, early, late)
    table = [(SYLLABLES[j], codes[i]) for j, i in enumerate(boundaries)]

    for syllable, code in ANCHORS.items():
        got = dict(table)[syllable] - 65536
        if got != code:
            sys.exit(f"anchor {syllable}: expected {code}, generated {got}")
    print(f"{len(mismatches)} characters filed under a reading Unihan does not list: "
          + " ".join(f"{c}{r}" for c, r in mismatches), file=sys.stderr)

    out = sys.stdout
    out.write("// Generated by tools/gen_pinyin_table.py from Unihan (Debian package unicode-data).\n")
    out.write("// Do not edit by hand.\n\n")
    out.write('#include "util/mrvpinyintable.h"\n\n')
    out.write("const MRVPinyinBoundary MRVPinyinTable::entries[MRVPinyinTable::count] = {\n")
    for syllable, code in table:
        out.write(f'    {{{code - 65536}, "{syllable}"}}, // {code:04X} '
                  f"{bytes([code >> 8, code & 0xFF]).decode('gb2312')}\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
