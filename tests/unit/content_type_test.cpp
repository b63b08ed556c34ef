/*
 * Checks the type given to a file from its first bytes, and whether that type suits the extension
 * of a name. Most samples go through typeOf(), which presents them as complete files; the cut-off
 * test calls classify() itself, because there the head and the size of the whole file must differ.
 * The extension test classifies four samples once and sets the resulting types against many names.
 */
#include "content/content_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using content::ExtensionFit;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string_view typeOf(std::string_view data) {
    const std::vector<std::uint8_t> bytes = bytesOf(data);
    // The second argument is the size of the whole file. Passing the sample's own size says that
    // nothing follows it.
    return content::typeName(content::classify(bytes, bytes.size()));
}

// Each row: the first bytes of a file and the type they give. Signatures of
// two bytes or less must not take text that merely starts the same way.
TEST(ContentType, SignaturesAndText) {
    struct Case {
        // A std::string, so that a sample can hold NUL bytes. Those need the constructor with a
        // length: without one, a literal ends at its first NUL, as the GIF row does after 7 bytes,
        // which is still enough for its type.
        std::string data;
        std::string_view type;
    };
    // 26 bytes in all: "BM", 12 zeros, then 0x28 and three zeros at offset 14, and 8 more zeros.
    // The two letters alone don't make a bmp, as the "BMW" row shows.
    const std::string bmpHeader =
        std::string("BM") + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string(8, '\0');
    // Many signatures are paired with text that begins alike, such as "OggS" with "OggSpecs" and
    // "ID3" with "ID3 tags"; loosening a signature breaks the second of the pair. Among the last
    // rows, one NUL after 15 letters is enough for data, and so is 0xC3 followed by "(", which
    // can't continue a UTF-8 sequence.
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "png"},
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "jpeg"},
        {"GIF89a\x01\x00", "gif"},
        {bmpHeader, "bmp"},
        {"BMW is a car\n", "text"},
        {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "wav"},
        {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "webp"},
        {std::string("OggS\0\x02", 6), "ogg"},
        {"OggSpecs are fine\n", "text"},
        {std::string("DDS \x7C\0\0\0", 8), "dds"},
        {"DDS is a name\n", "text"},
        {std::string("MThd\0\0\0\x06\0\x01", 10), "midi"},
        {std::string("\0\x01\0\0\0\x0C\0\x80", 8), "ttf"},
        {"true\n", "text"},
        {std::string("PK\x03\x04\x14\0", 6), "zip"},
        {std::string("\x1F\x8B\x08\0", 4), "gzip"},
        {std::string("\x1BLuaS\0", 6), "luac"},
        {"ID3 tags\n", "text"},
        {std::string("ID3\x03\0\0\0\0", 8), "mp3"},
        {std::string("\xFF\xFB\x90\x64", 4), "mp3"},
        {"{\"id\": \"rusty_sword\"}\n", "json"},
        {"  [1, 2]", "json"},
        {"<?xml version=\"1.0\"?>\n<svg width=\"1\"/>", "svg"},
        {"<?xml version=\"1.0\"?>\n<unit/>", "xml"},
        {"-- a script\nprint('caf\xC3\xA9')\n", "text"},
        {"MZ is text too\n", "text"},
        {std::string("text then a NUL\0", 16), "data"},
        {"\xC3\x28 is not UTF-8", "data"},
        {std::string("\x01\x02\x03\x04", 4), "data"},
        {"", "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(typeOf(c.data), c.type) << c.data;
}

// Only the head of a longer file is seen: a UTF-8 sequence cut off at its
// end is still text, while the same cut at the end of the whole file is not.
TEST(ContentType, TextCutOffAtTheHead) {
    // One byte short of the head, so the two bytes of the next character fall on either side of
    // its end: 0xC3 is the head's last byte and 0xA9 is the first one not seen.
    std::string text(content::kSignatureBytes - 1, 'a');
    text += "\xC3\xA9";
    const std::vector<std::uint8_t> bytes = bytesOf(text);
    const auto head = std::span(bytes).first(content::kSignatureBytes);
    EXPECT_EQ(content::typeName(content::classify(head, bytes.size())), "text");
    // The same bytes, now said to be the whole file: nothing can complete the 0xC3, so they are
    // not valid UTF-8.
    EXPECT_EQ(content::typeName(content::classify(head, head.size())), "data");
}

// Text fits every text extension, data its own, neither the other's; an
// extension the table does not know, unknown data and no extension are
// neutral.
TEST(ContentType, ExtensionFit) {
    // The bare signature is enough here, as only the type matters and no image is decoded.
    const auto png = bytesOf(std::string("\x89PNG\r\n\x1a\n", 8));
    const auto json = bytesOf("{\"a\": 1}");
    const auto luac = bytesOf(std::string("\x1BLuaS\0", 6));
    const auto unknown = bytesOf(std::string("\x01\x02", 2));
    const content::ContentType* pngType = content::classify(png, png.size());
    const content::ContentType* jsonType = content::classify(json, json.size());
    const content::ContentType* luacType = content::classify(luac, luac.size());
    const content::ContentType* unknownType = content::classify(unknown, unknown.size());
    struct Case {
        const content::ContentType* type;
        std::string_view name;
        ExtensionFit fit;
    };
    // "grass.dat" and "sword.bin" have extensions the table doesn't know, and "grass." has an
    // empty one: all neutral. "grass.tga" contradicts, so that extension is known. ".lua" agrees
    // with both json, as text, and luac, while ".txt" takes only the first of these. The
    // upper-case row holds the comparison to ignoring case.
    const Case cases[] = {
        {pngType, "grass.png", ExtensionFit::Agrees},
        {pngType, "GRASS.PNG", ExtensionFit::Agrees},
        {pngType, "Water1_961_01.ogg", ExtensionFit::Contradicts},
        {pngType, "default.rules", ExtensionFit::Contradicts},
        {pngType, "water.frag", ExtensionFit::Contradicts},
        {pngType, "grass.tga", ExtensionFit::Contradicts},
        {pngType, "grass.dat", ExtensionFit::Neutral},
        {pngType, "grass", ExtensionFit::Neutral},
        {pngType, "grass.", ExtensionFit::Neutral},
        {jsonType, "sword.json", ExtensionFit::Agrees},
        {jsonType, "sword.txt", ExtensionFit::Agrees},
        {jsonType, "sword.lua", ExtensionFit::Agrees},
        {jsonType, "sword.png", ExtensionFit::Contradicts},
        {jsonType, "sword.bin", ExtensionFit::Neutral},
        {luacType, "init.lua", ExtensionFit::Agrees},
        {luacType, "init.txt", ExtensionFit::Contradicts},
        {unknownType, "anything.png", ExtensionFit::Neutral},
        {content::classify({}, 0), "empty.png", ExtensionFit::Neutral},
    };
    // The type and name are printed on failure because the rows carry no description of their own.
    for (const Case& c : cases)
        EXPECT_EQ(content::extensionFit(c.type, c.name), c.fit)
            << content::typeName(c.type) << " " << c.name;
}

}  // namespace
