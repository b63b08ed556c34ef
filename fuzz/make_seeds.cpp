// Writes the seed corpora of the fuzz targets: the unpacker's test fixtures
// (the 41-byte two-entry archive, its damaged prefixes, entries past the
// end) and the name lists of its unit tests, as files under
// <directory>/archive_plan and <directory>/name_list, and data holding
// references of every form the name search reads, and random path-like
// tokens, under <directory>/names_harvest. The archive seeds carry a name
// list in their data area, as archive_plan_fuzzer reads it. The inputs of
// edit_plan, pattern_match, diff_sides and command_line, in the forms
// their targets' comments give, go under directories of those names.
//
//   cmake --build --preset fuzz && build/fuzz/bin/vrk_fuzz_seeds fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "format/vrk_format.h"
#include "tests/fixtures/archive_bytes.h"
#include "tests/fixtures/token_soup.h"

namespace {

namespace fs = std::filesystem;

using fixtures::packedArchive;
using fixtures::rawArchive;

struct Seed {
    std::string name;
    std::string bytes;
};

vrk::NameHash dir(std::u16string_view name) { return vrk::directoryHash(name); }
vrk::NameHash file(std::u16string_view name) { return vrk::fileNameHash(name); }
vrk::NameHash hash(std::u16string_view name) { return vrk::hashName(name); }

std::vector<Seed> archiveSeeds() {
    const std::string twoEntry = fixtures::twoEntryArchive();
    std::vector<Seed> seeds = {{"two_entry.vrk", twoEntry}};
    // Cut in the count, in the table, at the data and inside the data.
    for (std::size_t length : {0, 3, 4, 19, 20, 35, 36, 39})
        seeds.push_back({"two_entry_cut_" + std::to_string(length) + ".vrk",
                         twoEntry.substr(0, length)});

    const std::vector<Seed> named = {
        {"names_in_data.vrk",
         packedArchive({{dir(u""), file(u"a.txt"), "\na.txt\n"},
                        {dir(u"/sub"), file(u"B.BIN"), "/sub\r\nB.BIN\r\n"}})},
        {"hostile_names.vrk",
         packedArchive({{hash(u"/../.."), hash(u"../escape"), "/../..\n../escape\n"},
                        {hash(u"/ok"), hash(u".."), "/ok\n..\n"},
                        {hash(u"/a/../b"), hash(u"x/.."), "/a/../b\nx/..\n"},
                        {hash(u"/a\\..\\b"), hash(u"..\\up"), "/a\\..\\b\n..\\up\n"},
                        {hash(u"/./."), hash(u"..."), "/./.\n...\n"}})},
        {"empty_with_names.vrk", rawArchive(0, {}, "../x\n/sub\n\nB.BIN\n")},
        {"list_text_mode.vrk",
         packedArchive({{hash(u"\uFEFF" "first"), hash(u"last"),
                         "\xEF\xBB\xBF" "first\r\n" + std::string(300, 'x') +
                             "\nlast\x1A/after\n"}})},
        {"count_beyond_file.vrk", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"offset_wraps.vrk", rawArchive(1, {{0xFFFFFFF0, 0x20, 1, 1}}, "x")},
        {"size_zero_anywhere.vrk", rawArchive(2, {{0xFFFFFFFF, 0, 1, 2}, {41, 0, 3, 4}}, "")},
        {"same_path_twice.vrk", packedArchive({{7, 9, "first, longer"}, {7, 9, "second"}})},
        // Names the packer would read back as other hashes.
        {"repack_hostile.vrk",
         packedArchive({{hash(u"/a//b"), hash(u"12345678"), "/a//b\n12345678\n"},
                        {hash(u"data"), hash(u"p/q"), "data\np/q\n"},
                        {hash(u"/c/"), hash(u"."), "/c/\n.\n"},
                        {hash(u"/x/./y"), hash(u"0000ABCD"), "/x/./y\n0000ABCD\n"},
                        {hash(u"/0000abcd"), hash(u"p\\q"), "/0000abcd\np\\q\n"},
                        {hash(u"/."), hash(u""), "/.\n\n"}})},
        // Names that would move a terminal, for the messages about them.
        {"terminal_names.vrk",
         packedArchive({{hash(u"/../\u009B" u"31m"), hash(u"../\u202E" u"txt.exe"),
                         "/../\xC2\x9B" "31m\n../\xE2\x80\xAE" "txt.exe\n../\x9B\x1B[2J\n"}})},
    };
    seeds.insert(seeds.end(), named.begin(), named.end());
    return seeds;
}

std::vector<Seed> nameListSeeds() {
    return {
        {"hash_folding.txt", "a.txt\nA.TXT\n/sub\r\nB.BIN\nb.bin\n"},
        {"crlf.txt", "a\r\n/b\r\nc"},
        {"empty_lines.txt", "x\n\ny\n\t\x01\r\n"},
        {"control_bytes.txt", " lead\ntrail  \ntabbed\t\t\nmid\tdle\nend\xE4\n"},
        {"nul_and_ctrl_z.txt", std::string("ab\0cd\nnext\nlast\x1A" "after\n", 21)},
        {"long_lines.txt", std::string(600, 'x') + "\n" + std::string(255, 'y') + "\n"},
        {"bom.txt", "\xEF\xBB\xBF" "first\n"},
        {"hostile.txt", "..\n/../..\n../escape\n/a/../b\n..\\x\n"},
        // Valid and broken UTF-8, and a two-byte sequence cut by the 255-byte piece.
        {"utf8.txt", "caf\xC3\xA9\n\xF0\x9F\x98\x80\n\xED\xA0\x80\n\xFF\xFE\n" +
                         std::string(254, 'z') + "\xC3\xA9\n"},
        {"repack_hostile.txt", "/a//b\ndata\n/c/\n/.\n/x/./y\n/0000abcd\n12345678\np/q\n.\n"},
        {"terminal_names.txt", "../\xC2\x9B" "31m\n\xE2\x80\xAE" "exe\n\x9B\x1B[2J\n"},
        // U+F00D "32)" hashes to 0, which is stored as 1.
        {"zero_hash.txt", "\xEF\x80\x8D" "32)\n"},
    };
}

using fixtures::utf16le;

// Bytes that look like compressed data, with references hidden among them.
std::string noiseWith(std::string_view references) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 2500; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    bytes.insert(bytes.size() / 2, references);
    return bytes;
}

std::vector<Seed> nameHarvestSeeds() {
    using namespace std::string_literals;
    return {
        {"quoted_paths.txt", "(image \"textures/stone.png\")\nload \"data\\maps\\a.bin\";\n"
                             "<map>/data/./maps/level1.bin</map>\n\"../walker.png\"\n"},
        {"utf16le.bin", "\0\0"s + utf16le(u"ui\\icons.png") + "\0\0"s +
                            utf16le(u"\"h\u00E9ros.ogg\"")},
        {"length_prefixed.bin", "\x01\x07" "abc.png\0\x01\x05" "abc.png\0"s},
        {"utf8.txt", "\"caf\xC3\xA9/menu.txt\" \"ab\xC3" "cd.png\" \"a\xC0\xAF" "b.png\""},
        {"long_runs.txt", "\"" + std::string(250, 'a') + " tail.png\"\"" + std::string(300, 'b') +
                              "\""},
        {"binary_noise.bin", noiseWith("\0sprites/ice\0\0data/maps/level1.bin\0"s)},
        // Over two blocks: encoded ones and a text one, references in both.
        {"encoded_blocks.bin", noiseWith(std::string(5000, ' ') + "\"maps/a.bin\"") +
                                   noiseWith("\0ui/b.png\0"s) + noiseWith("")},
        // Random path-like tokens: the shape that once made the search's
        // rounds feed on their own chance matches.
        {"token_soup.txt", fixtures::tokenSoup(4000, 1)},
    };
}

// An edit_plan input: flags (bit 0: a removal), the model's size, the
// model (three bytes per tree file, or the bitmap of removed entries), the
// archive.
std::string editInput(bool removal, const std::string& model, const std::string& archive) {
    return std::string(1, removal ? '\x01' : '\x00') + static_cast<char>(model.size()) + model +
           archive;
}

std::vector<Seed> editPlanSeeds() {
    using namespace std::string_literals;
    const std::string twoEntry = fixtures::twoEntryArchive();
    // A pair twice, the later entry with other bytes, and one entry more.
    const std::string samePairTwice =
        packedArchive({{7, 9, "first, longer"}, {7, 9, "second"}, {1, 2, "x"}});
    // Data past the end, of sizes zero and not, and kept ranges that overlap.
    const std::string pastEnd = rawArchive(2, {{36, 3, 1, 1}, {1000, 5, 2, 2}}, "abc");
    const std::string zeroSizes =
        rawArchive(3, {{0xFFFFFFFF, 0, 1, 2}, {52, 0, 3, 4}, {52, 2, 5, 6}}, "zz");
    const std::string overlapping =
        rawArchive(3, {{52, 4, 1, 1}, {53, 4, 2, 2}, {52, 4, 3, 3}}, "abcdefgh");
    const std::string countBeyondFile = "\0\0\0\x09"s + std::string(20, 'c');
    return {
        // Entry 0 unchanged (its own bytes), entry 1 replaced, one file added.
        {"update_two_entry.bin", editInput(false, "\x00\xFF\x00\x01\x05" "a\xC5\x03n", twoEntry)},
        {"update_same_pair_twice.bin", editInput(false, "\x00\x04q\xC0\x00\x00", samePairTwice)},
        {"update_keeps_past_end.bin", editInput(false, "\x00\x02x", pastEnd)},
        {"update_replaces_past_end.bin", editInput(false, "\x01\x02x", pastEnd)},
        {"update_zero_sizes.bin", editInput(false, "\x02\xFF\x00\x00\x00\x00", zeroSizes)},
        {"update_overlapping.bin", editInput(false, "\x01\xFF\x00\x02\x04" "b", overlapping)},
        {"update_unreadable.bin", editInput(false, "\x00\xFF\xEE", twoEntry)},
        {"update_count_beyond_file.bin", editInput(false, "\x00\x01\x02", countBeyondFile)},
        {"update_empty_archive.bin", editInput(false, "\xC1\x03\x10", "\0\0\0\0"s)},
        {"rm_first.bin", editInput(true, "\x01", twoEntry)},
        {"rm_same_pair_twice.bin", editInput(true, "\x03", samePairTwice)},
        {"rm_keeps_past_end.bin", editInput(true, "\x01", pastEnd)},
        {"rm_removes_past_end.bin", editInput(true, "\x02", pastEnd)},
        {"rm_overlapping.bin", editInput(true, "\x02", overlapping)},
        {"rm_zero_sizes.bin", editInput(true, "", zeroSizes)},
    };
}

// A pattern_match input: flags (bit 0: "\\" separates), the pattern, then
// each path after a NUL, led by '1' for a directory or '0' for a file.
std::string patternInput(bool backslashSeparates, std::string_view pattern,
                         const std::vector<std::string>& paths) {
    std::string input(1, backslashSeparates ? '\x01' : '\x00');
    input += pattern;
    for (const std::string& path : paths) input += std::string(1, '\0') + path;
    return input;
}

std::vector<Seed> patternMatchSeeds() {
    const std::vector<std::string> game = {"0maps/level3.txt", "0data/maps/level3.txt",
                                           "1maps", "0level3.txt", "0Maps/Level3.TXT"};
    return {
        {"empty_pattern.bin", patternInput(false, "", {"0x", "0data/", "0a//b", "1a"})},
        {"near_miss.bin", patternInput(false, "levl3*", game)},
        {"path_from_root.bin", patternInput(false, "maps/level3.txt", game)},
        {"any_depth.bin", patternInput(false, "**/x", {"0x", "0a/x", "0a/b/x", "0ax", "0x/y"})},
        {"between.bin", patternInput(false, "a/**/b", {"0a/b", "0a/x/y/b", "0a/xb", "0ab"})},
        {"inside.bin", patternInput(false, "data/**", {"0data/x", "1data", "0database/x"})},
        {"negated_class.bin", patternInput(false, "[!a]", {"0a", "0b", "0A", "0x/b", "0/"})},
        {"caret_class.bin", patternInput(false, "[^a-c]*.BIN", {"0d.bin", "0B.bin", "0x/z.Bin"})},
        {"class_with_separator.bin", patternInput(false, "[!/]b", {"0ab", "0x/ab", "0a/b"})},
        {"trailing_separator.bin", patternInput(false, "sounds/", {"0data/sounds", "1data/sounds",
                                                                     "0data/sounds/boom.wav"})},
        {"leading_separator.bin", patternInput(false, "/readme.txt", {"0readme.txt", "0docs/readme.txt"})},
        {"escapes.bin", patternInput(false, "\\*\\[a]\\", {"0*[a]", "0*[a]\\"})},
        {"unclosed_class.bin", patternInput(false, "[]", {"0[]", "0]"})},
        {"stars.bin", patternInput(false, "*a***b*c", {"0xaxbxc", "0a/b/c", "0abc"})},
        {"surrogates.bin", patternInput(false, "x?[\xF0\x9F\x98\x80]", {"0x\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                                                                         "0x\xED\xA0\xBD\xF0\x9F\x98\x80"})},
        {"backslash_separates.bin", patternInput(true, "data\\maps\\*.bin",
                                                 {"0data/maps/a.bin", "0data\\maps\\b.bin"})},
    };
}

// A diff_sides input: flags (bits 0-1: leave out one-sided entries, bits
// 2-6: which names are listed), each side's count and entries (directory,
// file name, data: three bytes each), then patterns after NULs.
std::string diffInput(std::uint8_t flags, const std::vector<std::string>& first,
                      const std::vector<std::string>& second,
                      const std::vector<std::string>& patterns = {}) {
    std::string input(1, static_cast<char>(flags));
    for (const auto* side : {&first, &second}) {
        input += static_cast<char>(side->size());
        for (const std::string& entry : *side) input += entry;
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) input += (i ? "\0" : "") + patterns[i];
    return input;
}

std::vector<Seed> diffSidesSeeds() {
    using namespace std::string_literals;
    constexpr std::uint8_t kAllNamed = 0x7C;
    // The root's a.txt the same, data/level3.txt changed, maps/x only in
    // the first, a hex-named pair only in the second.
    const std::vector<std::string> first = {"\0\0\x19"s, "\x01\x01\x22", "\x02\x03\x05"};
    const std::vector<std::string> second = {"\0\0\x19"s, "\x01\x01\x23", "\x05\x05\x08"};
    return {
        {"mixed.bin", diffInput(kAllNamed, first, second)},
        {"unnamed.bin", diffInput(0, first, second)},
        {"present_only_first.bin", diffInput(kAllNamed | 1, first, second)},
        {"present_only_second.bin", diffInput(kAllNamed | 2, first, second)},
        {"same.bin", diffInput(kAllNamed, first, first)},
        {"empty_sides.bin", diffInput(kAllNamed, {}, {})},
        {"patterns.bin", diffInput(kAllNamed, first, second, {"levl3*", "maps/level3.txt", "**/x"})},
        {"empty_pattern.bin", diffInput(kAllNamed, first, second, {"", "[!a]"})},
        {"directory_pattern.bin", diffInput(kAllNamed, first, second, {"data/", "a/**/b"})},
        // The later entry of a pair counts; overlapping data; a refused name.
        {"same_pair_twice.bin",
         diffInput(kAllNamed, {"\x01\x01\x09", "\x01\x01\x31", "\x04\x04\xFE"},
                   {"\x01\x01\x31", "\x04\x04\x11"})},
        {"past_end_first.bin", diffInput(kAllNamed, {"\0\0\x19"s, "\x01\x01\xFF"}, second)},
        {"past_end_second.bin", diffInput(kAllNamed, first, {"\x02\x02\xFF"})},
        {"zero_sizes.bin", diffInput(kAllNamed, {"\0\0\x00"s, "\x03\x03\x08"},
                                     {"\0\0\x10"s, "\x03\x03\x00"})},
    };
}

// A command_line input: the arguments after the program's path, each
// ended by a NUL but the last.
std::string argumentsInput(const std::vector<std::string>& words) {
    std::string input;
    for (std::size_t i = 0; i < words.size(); ++i) input += (i ? std::string(1, '\0') : "") + words[i];
    return input;
}

std::vector<Seed> commandLineSeeds() {
    return {
        {"list_near_miss.bin", argumentsInput({"list", "game.vrk", "levl3*"})},
        {"ends_before_command.bin", argumentsInput({"--", "list", "game.vrk"})},
        {"option_as_command.bin", argumentsInput({"--", "--help"})},
        {"jobs_leading_zero.bin", argumentsInput({"extract", "game.vrk", "-j", "010"})},
        {"jobs_not_octal.bin", argumentsInput({"extract", "game.vrk", "-j", "08"})},
        {"jobs_attached.bin", argumentsInput({"update", "game.vrk", "-j0", "--jobs=256"})},
        {"jobs_out_of_range.bin", argumentsInput({"create", "out.vrk", "dir", "-j", "257"})},
        {"jobs_signed.bin", argumentsInput({"rm", "game.vrk", "x", "--jobs", "-1"})},
        {"empty_pattern.bin", argumentsInput({"rm", "game.vrk", ""})},
        {"patterns.bin", argumentsInput({"rm", "game.vrk", "maps/level3.txt", "**/x", "a/**/b",
                                         "[!a]", "sounds/", "[a,b]", "[]"})},
        {"clusters.bin", argumentsInput({"extract", "game.vrk", "-Cout", "-vk", "--names=n.txt",
                                         "--no-progress", "--", "-dash"})},
        {"update_options.bin", argumentsInput({"update", "game.vrk", "-C", "dir", "--exclude",
                                               "*.bak", "--exclude=*~", "-nv", "part"})},
        {"diff_options.bin", argumentsInput({"diff", "a.vrk", "b.vrk", "-q", "--present-only",
                                             "data/"})},
        {"names_numbers.bin", argumentsInput({"names", "game.vrk", "--guess", "--guesses", "g.txt",
                                              "--guess-budget", "010"})},
        {"missing_value.bin", argumentsInput({"extract", "game.vrk", "-C", "-v"})},
        {"empty_path.bin", argumentsInput({"list", "", "--names", ""})},
        {"unknown_command.bin", argumentsInput({"lst", "game.vrk"})},
        {"version.bin", argumentsInput({"--version"})},
        {"help_anywhere.bin", argumentsInput({"mount", "-x", "game.vrk", "-h"})},
        {"terminal_text.bin", argumentsInput({"list", "--\x1B[2J\xE2\x80\xAE", "\xC2\x9B" "31m"})},
        {"hash_texts.bin", argumentsInput({"hash", "", "/sounds", "-", "click.wav"})},
        // Bidirectional marks in an unknown option, which its message once
        // showed raw.
        {"bidi_marks.bin", argumentsInput({"list", "--\x1B[2J\xE2\x80\x8E"})},
        {"bidi_marks_rtl.bin", argumentsInput({"extract", "--x\xE2\x80\x8F\xD8\x9C" "y"})},
    };
}

bool writeSeeds(const fs::path& directory, const std::vector<Seed>& seeds) {
    std::error_code error;
    fs::create_directories(directory, error);
    for (const auto& seed : seeds) {
        std::ofstream out(directory / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "vrk_fuzz_seeds: can't write %s\n",
                         (directory / seed.name).string().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vrk_fuzz_seeds <corpus directory>\n");
        return 2;
    }
    const fs::path root = argv[1];
    return writeSeeds(root / "archive_plan", archiveSeeds()) &&
                   writeSeeds(root / "name_list", nameListSeeds()) &&
                   writeSeeds(root / "names_harvest", nameHarvestSeeds()) &&
                   writeSeeds(root / "edit_plan", editPlanSeeds()) &&
                   writeSeeds(root / "pattern_match", patternMatchSeeds()) &&
                   writeSeeds(root / "diff_sides", diffSidesSeeds()) &&
                   writeSeeds(root / "command_line", commandLineSeeds())
               ? 0
               : 1;
}
