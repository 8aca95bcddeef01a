/*
 * Tests the engine's text helpers: decoding one UTF-8 code point and its length, repairing
 * ill-formed UTF-8, splitting text into lines, and copying strings. Inputs sit in blocks exactly
 * as long as the text, so the address sanitizer reports any read past the end. Every result the
 * engine allocates is checked with findHeader to be on the engine heap, then released with
 * engineFree or freeLines. The split helper wraps splitLines and freeLines and returns plain
 * strings, so the tables compare lines directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Heap.h"
#include "engine/TextUtil.h"

using namespace KelpaEngine;

namespace {

// The text in a malloc block of exactly its size plus the NUL, so that the
// address sanitizer sees any read past the terminator.
struct ExactText {
    // For "abc" this allocates 4 bytes, so the NUL is the block's last byte and reading one more
    // is out of bounds.
    explicit ExactText(const std::string& s) : p(static_cast<char*>(std::malloc(s.size() + 1))) {
        std::memcpy(p, s.c_str(), s.size() + 1);
    }
    ~ExactText() { std::free(p); }
    // Copying is deleted because the destructor frees p, and a copy would free the same block
    // twice.
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
    char* p;
};

// When count is given it receives splitLines' own return value, which the caller compares with the
// expected number of lines.
std::vector<std::string> split(const std::string& text, int32_t* count = nullptr) {
    ExactText t(text);
    LineList list;
    int32_t n = splitLines(&list, t.p);
    if (count) *count = n;
    std::vector<std::string> lines;
    EXPECT_EQ(n, list.count);
    for (int32_t i = 0; i < list.count; ++i) {
        EXPECT_NE(findHeader(list.lines[i]), nullptr);  // lines live on the engine heap
        // Each line is copied into a std::string before freeLines releases the engine-heap block
        // it points to.
        lines.push_back(list.lines[i]);
    }
    freeLines(&list);
    // freeLines must leave the list empty (count 0, lines null); calling it twice in
    // BadArgumentsAndFreeing relies on this.
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.lines, nullptr);
    return lines;
}

// Every ill-formed or cut sequence decodes to 0. A cut case ends at a byte that is not a
// continuation (NUL, 'A' or '\n'), and decoding must stop there without going past the NUL.
// Overlong forms are accepted: C1 BF gives (0x01 << 6) | 0x3F = 0x7F, and C0 80 gives 0.
TEST(Utf8, DecodesOneCodePointWithoutReadingPastTheText) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t cp;
    } cases[] = {
        {"ascii", "A", 0x41},
        {"nul", std::string(), 0},
        {"two bytes", "\xC3\xA9", 0xE9},
        {"three bytes", "\xE3\x81\x82", 0x3042},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600},
        {"highest two", "\xDF\xBF", 0x7FF},
        {"highest three", "\xEF\xBF\xBF", 0xFFFF},
        {"lone continuation", "\x80", 0},
        {"last continuation", "\xBF", 0},
        {"lead F8", "\xF8\x88\x80\x80\x80", 0},
        {"lead FF", "\xFF", 0},
        {"two cut by nul", "\xC3", 0},
        {"three cut by nul", "\xE3\x81", 0},
        {"four cut by nul", "\xF0\x9F\x98", 0},
        {"three cut by ascii", "\xE3\x81" "A", 0},
        {"three cut by line break", "\xE3\n\x82", 0},
        {"overlong two-byte", "\xC1\xBF", 0x7F},  // overlong forms decode to their value
        {"overlong nul", "\xC0\x80", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactText t(c.bytes);
        EXPECT_EQ(utf8Decode(t.p), c.cp);
        EXPECT_EQ(utf8Decode(reinterpret_cast<const unsigned char*>(t.p)), c.cp);
    }
    // The cast picks the char overload; a null pointer decodes to 0.
    EXPECT_EQ(utf8Decode(static_cast<const char*>(nullptr)), 0u);
}

// The cases sit on each side of the boundaries 0x7F/0x80, 0x7FF/0x800 and 0xFFFF/0x10000, and
// values past 0x10FFFF still count as 4 bytes.
TEST(Utf8, LengthOfACodePoint) {
    struct Case {
        uint32_t cp;
        uint32_t length;
    } cases[] = {
        {0, 1},       {0x7F, 1},     {0x80, 2},      {0x7FF, 2},       {0x800, 3},
        {0x3042, 3},  {0xFFFF, 3},   {0x10000, 4},   {0x10FFFF, 4},    {0xFFFFFFFF, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8Length(c.cp), c.length) << std::hex << c.cp;
}

TEST(Utf8, WalkingByDecodedLengthStepsOverBadBytesOneAtATime) {
    ExactText t("a\xE3\x81\x82\x80\xF0\x9F\x98\x80\xFF" "b\xE3\x81");
    std::vector<uint32_t> cps;
    // A bad byte decodes to 0, whose length is 1, so the walk steps over it by one byte. The cut
    // E3 81 at the end yields two zeros: E3 (its next byte is 81, then NUL), then 81 alone.
    for (const char* p = t.p; *p; p += utf8Length(utf8Decode(p))) cps.push_back(utf8Decode(p));
    std::vector<uint32_t> want = {'a', 0x3042, 0, 0x1F600, 0, 'b', 0, 0};
    EXPECT_EQ(cps, want);
}

// Well-formed text is copied as it is; each NUL and each ill-formed
// sequence, as much of it as could start a character, becomes one U+FFFD.
TEST(Utf8, RepairedTextIsWellFormedAndKeepsWhatDecodes) {
    // R is the UTF-8 encoding of U+FFFD. Unlike utf8Decode, repair rejects overlongs, surrogates
    // and values past U+10FFFF, replacing each of their bytes on its own.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
        size_t replaced;
    } cases[] = {
        {"empty", "", "", 0},
        {"plain", "line\r\n", "line\r\n", 0},
        {"every length", "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", 0},
        {"highest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 0},
        {"nul inside", std::string("before\0after\n", 13), "before" + R + "after\n", 1},
        {"nul at the end", std::string("x\0", 2), "x" + R, 1},
        {"lone continuation", "a\x80" "b", "a" + R + "b", 1},
        {"bytes that never start one", "\xC0\xC1\xF5\xFF", R + R + R + R, 4},
        {"cut three-byte at the end", "ab\xE3\x81", "ab" + R, 1},
        {"cut four-byte before a break", "\xF0\x9F\x98\n", R + "\n", 1},
        {"overlong two-byte", "\xC1\xBF", R + R, 2},
        {"overlong three-byte", "\xE0\x80\xAF", R + R + R, 3},
        {"surrogate", "\xED\xA0\x80", R + R + R, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, 4},
        {"lead then ascii", "\xE3" "A", R + "A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the bytes given: any read past them is the sanitizer's to see.
        std::unique_ptr<char[]> bytes(new char[c.bytes.size()]);
        std::memcpy(bytes.get(), c.bytes.data(), c.bytes.size());
        // Starting at 99 shows that utf8Repaired writes the count, including 0, instead of leaving
        // it untouched.
        size_t replaced = 99;
        char* shown = utf8Repaired(bytes.get(), c.bytes.size(), &replaced);
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(findHeader(shown), nullptr);  // on the engine heap
        EXPECT_EQ(std::string(shown), c.shown);
        EXPECT_EQ(replaced, c.replaced);
        engineFree(shown);
    }
    size_t replaced = 99;
    // A null input with a nonzero length gives null and still sets the count to 0.
    EXPECT_EQ(utf8Repaired(nullptr, 3, &replaced), nullptr);
    EXPECT_EQ(replaced, 0u);
}

// A line counts only once a break ends it, so trailing text is dropped and "abc" gives none, yet
// empty text gives one empty line. A break is LF, CR, or LF and CR paired in either order; the
// same byte twice is two breaks. Bytes are not checked as UTF-8.
TEST(SplitLines, BreaksAndLines) {
    using L = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        L lines;
    } cases[] = {
        {"empty text is one empty line", "", L{""}},
        {"no break is no line", "abc", L{}},
        {"text after the last break is dropped", "A\nB", L{"A"}},
        {"LF", "A\nB\n", L{"A", "B"}},
        {"CR", "A\rB\r", L{"A", "B"}},
        {"CRLF", "one\r\ntwo\r\nthree\r\n", L{"one", "two", "three"}},
        {"LFCR", "A\n\rB\n\r", L{"A", "B"}},
        {"LF LF", "A\n\nB\n", L{"A", "", "B"}},
        {"CR CR", "A\r\rB\r", L{"A", "", "B"}},
        {"CRLF then CR", "A\r\n\rB\n", L{"A", "", "B"}},  // a break pairs at most two bytes
        {"only breaks", "\n\r\n\r\n", L{"", "", ""}},
        {"leading break", "\nA\n", L{"", "A"}},
        {"many lines grow the list", std::string(9, '\n'), L(9, "")},
        {"multibyte", "\xE3\x81\x82\xE3\x81\x84\n\xF0\x9F\x98\x80\n", L{"\xE3\x81\x82\xE3\x81\x84", "\xF0\x9F\x98\x80"}},
        {"bad byte stays in its line", "A\x80" "B\nC\n", L{"A\x80" "B", "C"}},
        {"bad lead at the start", "\xFFX\nY\n", L{"\xFFX", "Y"}},
        {"cut sequence before a break", "\xE3\x81\nD\n", L{"\xE3\x81", "D"}},
        {"cut sequence at the end", "A\n\xE3\x81", L{"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -2 shows that the count is really written.
        int32_t n = -2;
        EXPECT_EQ(split(c.text, &n), c.lines);
        EXPECT_EQ(n, int32_t(c.lines.size()));
    }
}

TEST(SplitLines, BadArgumentsAndFreeing) {
    LineList list;
    // A stale count of 7 must be reset to an empty list even when the text is null.
    list.count = 7;
    EXPECT_EQ(splitLines(&list, nullptr), -1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.lines, nullptr);
    EXPECT_EQ(splitLines(nullptr, "A\n"), -1);
    freeLines(&list);  // an empty list frees nothing
    freeLines(nullptr);

    // Comparing live blocks before and after shows that freeLines returns every block that
    // splitLines took.
    HeapCounters before = heapCounters();
    ASSERT_EQ(splitLines(&list, "1\n2\n3\n4\n5\n6\n"), 6);
    EXPECT_GT(heapCounters().liveBlocks, before.liveBlocks);
    freeLines(&list);
    freeLines(&list);  // twice is harmless
    EXPECT_EQ(heapCounters().liveBlocks, before.liveBlocks);
}

TEST(EngineStrdup, CopiesOntoTheEngineHeap) {
    const char* texts[] = {"", "mekko.sav", "\xE3\x81\x82 text"};
    for (const char* text : texts) {
        char* copy = engineStrdup(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        HeapBlockHeader* h = findHeader(copy);
        ASSERT_NE(h, nullptr);
        // The block is exactly the text plus its NUL: 9 characters give a size of 10.
        EXPECT_EQ(h->size, std::strlen(text) + 1);
        engineFree(copy);
    }
    EXPECT_EQ(engineStrdup(nullptr), nullptr);
}

}  // namespace
