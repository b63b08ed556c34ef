// The Windows platform layer against the system itself (Wine in CI): the
// places where its calls behave unlike the POSIX stand-ins. The name lists
// here are in code page 437, the OEM code page of an English system.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "unpack/name_list.h"
#include "platform/win32/sys_error.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowsNameListPath, OnlyABackslashAfterTheFirstCharacterSeparates) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\tools\\vrkunpack.exe", u"C:\\tools\\names.txt"},
        {u"bin\\vrkunpack.exe", u"bin\\names.txt"},
        {u"a\\b/c\\vrkunpack", u"a\\b/c\\names.txt"},
        {u"x\\vrkunpack", u"x\\names.txt"},
        {u"\\\\server\\share\\vrkunpack.exe", u"\\\\server\\share\\names.txt"},
        {u"bin/vrkunpack.exe", u"names.txt"},  // "/" is no separator here
        {u"\\vrkunpack.exe", u"names.txt"},    // the only backslash is the first character
        {u"vrkunpack.exe", u"names.txt"},
        {u"", u"names.txt"},
    };
    for (const auto& [program, list] : cases)
        EXPECT_EQ(platform::nameListPath(program), list) << platform::displayText(program);
}

TEST(WindowsNameListText, IsReadInTheOemCodePage) {
    // The literal is split after \xE1 because a hex escape takes every hex digit that follows it,
    // and the e of e.txt is one.
    const std::pair<std::string, std::u16string> cases[] = {
        {"\x84", u"\u00E4"},
        {"gr\x81\xE1" "e.txt", u"gr\u00FC\u00DFe.txt"},
        {"\xB0\xDB\xFE", u"\u2591\u2588\u25A0"},
        {"plain/ascii", u"plain/ascii"},
        {"", u""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(unpack::widenOem(bytes), text);
}

TEST(WindowsOutputPathKey, PathsWindowsTakesForOneFileShareAKey) {
    const std::pair<std::u16string, std::u16string> same[] = {
        {u"Data/Maps/Level1.BIN", u"data/maps/level1.bin"},
        {u"gr\u00FC\u00DFe/\u00C4", u"GR\u00DC\u00DFE/\u00E4"},
        {u"\u0394\u03B9\u03B1", u"\u03B4\u0399\u0391"},
        {u"", u""},
    };
    for (const auto& [one, other] : same)
        EXPECT_EQ(platform::outputPathKey(one), platform::outputPathKey(other))
            << platform::displayText(one);
    // Without this check a key that is the same for every path would pass the loop above.
    EXPECT_NE(platform::outputPathKey(u"data/a.bin"), platform::outputPathKey(u"data/b.bin"));
    // Folding goes unit for unit: the key is as long as the path it was made from.
    EXPECT_EQ(platform::outputPathKey(u"data/a.bin").size(), std::u16string(u"data/a.bin").size());
}

// A fresh directory per test under the system's temporary directory.
class WindowsPlatform : public ::testing::Test {
protected:
    // The random number keeps test processes that run side by side out of each other's directory.
    // A failure to create it throws, so no test body runs without its root.
    WindowsPlatform() {
        std::random_device entropy;
        root_ = fs::temp_directory_path() / ("vrk-unit-" + std::to_string(entropy()));
        fs::create_directories(root_);
    }
    // The error_code overload reports instead of throwing, as an exception leaving a destructor
    // would end the whole test program. Something that cannot be deleted stays in the temporary
    // directory and does not fail the test.
    ~WindowsPlatform() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Takes relative names only: the / operator of fs::path drops root_ when its right side is
    // absolute, and the test would then work outside its directory.
    fs::path path(std::u16string_view relative) const {
        return root_ / fs::path(std::u16string(relative));
    }
    // An empty name gives the root with a trailing separator, and a "/" inside a name is passed on
    // as it stands, so the platform calls also meet paths that mix both separators.
    std::u16string at(std::u16string_view relative) const { return path(relative).u16string(); }

    // Binary mode keeps the runtime from writing each LF as CR LF, which would change the very
    // bytes under test. An earlier file of the same name is emptied first, and the stream closes
    // on return, so the platform call that follows finds the whole content.
    void write(std::u16string_view relative, std::string_view bytes) const {
        std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Binary again, so that a CR LF or a 0x1A in the file comes back as it was stored.
    std::string read(std::u16string_view relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The iterator leaves out "." and ".." and promises no order, so callers look only at how many
    // names there are.
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> found;
        for (const auto& entry : fs::directory_iterator(root_))
            found.push_back(entry.path().filename().u16string());
        return found;
    }

private:
    fs::path root_;
};

// Each piece is copied as a C string, up to its first zero byte, so bytes behind a zero in the
// same piece take no part in a comparison.
std::vector<std::string> linesOf(platform::TextFile& file) {
    platform::LineBuffer buffer;
    std::vector<std::string> lines;
    while (platform::readLine(file, buffer)) lines.emplace_back(buffer.data());
    return lines;
}

TEST_F(WindowsPlatform, TheRuntimesTextModeReadsAsTheTranslationDoes) {
    // The program reads names.txt through the C runtime's text mode, the
    // other platforms through translateTextMode: both must see the same lines.
    const std::string cases[] = {
        "a\r\nb\r\n",
        "a\rb\r",
        "a\r\r\nb",
        "a\nb\x1A" "c\nd",
        "\x1A",
        "",
        "end\r",
        std::string(600, 'x') + "\r\n",
        std::string(254, 'y') + "\r\nz",  // CR LF across the 255-byte piece
        std::string(255, 'w') + "\r\nv",
        std::string(254, 'u') + "\r\r\n",
        std::string(254, 't') + "\r\r\r\n",
        std::string("nul\0inside\r\n", 13),
    };
    // Each round overwrites the same names.txt. The case of 255 w shows the piece size at work:
    // the w fill one piece, the translated LF comes alone as the second, and v is the third.
    for (const std::string& raw : cases) {
        write(u"names.txt", raw);
        auto file = platform::openText(at(u"names.txt"));
        ASSERT_TRUE(file);
        platform::TextFile translated = platform::textFromBytes(raw);
        // The failure message widens the bytes one by one to UTF-16 units, which is exact here
        // because every case is plain ASCII.
        EXPECT_EQ(linesOf(file.value()), linesOf(translated)) << platform::displayText(
            std::u16string(raw.begin(), raw.end()));
    }
    // A missing list has to be recognisable as missing, so that a caller can tell it from a list
    // that exists but cannot be read.
    EXPECT_TRUE(platform::isNotFound(platform::openText(at(u"missing.txt")).error()));
}

TEST_F(WindowsPlatform, CreateNewNeverReplacesAFile) {
    write(u"old", "kept");
    const auto refused = platform::createNew(at(u"old"));
    ASSERT_FALSE(refused);
    // Looking for "xist" accepts "exists" and "Exist" alike and does not tie the test to one exact
    // system message.
    EXPECT_NE(platform::describe(refused.error()).find("xist"), std::string::npos)
        << platform::describe(refused.error());
    // The refusal alone is not enough: a call that emptied the file before failing would be caught
    // here.
    EXPECT_EQ(read(u"old"), "kept");

    auto created = platform::createNew(at(u"new"));
    ASSERT_TRUE(created);
    const std::string bytes = "fresh\r\n\x1A";  // written as they are: binary mode
    EXPECT_TRUE(platform::writeAll(created.value(), std::as_bytes(std::span(bytes))));
    EXPECT_TRUE(platform::closeFile(created.value()));
    EXPECT_EQ(read(u"new"), bytes);
}

TEST_F(WindowsPlatform, RenameReplacesTheTarget) {
    write(u"from", "one");
    write(u"to", "two");
    // The target already exists, the case in which a plain rename on Windows fails.
    ASSERT_TRUE(platform::renameReplacing(at(u"from"), at(u"to")));
    EXPECT_EQ(read(u"to"), "one");
    EXPECT_FALSE(fs::exists(path(u"from")));
    // The source went with the first rename, so this one must fail as not found and leave the
    // target's content alone.
    const auto missing = platform::renameReplacing(at(u"from"), at(u"to"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(platform::isNotFound(missing.error()));
    EXPECT_EQ(read(u"to"), "one");
}

TEST_F(WindowsPlatform, ListingGivesKindsAndSizesBeyondFourGiB) {
    // 4294967306, ten bytes past 4 GiB. With the mark the file is 4294967310 bytes long, which a
    // size cut to 32 bits would show as 14, and an offset cut the same way would read at byte 10.
    constexpr std::uint64_t kMarkAt = (std::uint64_t{1} << 32) + 10;
    fs::create_directory(path(u"sub"));
    write(u"small", "abc");
    {
        // Past the end of an empty file: the file system keeps it sparse.
        std::ofstream big(path(u"big"), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kMarkAt));
        big << "mark";
    }
    auto listing = platform::listDirectory(at(u""));
    ASSERT_TRUE(listing);
    // Keyed by name because the order of a listing is not fixed.
    std::map<std::u16string, platform::DirEntry> byName;
    for (const auto& entry : listing.value()) byName[entry.name] = entry;
    // This has to stop the test on a wrong count: operator[] below would quietly add a default
    // entry for an absent name.
    ASSERT_EQ(byName.size(), 5u);  // ".", "..", sub, small, big
    for (const auto* name : {u".", u"..", u"sub"}) {
        EXPECT_EQ(byName[name].kind, platform::EntryKind::Directory);
        // A listing leaves the identity unknown even for directories; identifyDirectory is the
        // call that supplies it.
        EXPECT_FALSE(byName[name].identity.known);
    }
    EXPECT_EQ(byName[u"small"].kind, platform::EntryKind::File);
    EXPECT_EQ(byName[u"small"].size, 3u);
    EXPECT_EQ(byName[u"big"].size, kMarkAt + 4);

    auto file = platform::openForRead(at(u"big"));
    ASSERT_TRUE(file);
    EXPECT_EQ(platform::regularFileSize(file.value()).value(), kMarkAt + 4);
    std::string buffer(8, '\0');
    // Eight bytes are asked for where four remain, so the read succeeds with a short count and
    // only that part of the buffer is compared.
    auto got = platform::readAt(file.value(), kMarkAt, std::as_writable_bytes(std::span(buffer)));
    ASSERT_TRUE(got);
    EXPECT_EQ(buffer.substr(0, got.value()), "mark");
    // Reading exactly at the end is a success of 0 bytes, not an error.
    EXPECT_EQ(platform::readAt(file.value(), kMarkAt + 4, std::as_writable_bytes(std::span(buffer)))
                  .value(),
              0u);
    EXPECT_TRUE(platform::closeFile(file.value()));
}

TEST_F(WindowsPlatform, WhatCannotBeListedCountsAsNotFound) {
    // The packer's walk takes both as "nothing to pack".
    write(u"file", "x");
    // A regular file exists and still counts as not found here, since it is no directory to list.
    for (const auto* name : {u"missing", u"file"}) {
        const auto listing = platform::listDirectory(at(name));
        ASSERT_FALSE(listing);
        EXPECT_TRUE(platform::isNotFound(listing.error())) << platform::describe(listing.error());
    }
    EXPECT_TRUE(platform::isNotFound(platform::identifyDirectory(at(u"missing")).error()));
}

TEST_F(WindowsPlatform, ADirectoryIsKnownByItsVolumeAndFileIndex) {
    // One directory by two paths is one identity; another directory, another.
    ASSERT_TRUE(platform::createDirectory(at(u"d")));
    const auto identity = platform::identifyDirectory(at(u""));
    ASSERT_TRUE(identity);
    // Checked before the comparison, so that equality is judged on an identity that was really
    // obtained.
    EXPECT_TRUE(identity.value().known);
    EXPECT_EQ(platform::identifyDirectory(at(u"d\\..")).value(), identity.value());
    const auto other = platform::identifyDirectory(at(u"d"));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other.value().known);
    EXPECT_NE(other.value(), identity.value());
}

TEST_F(WindowsPlatform, CreateDirectorySaysWhatWasThere) {
    using platform::DirectoryCreated;
    EXPECT_EQ(platform::createDirectory(at(u"d")).value(), DirectoryCreated::Created);
    EXPECT_EQ(platform::createDirectory(at(u"d")).value(), DirectoryCreated::AlreadyExisted);
    write(u"f", "");
    // AlreadyExisted does not promise a directory: a file of that name gives the same answer, and
    // a caller notices only when it creates something beneath it.
    EXPECT_EQ(platform::createDirectory(at(u"f")).value(), DirectoryCreated::AlreadyExisted);
    // Only the last component is created, so a missing parent is an error and callers must go from
    // the top down.
    const auto orphan = platform::createDirectory(at(u"none/d"));
    ASSERT_FALSE(orphan);
    EXPECT_TRUE(platform::isNotFound(orphan.error()));
}

TEST_F(WindowsPlatform, NamesWindowsWouldChangeOrRefuseAreNotCreated) {
    // A stream of another file, dropped trailing dots and spaces, wildcard
    // characters and a device: none may take an entry's data.
    for (const auto* name : {u"a:b", u"x.", u"y ", u"d./f", u"q?", u"s*", u"l<g", u"nul"}) {
        EXPECT_FALSE(platform::createForWrite(at(name))) << platform::displayText(name);
        EXPECT_FALSE(platform::createNew(at(name))) << platform::displayText(name);
        EXPECT_FALSE(platform::createDirectory(at(name))) << platform::displayText(name);
    }
    // Refusal must also leave nothing behind. Windows would otherwise turn a:b into a file a with
    // a stream b, and x. into a file x.
    EXPECT_TRUE(names().empty());
    // Dots elsewhere are ordinary.
    for (const auto* name : {u".hidden", u"a.b", u"..x"}) {
        auto file = platform::createForWrite(at(name));
        ASSERT_TRUE(file) << platform::displayText(name);
        EXPECT_TRUE(platform::closeFile(file.value()));
    }
    // A component that is just "." passes, although it ends in a dot.
    EXPECT_EQ(platform::createDirectory(at(u"./sub")).value(), platform::DirectoryCreated::Created);
    // The three files and sub.
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(WindowsPlatform, PathsLongerThanMaxPath) {
    // Windows holds plain paths to 260 units; longer ones go to the calls in
    // their "\\?\" form. (Wine has no such limit, but takes only a right
    // long form.)
    std::u16string directory = at(u"long");
    ASSERT_TRUE(platform::createDirectory(directory));
    // Each round adds 61 units, a backslash and 60 letters, and creates one level, as
    // createDirectory makes no parents. From a start of 50 units, six rounds reach 416. Every
    // single component stays well under the 255 units a name may have.
    for (char16_t letter = u'a'; directory.size() < 400; ++letter) {
        directory += u"\\" + std::u16string(60, letter);
        ASSERT_TRUE(platform::createDirectory(directory)) << directory.size();
    }
    const std::u16string name = directory + u"\\file";
    auto created = platform::createForWrite(name);
    ASSERT_TRUE(created);
    const std::string bytes = "deep";
    EXPECT_TRUE(platform::writeAll(created.value(), std::as_bytes(std::span(bytes))));
    EXPECT_TRUE(platform::closeFile(created.value()));

    auto listing = platform::listDirectory(directory);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing.value().size(), 3u);  // ".", ".." and the file
    auto opened = platform::openForRead(name);
    ASSERT_TRUE(opened);
    EXPECT_EQ(platform::regularFileSize(opened.value()).value(), bytes.size());
    EXPECT_TRUE(platform::closeFile(opened.value()));
    // Source and target are both over the limit, so each needs the long form.
    EXPECT_TRUE(platform::renameReplacing(name, directory + u"\\moved"));
    EXPECT_TRUE(platform::removeFile(directory + u"\\moved"));
}

TEST(WindowsErrors, BothKindsOfCodeAreDescribed) {
    using platform::SysError;
    // ERROR_FILE_NOT_FOUND and errno ENOENT share the number 2.
    const std::string win32 = platform::describe(SysError{2});
    // The flag marks a number as an errno value of the C runtime; without it the number is a
    // Windows error code.
    const std::string crt = platform::describe(SysError{platform::kCrtErrorFlag | 2});
    EXPECT_EQ(crt, std::strerror(2));
    EXPECT_NE(win32, crt);
    EXPECT_TRUE(platform::isNotFound(SysError{2}));
    EXPECT_TRUE(platform::isNotFound(SysError{platform::kCrtErrorFlag | 2}));
    // Errno 13 is a refused permission: the flag alone must not make an error count as not found.
    EXPECT_FALSE(platform::isNotFound(SysError{platform::kCrtErrorFlag | 13}));
    for (const std::string& text : {win32, platform::describe(SysError{5})}) {
        // An assertion rather than an expectation, because back() on an empty string is undefined.
        ASSERT_FALSE(text.empty());
        // It goes inside a message line.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        // Windows ends its own messages with a full stop and a line break, so describe has to cut
        // both.
        EXPECT_NE(text.back(), '.') << text;
    }
    // A code the system has no text for still gives a usable message with its number in decimal.
    EXPECT_EQ(platform::describe(SysError{0x1FFFFFFF}), "system error 536870911");
}

}  // namespace
