/*
 * Classification tries a table of binary signatures in order, and only when none fits checks
 * whether the bytes read as text, whose kind then follows from how it opens. Each kind carries a
 * list of extensions, and the same lists, with a separate one for text files, judge whether a file
 * name suits its data. No state is kept between calls: the results point into constant tables
 * here, so a caller frees nothing and may hold them for the whole run. The helpers take the head
 * as it comes, however short, and each length check has to stand before the bytes it covers are
 * read.
 */
#include "content/content_type.h"

#include <algorithm>
#include <array>
#include <string>

namespace content {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Compares as unsigned bytes, since a plain char may be signed and "\x89" would then differ from
// 0x89. A head too short for the magic at that place is no match, which lets callers test without
// checking the length first.
bool startsWith(Bytes head, std::string_view magic, std::size_t at = 0) {
    if (head.size() < at + magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Reads four bytes without a bounds check, so callers test the size first. The bytes 28 00 00 00
// give 40. Each byte is widened before its shift, as a high byte of 0x80 or more would otherwise
// reach the sign bit of an int.
std::uint32_t little32(Bytes head, std::size_t at) {
    return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8 |
           std::uint32_t(head[at + 2]) << 16 | std::uint32_t(head[at + 3]) << 24;
}

// Signatures of two bytes or less say little alone: each such check looks
// at a field further on as well.
bool isBmp(Bytes head) {
    // The header's own length lies at offset 14 and takes four bytes, hence at least 18. A text
    // that happens to begin with "BM" fails on that field.
    if (!startsWith(head, "BM") || head.size() < 18) return false;
    const std::uint32_t header = little32(head, 14);
    // The lengths of the header variants in use; another value means that this is not a bitmap.
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}

// A frame header has no magic, only eleven set bits, so the values its fields reserve are ruled
// out too. FF FB 90 passes: 0xFB has its top three bits set, its layer bits give 0x02 and its
// version bits 0x18, and 0x90 holds neither a bit rate of 0xF0 nor a sample rate of 0x0C.
bool isMp3Frame(Bytes head) {
    if (head.size() < 3 || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) return false;
    const bool layerKnown = (head[1] & 0x06) != 0;
    const bool versionKnown = (head[1] & 0x18) != 0x08;
    const bool rateKnown = (head[2] & 0xF0) != 0xF0 && (head[2] & 0x0C) != 0x0C;
    return layerKnown && versionKnown && rateKnown;
}

// A font's table directory: a version tag, then a plausible table count.
bool isFontTables(Bytes head, std::string_view tag) {
    if (!startsWith(head, tag) || head.size() < 6) return false;
    // The count is big-endian: 00 12 gives 18 tables. The limit also keeps out plain text that
    // begins with "true": a line feed after it alone makes the count at least 0x0A00, or 2560.
    const unsigned tables = unsigned(head[4]) << 8 | head[5];
    return tables >= 1 && tables <= 64;
}

// The field at 0x3C holds the offset of the newer header, which can't begin inside the 64 bytes of
// the old one. The size test comes before little32 because that reads bytes 60 to 63. Offsets of
// 64 KiB and more are taken for chance data.
bool isPortableExecutable(Bytes head) {
    return startsWith(head, "MZ") && head.size() >= 64 && little32(head, 0x3C) >= 64 &&
           little32(head, 0x3C) < 0x10000;
}

bool isIcon(Bytes head) {
    // The length is given because the literal begins with a zero byte: without it the view would
    // be empty and match anything. Four such common bytes prove little, so the image count after
    // them must not be zero.
    if (!startsWith(head, std::string_view("\x00\x00\x01\x00", 4)) || head.size() < 6) return false;
    return head[4] != 0 || head[5] != 0;
}

// The form name follows the four bytes of "RIFF" and four of length, which are not checked. WebP,
// WAV and AVI differ only in this name.
bool isRiff(Bytes head, std::string_view form) {
    return startsWith(head, "RIFF") && startsWith(head, form, 8);
}

// A ContentType holds only a span over such an array, so the arrays must outlive it, as constants
// at namespace scope do. N has to equal the number of names: a larger one would leave empty
// strings at the end of the list.
template <std::size_t N>
using Names = std::array<std::string_view, N>;

constexpr Names<1> kPng{"png"};
constexpr Names<3> kJpeg{"jpg", "jpeg", "jpe"};
constexpr Names<1> kGif{"gif"};
constexpr Names<2> kBmp{"bmp", "dib"};
constexpr Names<1> kWebp{"webp"};
constexpr Names<1> kDds{"dds"};
constexpr Names<1> kKtx{"ktx"};
constexpr Names<1> kKtx2{"ktx2"};
constexpr Names<2> kTiff{"tif", "tiff"};
constexpr Names<1> kPsd{"psd"};
constexpr Names<2> kIcon{"ico", "cur"};
// One container for several codecs: the signature tells only the container, so all of these names
// agree with it.
constexpr Names<5> kOgg{"ogg", "oga", "ogv", "opus", "spx"};
constexpr Names<1> kWav{"wav"};
constexpr Names<1> kAvi{"avi"};
constexpr Names<1> kFlac{"flac"};
constexpr Names<1> kMp3{"mp3"};
constexpr Names<2> kMidi{"mid", "midi"};
constexpr Names<1> kWavPack{"wv"};
constexpr Names<1> kXm{"xm"};
constexpr Names<1> kIt{"it"};
constexpr Names<2> kTtf{"ttf", "ttc"};
constexpr Names<1> kOtf{"otf"};
constexpr Names<1> kWoff{"woff"};
constexpr Names<1> kWoff2{"woff2"};
// Packages of other names that are ZIP files inside carry the same signature and must not count as
// contradicted.
constexpr Names<5> kZip{"zip", "pk3", "pk4", "jar", "apk"};
constexpr Names<2> kGzip{"gz", "tgz"};
constexpr Names<1> kBzip2{"bz2"};
constexpr Names<1> kXz{"xz"};
constexpr Names<1> kZstd{"zst"};
constexpr Names<1> k7z{"7z"};
constexpr Names<1> kPdf{"pdf"};
constexpr Names<3> kSqlite{"sqlite", "sqlite3", "db"};
// "lua" is among the text extensions as well, so a script and its compiled form may both go by it.
constexpr Names<2> kLuaBytecode{"luac", "lua"};
constexpr Names<2> kGlb{"glb", "vrm"};
constexpr Names<1> kB3d{"b3d"};
constexpr Names<1> kMts{"mts"};
constexpr Names<2> kPe{"exe", "dll"};
constexpr Names<1> kElf{"so"};
constexpr Names<1> kTga{"tga"};
constexpr Names<1> kPcx{"pcx"};

// The test gets a head of at most kSignatureBytes bytes, perhaps fewer than it wants, and must
// check the length itself. classify hands out the address of type, so entries have to stay in
// static storage.
struct Signature {
    ContentType type;
    bool (*matches)(Bytes head);
};

// The length comes from sizeof, so zero bytes within the literal count and only the terminator is
// dropped: "OggS\0" compares five bytes. The argument must be a literal, as a pointer would give
// its own size. It is a macro because a lambda that captures the text could not become a plain
// function pointer.
#define VRK_MAGIC(text) [](Bytes head) { return startsWith(head, std::string_view(text, sizeof(text) - 1)); }

// Binary kinds, the more specific first. Kinds without a signature (TGA, PCX)
// are known only by their extensions, so that other data does not take them.
const Signature kSignatures[] = {
    {{"png", Family::Binary, kPng}, VRK_MAGIC("\x89PNG\r\n\x1a\n")},
    {{"jpeg", Family::Binary, kJpeg}, VRK_MAGIC("\xFF\xD8\xFF")},
    {{"gif", Family::Binary, kGif}, [](Bytes h) { return startsWith(h, "GIF87a") || startsWith(h, "GIF89a"); }},
    {{"bmp", Family::Binary, kBmp}, isBmp},
    {{"webp", Family::Binary, kWebp}, [](Bytes h) { return isRiff(h, "WEBP"); }},
    {{"dds", Family::Binary, kDds}, [](Bytes h) { return startsWith(h, "DDS ") && h.size() >= 8 && little32(h, 4) == 124; }},
    {{"ktx", Family::Binary, kKtx}, VRK_MAGIC("\xABKTX 11\xBB\r\n\x1a\n")},
    {{"ktx2", Family::Binary, kKtx2}, VRK_MAGIC("\xABKTX 20\xBB\r\n\x1a\n")},
    {{"tiff", Family::Binary, kTiff}, [](Bytes h) { return startsWith(h, std::string_view("II*\0", 4)) || startsWith(h, std::string_view("MM\0*", 4)); }},
    {{"psd", Family::Binary, kPsd}, VRK_MAGIC("8BPS")},
    {{"ico", Family::Binary, kIcon}, isIcon},
    {{"ogg", Family::Binary, kOgg}, VRK_MAGIC("OggS\0")},
    {{"wav", Family::Binary, kWav}, [](Bytes h) { return isRiff(h, "WAVE"); }},
    {{"avi", Family::Binary, kAvi}, [](Bytes h) { return isRiff(h, "AVI "); }},
    {{"flac", Family::Binary, kFlac}, VRK_MAGIC("fLaC")},
    {{"mp3", Family::Binary, kMp3}, [](Bytes h) { return (startsWith(h, "ID3") && h.size() > 4 && h[3] >= 2 && h[3] <= 4) || isMp3Frame(h); }},
    {{"midi", Family::Binary, kMidi}, VRK_MAGIC("MThd\0\0\0\x06")},
    {{"wavpack", Family::Binary, kWavPack}, VRK_MAGIC("wvpk")},
    {{"xm", Family::Binary, kXm}, VRK_MAGIC("Extended Module: ")},
    {{"it", Family::Binary, kIt}, VRK_MAGIC("IMPM")},
    {{"ttf", Family::Binary, kTtf}, [](Bytes h) { return isFontTables(h, std::string_view("\x00\x01\x00\x00", 4)) || isFontTables(h, "true") || startsWith(h, std::string_view("ttcf\0", 5)); }},
    {{"otf", Family::Binary, kOtf}, [](Bytes h) { return isFontTables(h, "OTTO"); }},
    {{"woff", Family::Binary, kWoff}, VRK_MAGIC("wOFF")},
    {{"woff2", Family::Binary, kWoff2}, VRK_MAGIC("wOF2")},
    {{"zip", Family::Binary, kZip}, [](Bytes h) { return startsWith(h, "PK\x03\x04") || startsWith(h, "PK\x05\x06"); }},
    {{"gzip", Family::Binary, kGzip}, VRK_MAGIC("\x1F\x8B\x08")},
    {{"bzip2", Family::Binary, kBzip2}, [](Bytes h) { return startsWith(h, "BZh") && h.size() > 3 && h[3] >= '1' && h[3] <= '9'; }},
    {{"xz", Family::Binary, kXz}, VRK_MAGIC("\xFD" "7zXZ")},
    {{"zstd", Family::Binary, kZstd}, VRK_MAGIC("\x28\xB5\x2F\xFD")},
    {{"7z", Family::Binary, k7z}, VRK_MAGIC("7z\xBC\xAF\x27\x1C")},
    {{"pdf", Family::Binary, kPdf}, VRK_MAGIC("%PDF-")},
    {{"sqlite", Family::Binary, kSqlite}, VRK_MAGIC("SQLite format 3")},
    {{"luac", Family::Binary, kLuaBytecode}, VRK_MAGIC("\x1BLua")},
    {{"glb", Family::Binary, kGlb}, [](Bytes h) { return startsWith(h, "glTF") && h.size() >= 8 && little32(h, 4) == 2; }},
    {{"b3d", Family::Binary, kB3d}, VRK_MAGIC("BB3D")},
    {{"mts", Family::Binary, kMts}, VRK_MAGIC("MTSM")},
    {{"pe", Family::Binary, kPe}, isPortableExecutable},
    {{"elf", Family::Binary, kElf}, VRK_MAGIC("\x7F" "ELF")},
};

#undef VRK_MAGIC

// classify never returns these; they only make knownAsBinary recognise the extensions. PNG data
// named "a.tga" are thus a contradiction.
const ContentType kSignatureless[] = {
    {"tga", Family::Binary, kTga},
    {"pcx", Family::Binary, kPcx},
};

// Text kinds: the extension proposed first comes from what the text looks
// like; any text extension fits any text.
constexpr Names<1> kJsonNames{"json"};
constexpr Names<1> kXmlNames{"xml"};
constexpr Names<1> kSvgNames{"svg"};
constexpr Names<2> kHtmlNames{"html", "htm"};
constexpr Names<1> kTextNames{"txt"};

// extensionFit does not consult the lists of these text kinds: JSON data named "a.xml" still
// agree, since any text extension does.
const ContentType kJson{"json", Family::Text, kJsonNames};
const ContentType kXml{"xml", Family::Text, kXmlNames};
const ContentType kSvg{"svg", Family::Text, kSvgNames};
const ContentType kHtml{"html", Family::Text, kHtmlNames};
const ContentType kText{"text", Family::Text, kTextNames};
const ContentType kEmpty{"empty", Family::Empty, {}};

// Extensions of text files as games and their tools write them.
constexpr std::string_view kTextExtensions[] = {
    "txt",  "text", "json", "xml",  "svg",  "html", "htm",     "css",    "js",     "lua",
    "py",   "sh",   "bat",  "cmd",  "ini",  "cfg",  "conf",    "config", "toml",   "yaml",
    "yml",  "csv",  "tsv",  "md",   "rst",  "log",  "po",      "pot",    "tr",     "lang",
    "glsl", "vert", "frag", "geom", "comp", "hlsl", "fx",      "shader", "vsh",    "fsh",
    "obj",  "mtl",  "x",    "rules","ruleset", "spec", "tilespec", "serv", "nut",
    "tmx",  "tsx",  "atlas","fnt",  "properties", "gd", "tscn", "tres",  "cs",    "c",
    "h",    "cpp",  "hpp",  "java", "rb",   "pl",   "tcl",     "scm",    "lisp",  "ui",
    "desktop", "plist", "sql", "mk", "cmake", "rc", "def", "vdf", "qc",
};

// The match is exact, so the extension must come in lower case and without its dot.
bool isTextExtension(std::string_view extension) {
    return std::find(std::begin(kTextExtensions), std::end(kTextExtensions), extension) !=
           std::end(kTextExtensions);
}

// The length of the UTF-8 sequence led by byte, 0 when it cannot lead one.
std::size_t sequenceLength(std::uint8_t byte) {
    if (byte < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin an overlong form
    // of ASCII.
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    // 0xF4 leads the last code points, up to U+10FFFF; a higher byte would go beyond Unicode.
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// Printable UTF-8 with the usual white space; a sequence cut off at the end
// of a head shorter than the file still counts.
bool looksLikeText(Bytes head, bool wholeFile) {
    std::size_t i = 0;
    while (i < head.size()) {
        const std::uint8_t byte = head[i];
        if (byte < 0x80) {
            const bool space = byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
            // A zero byte or another control character is the usual mark of binary data, so a
            // single one settles it.
            if ((byte < 0x20 && !space) || byte == 0x7F) return false;
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(byte);
        if (length == 0) return false;
        for (std::size_t k = 1; k < length; ++k) {
            // With a head of 512 bytes and a three-byte sequence led at 511, the next byte is out
            // of reach: the text is accepted if the file goes on, and refused if it ends there.
            if (i + k >= head.size()) return !wholeFile;
            if ((head[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Expects a head that looksLikeText has accepted. The byte-order mark and leading white space are
// skipped, so that an indented document is still told by its first character.
const ContentType& textKind(Bytes head) {
    std::size_t i = 0;
    if (startsWith(head, "\xEF\xBB\xBF")) i = 3;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    // i is at most the head's size, so this is valid even for text that is all white space; the
    // rest is then empty, fits no test below and gives plain text.
    const Bytes rest = head.subspan(i);
    if (startsWith(rest, "{") || startsWith(rest, "[")) return kJson;
    // The tests that begin with "<" go from specific to general; the bare "<" further down would
    // take SVG and HTML if it came first.
    if (startsWith(rest, "<svg")) return kSvg;
    if (startsWith(rest, "<!DOCTYPE html") || startsWith(rest, "<!doctype html") ||
        startsWith(rest, "<html"))
        return kHtml;
    if (startsWith(rest, "<?xml")) {
        // An SVG file often opens with an XML declaration, so its root element is searched for in
        // what remains of the head; one that begins beyond the head leaves the file as XML.
        const std::string text(rest.begin(), rest.end());
        return text.find("<svg") != std::string::npos ? kSvg : kXml;
    }
    if (startsWith(rest, "<")) return kXml;
    return kText;
}

// Changes only A to Z whatever the locale, so the bytes of UTF-8 names pass through as they are.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool listed(const ContentType& type, std::string_view extension) {
    return std::find(type.extensions.begin(), type.extensions.end(), extension) !=
           type.extensions.end();
}

// Covers both binary tables. A text extension may be known here too, as "lua" is, so callers give
// the kind at hand precedence.
bool knownAsBinary(std::string_view extension) {
    for (const Signature& signature : kSignatures)
        if (listed(signature.type, extension)) return true;
    for (const ContentType& type : kSignatureless)
        if (listed(type, extension)) return true;
    return false;
}

}  // namespace

const ContentType* classify(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (size == 0) return &kEmpty;
    // Cut only when longer, since first() needs that many bytes to be there.
    if (head.size() > kSignatureBytes) head = head.first(kSignatureBytes);
    // The first match wins, so the order of the table decides between kinds that could both fit.
    for (const Signature& signature : kSignatures)
        if (signature.matches(head)) return &signature.type;
    if (startsWith(head, "\xFF\xFE") || startsWith(head, "\xFE\xFF")) return &kText;
    // After the cut, a head as long as size is the whole file, and a sequence broken off at its
    // end is then an error. A head without bytes for a file that has some would pass as text,
    // hence the test for empty.
    if (!head.empty() && looksLikeText(head, head.size() >= size)) return &textKind(head);
    return nullptr;
}

std::string_view typeName(const ContentType* type) { return type ? type->name : "data"; }

ExtensionFit extensionFit(const ContentType* type, std::string_view fileName) {
    // Expects a bare file name. ".png" has the extension "png", while "name." has none and is
    // neutral.
    const std::size_t dot = fileName.rfind('.');
    if (!type || type->family == Family::Empty || dot == std::string_view::npos ||
        dot + 1 == fileName.size())
        return ExtensionFit::Neutral;
    const std::string extension = lowerAscii(fileName.substr(dot + 1));
    if (type->family == Family::Text) {
        // Asked before knownAsBinary, so that text named "a.lua" agrees although the extension
        // also stands for bytecode.
        if (isTextExtension(extension)) return ExtensionFit::Agrees;
        return knownAsBinary(extension) ? ExtensionFit::Contradicts : ExtensionFit::Neutral;
    }
    if (listed(*type, extension)) return ExtensionFit::Agrees;
    // PNG data named "a.jpg" or "a.txt" are contradicted, while "a.dat" is in no table and says
    // nothing either way.
    return knownAsBinary(extension) || isTextExtension(extension) ? ExtensionFit::Contradicts
                                                                  : ExtensionFit::Neutral;
}

}  // namespace content
