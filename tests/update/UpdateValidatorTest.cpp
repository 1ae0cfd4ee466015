// The pure parts of the updater: versions, URLs, checksums, the manifest, the signature
// file and where an installation lives.

#include "update/UpdateValidator.h"

#include "update/AppMetadata.h"
#include "update/ArchiveLimits.h"
#include "update/Base64.h"
#include "update/InstallLocation.h"
#include "update/Manifest.h"
#include "update/TreeSignature.h"
#include "update/UpdateOptions.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace qz::update {
namespace {

// One leading v and surrounding blanks are dropped, and the text is cut at the first hyphen, so
// "1.2-3.4" gives 1, 2, 0. Empty parts are skipped ("1..3" is 1, 3, 0), while a part that is no
// number, or overflows, counts as 0 and keeps its place ("1.x.5" is 1, 0, 5). Parts after the
// third are ignored.
TEST(UpdateValidator, ParsesVersionTriples) {
    struct Case {
        const char* text;
        VersionTriple expected;
    };
    const Case cases[] = {
        {"1.2.3", {1, 2, 3}},    {"v1.10-beta", {1, 10, 0}},
        {"2", {2, 0, 0}},        {"1..3", {1, 3, 0}},
        {"  V3.1\n", {3, 1, 0}}, {"1.x.5", {1, 0, 5}},
        {"1.2.3.4", {1, 2, 3}},  {"", {0, 0, 0}},
        {"1.2-3.4", {1, 2, 0}},  {"99999999999999999999.1", {0, 1, 0}},
        {"vv1", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseVersionTriple(c.text), c.expected) << c.text;
    }
}

// Parts compare as numbers, so 1.10 is above 1.9 although it sorts lower as text. The suffix plays
// no part: 1.2.0-rc1 and 1.2.0 are the same triple, and an equal version is not newer.
TEST(UpdateValidator, ComparesVersions) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.3.0", "1.2.9", true}, {"1.2.0", "1.2.0", false}, {"1.2.0", "1.3.0", false},
        {"v2", "1.99.99", true},  {"1.10", "1.9", true},     {"1.2.0-rc1", "1.2.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNewerVersion(c.candidate, c.current), c.newer)
            << c.candidate << " vs " << c.current;
    }
}

TEST(UpdateValidator, AllowsOnlyHttpsOnTheServerHost) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Scheme and host are compared without regard to case, and the port is free. The host must
    // match as a whole, so a name that only begins with it is refused, and so are user info, an
    // empty host and a blank anywhere in the URL.
    const Case cases[] = {
        {"https://updates.example.org/a.zip", true},
        {"HTTPS://Updates.Example.ORG/a.zip?x=1", true},
        {"https://updates.example.org:8443/a.zip", true},
        {"http://updates.example.org/a.zip", false},
        {"https://evil.example.org/a.zip", false},
        {"https://updates.example.org.evil.net/a.zip", false},
        {"https://user@updates.example.org/a.zip", false},
        {"https://user:pw@updates.example.org/a.zip", false},
        {"https:///a.zip", false},
        {"https:updates.example.org/a.zip", false},
        {"https://updates.example.org/a b.zip", false},
        {"", false},
        {"updates.example.org/a.zip", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAllowedUpdateURL(c.url, "updates.example.org"), c.allowed) << c.url;
    }
    // The brackets of an IPv6 address are not part of the host it is compared with.
    EXPECT_TRUE(isAllowedUpdateURL("https://[::1]:9/a.zip", "::1"));
}

TEST(UpdateValidator, ChecksumsAreSixtyFourHexDigits) {
    std::string lower(64, 'a');
    EXPECT_TRUE(isHexSHA256(lower));
    EXPECT_TRUE(isHexSHA256(std::string(64, 'F')));
    // Every hex digit in both cases, 64 characters in all; mixed case is accepted.
    EXPECT_TRUE(isHexSHA256("0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(isHexSHA256(std::string(63, 'a')));
    EXPECT_FALSE(isHexSHA256(std::string(65, 'a')));
    // The length is right here, so only the letter g can be the reason for refusal.
    EXPECT_FALSE(isHexSHA256(std::string(63, 'a') + "g"));
    EXPECT_FALSE(isHexSHA256(""));
}

TEST(Manifest, LinuxKeysComeFirstAndVersionIsTheFallback) {
    // The raw string below is split around this name, because the checksum is found under the
    // archive name for this build.
    auto entry = "\"" + linuxArchiveName() + "\"";
    auto meta = parseManifest(R"({"version": "2.0.0", "linux_version": "1.2.1",
        "mac_version": "9.9.9", "mac_zip": "https://x/m.zip", "mac_dmg": "d",
        "linux_zip": "https://h/l.zip", "release_notes": "notes", "unknown": [1, 2],
        "linux_sha256": {)" + entry +
                              R"(: "ABCDEF", "other.zip": "00"}})");
    ASSERT_TRUE(meta);
    auto offer = offerFor(*meta);
    EXPECT_EQ(offer.version, "1.2.1");
    EXPECT_EQ(offer.url, "https://h/l.zip");
    // The checksum is lower-cased but not measured at this stage: six digits pass through, and
    // isHexSHA256 is what would refuse them.
    EXPECT_EQ(offer.sha256, "abcdef");
    EXPECT_EQ(offer.notes, "notes");

    // A null counts as an absent key, so the generic version steps in. A value of the wrong type
    // rejects the whole manifest instead, as the next test shows.
    auto fallback = parseManifest(R"({"version": "2.0.0", "linux_version": null})");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(offerFor(*fallback).version, "2.0.0");
    EXPECT_EQ(offerFor(*fallback).url, "");
    EXPECT_EQ(offerFor(*fallback).sha256, "");
    // An empty object is a valid manifest whose offer has an empty version, which parses as 0.0.0
    // and so is never newer.
    ASSERT_TRUE(parseManifest("{}"));
    EXPECT_EQ(offerFor(*parseManifest("{}")).version, "");
}

TEST(Manifest, RejectsWhatDoesNotDecode) {
    // One known key of the wrong type is enough to refuse everything, even a mac_ key that the
    // Linux offer does not use. An unknown key may hold anything, as the array in the test above
    // does. Text after the closing brace is refused too.
    const char* bodies[] = {
        "",
        "[]",
        "\"1.2.3\"",
        "{",
        R"({"version": 2})",
        R"({"linux_zip": true})",
        R"({"linux_sha256": "abc"})",
        R"({"linux_sha256": {"a.zip": 1}})",
        R"({"mac_sha256": []})",
        R"({"version": "1"} trailing)",
    };
    for (const char* body : bodies) {
        EXPECT_FALSE(parseManifest(body)) << body;
    }
}

TEST(Base64, RoundTripsAndRejectsNonCanonicalText) {
    // Lengths from 0 to 4 go through each kind of padding. The last string needs its explicit
    // length because it begins with a zero byte.
    for (std::string bytes : {std::string(), std::string("f"), std::string("fo"),
                              std::string("foo"), std::string("\0\xff\x10\x80", 4)}) {
        auto decoded = base64Decode(base64Encode(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, bytes);
    }
    EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
    // Each byte string has exactly one accepted spelling. "Zm9vYh==" differs from the encoding of
    // "foob" only in bits that padding leaves unused: g is 100000 and h is 100001, where the last
    // four bits must be zero.
    for (const char* bad :
         {"Zm9", "Zm9vYg=", "Zm=vYg==", "Zm9vYh==", "Zm9v\nYg==", "====", "Zg=A"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

// Sixty-four bytes is the length of an Ed25519 signature. The parser looks at the length only and
// verifies nothing, so a filler does.
std::string header() {
    return "qz-reraduvu-signature ed25519 " + base64Encode(std::string(64, 'S')) + "\n";
}

// One listing line: 64 lower-case hex digits, two spaces, the path and a line break. All four are
// required, as the rejected cases below show.
std::string line(const std::string& path, char digit = 'a') {
    return std::string(64, digit) + "  " + path + "\n";
}

TEST(SignatureFile, ParsesTheListingItSigns) {
    auto listing =
        line("bin/qz-reraduvu") + line("share/metainfo/forge.qz.reraduvu.metainfo.xml", 'b');
    auto file = parseSignatureFile(header() + listing);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->signature, std::string(64, 'S'));
    // The signed text is kept byte for byte, and formatting the parsed entries must give the same
    // bytes again, or a signature over one would not fit the other.
    EXPECT_EQ(file->listing, listing);
    ASSERT_EQ(file->entries.size(), 2u);
    EXPECT_EQ(file->entries[1].path, "share/metainfo/forge.qz.reraduvu.metainfo.xml");
    EXPECT_EQ(formatSignatureFile(file->signature, formatListing(file->entries)),
              header() + listing);
    EXPECT_TRUE(parseSignatureFile(header())); // an empty tree
    EXPECT_EQ(file->release, SignedRelease{}); // signed before releases named themselves

    // The release lines are part of the signed text.
    const std::string release = "app forge.qz.reraduvu\nversion 1.3.0-rc1\n";
    auto named = parseSignatureFile(header() + release + listing);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->release, (SignedRelease{"forge.qz.reraduvu", "1.3.0-rc1"}));
    // The release lines stay in the signed text but do not turn into entries, so the entries equal
    // those of the file without them.
    EXPECT_EQ(named->listing, release + listing);
    EXPECT_EQ(named->entries, file->entries);
    EXPECT_EQ(formatSignedText(named->release, named->entries), release + listing);
}

TEST(SignatureFile, RejectsAnythingButTheExactFormat) {
    struct Case {
        const char* why;
        std::string text;
    };
    // Paths must rise strictly, which refuses both wrong order and repeats. The release lines are
    // optional, but if present they follow the header as app, then version, each with a value free
    // of blanks. Upper-case hex is refused here although isHexSHA256 accepts it, since the text
    // has to be exact.
    const Case cases[] = {
        {"no header", line("a")},
        {"short signature", "qz-reraduvu-signature ed25519 " + base64Encode("abc") + "\n"},
        {"other algorithm",
         "qz-reraduvu-signature rsa " + base64Encode(std::string(64, 'S')) + "\n"},
        {"unsorted", header() + line("b") + line("a")},
        {"repeated", header() + line("a") + line("a")},
        {"parent folder", header() + line("../a")},
        {"dot", header() + line("./a")},
        {"absolute", header() + line("/etc/passwd")},
        {"empty component", header() + line("a//b")},
        {"trailing slash", header() + line("a/")},
        {"the signature itself", header() + line("SIGNATURE")},
        {"upper-case hex", header() + std::string(64, 'A') + "  a\n"},
        {"one space", header() + std::string(64, 'a') + " a\n"},
        {"no final line break", header() + std::string(64, 'a') + "  a"},
        {"control byte", header() + line("a\tb")},
        {"carriage return", header() + std::string(64, 'a') + "  a\r\n"},
        {"app without version", header() + "app forge.qz.reraduvu\n" + line("a")},
        {"version before app", header() + "version 1.3.0\napp forge.qz.reraduvu\n"},
        {"empty app", header() + "app \nversion 1.3.0\n"},
        {"space in version", header() + "app x\nversion 1.3 .0\n"},
        {"unterminated version", header() + "app x\nversion 1.3.0"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseSignatureFile(c.text)) << c.why;
    }
}

// A zip's central directory and end record, without the entries' data: all the limits read.
struct ZipEntry {
    std::string name;
    // Octal Unix mode: the upper digits give the file type, the lower ones the permissions.
    // 0100644 is a regular file, 040755 a folder, 0120777 a symbolic link and 0020644 a character
    // device.
    std::uint32_t mode = 0100644;
    // The unpacked size the directory declares; no data of that size is ever written.
    std::uint32_t size = 10;
};

std::string zipDirectory(const std::vector<ZipEntry>& entries) {
    // Zip numbers are little-endian, so the lowest byte goes first: 10 in two bytes becomes 0a 00.
    auto le = [](std::string& out, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    std::string directory;
    for (const auto& e : entries) {
        le(directory, 0x02014b50, 4);
        // The fixed part of an entry must come to 46 bytes, as the name follows right after it: 4
        // + 20 + 4 + 2 + 8 + 4 + 4. Changing one width means adjusting another.
        directory += std::string(20, '\0'); // versions, flags, method, time, crc, packed size
        le(directory, e.size, 4);
        le(directory, static_cast<std::uint32_t>(e.name.size()), 2);
        directory += std::string(8, '\0'); // extra, comment, disk, internal attributes
        // Unix modes occupy the upper 16 bits of the external attributes, hence the shift.
        le(directory, e.mode << 16, 4);
        le(directory, 0, 4);
        directory += e.name;
    }
    std::string zip = directory;
    // The end record is 22 bytes long without a comment. It gives the entry count twice, for this
    // disk and in total, then the directory's size and its offset, which is 0 because nothing
    // precedes it.
    le(zip, 0x06054b50, 4);
    le(zip, 0, 4);
    le(zip, static_cast<std::uint32_t>(entries.size()), 2);
    le(zip, static_cast<std::uint32_t>(entries.size()), 2);
    le(zip, static_cast<std::uint32_t>(directory.size()), 4);
    le(zip, 0, 4);
    le(zip, 0, 2);
    return zip;
}

TEST(ArchiveLimits, ZipDirectoryIsCheckedBeforeUnpacking) {
    char pattern[] = "/tmp/qz-archive-limits-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::filesystem::path zip = std::filesystem::path(pattern) / "a.zip";
    // At most 4096 bytes of archive, 100 bytes unpacked and 3 entries.
    const ArchiveLimits limits{4096, 100, 3};
    const std::string tooBig = "Архив обновления больше допустимого.";
    const std::string tooMany = "В архиве обновления слишком много файлов.";
    const std::string bad = "Недопустимый путь в архиве обновления: ";
    struct Case {
        const char* why;
        std::vector<ZipEntry> entries;
        std::string problem;
    };
    // The bound on unpacked size applies to the sum: 60 and 41 fit alone, but together make 101.
    // Four entries of the default 10 bytes stay under that bound, so only their number is refused.
    // An entry without Unix modes passes as an ordinary file.
    const Case cases[] = {
        {"a small tree", {{"qz-reraduvu/", 040755, 0}, {"qz-reraduvu/bin/x", 0100755, 90}}, ""},
        {"no Unix modes", {{"qz-reraduvu/a", 0, 10}}, ""},
        {"unpacked size over the bound",
         {{"qz-reraduvu/a", 0100644, 60}, {"qz-reraduvu/b", 0100644, 41}},
         tooBig},
        {"too many entries", {{"a"}, {"b"}, {"c"}, {"d"}}, tooMany},
        {"a link", {{"qz-reraduvu/l", 0120777, 11}}, bad + "qz-reraduvu/l"},
        {"a device", {{"qz-reraduvu/d", 0020644, 0}}, bad + "qz-reraduvu/d"},
        {"parent folder", {{"qz-reraduvu/../../x"}}, bad + "qz-reraduvu/../../x"},
        {"absolute", {{"/etc/x"}}, bad + "/etc/x"},
        {"backslash", {{"qz-reraduvu\\..\\x"}}, bad + "qz-reraduvu\\..\\x"},
        {"empty part", {{"qz-reraduvu//x"}}, bad + "qz-reraduvu//x"},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the next line reads them.
        std::ofstream(zip, std::ios::binary | std::ios::trunc) << zipDirectory(c.entries);
        EXPECT_EQ(zipDirectoryProblem(zip, limits), c.problem) << c.why;
    }
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << "not a zip";
    EXPECT_EQ(zipDirectoryProblem(zip, limits), "Ошибка распаковки архива.");
    // These 4097 bytes are no zip either, yet the answer is about size: the file's length is
    // checked before its contents.
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << std::string(4097, 'x');
    EXPECT_EQ(zipDirectoryProblem(zip, limits), tooBig);
    std::filesystem::remove_all(pattern);
}

TEST(InstallLocation, TargetIsTheRunningTreeOnlyInAStandardPlace) {
    struct Case {
        const char* executable;
        const char* target;
        bool packageManaged;
    };
    // The running tree is the target only if it is named qz-reraduvu in one of the two standard
    // places. A build folder, /opt/bin and an unknown program path all fall back to the tree under
    // the home folder. So do programs below /usr, which also count as package-managed.
    const Case cases[] = {
        {"/opt/qz-reraduvu/bin/qz-reraduvu", "/opt/qz-reraduvu", false},
        {"/home/u/.local/opt/qz-reraduvu/bin/qz-reraduvu", "/home/u/.local/opt/qz-reraduvu", false},
        {"/usr/bin/qz-reraduvu", "/home/u/.local/opt/qz-reraduvu", true},
        {"/usr/local/bin/qz-reraduvu", "/home/u/.local/opt/qz-reraduvu", true},
        {"/home/u/src/build/bin/qz-reraduvu", "/home/u/.local/opt/qz-reraduvu", false},
        {"/opt/bin/qz-reraduvu", "/home/u/.local/opt/qz-reraduvu", false},
        {"", "/home/u/.local/opt/qz-reraduvu", false},
    };
    for (const auto& c : cases) {
        auto location = locateInstallation(c.executable, "/home/u");
        EXPECT_EQ(location.target, c.target) << c.executable;
        EXPECT_EQ(location.packageManaged, c.packageManaged) << c.executable;
    }
}

TEST(AppMetadata, ReadsTheComponentId) {
    struct Case {
        const char* xml;
        std::optional<std::string> id;
    };
    // An empty id means metadata that names no id, or never closes the tag; nullopt means that the
    // text is no AppStream component at all. The component's own id is used, with blanks trimmed,
    // not the one inside provides.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <id> "
         "forge.qz.reraduvu\n"
         "</id>\n  <provides><id>x</id></provides>\n</component>",
         "forge.qz.reraduvu"},
        {"<component><name>x</name></component>", ""},
        {"<components><component>\n<id>a.b</id></component></components>", "a.b"},
        {"<component><id>unclosed", ""},
        {"<componentx><id>a</id>", std::nullopt},
        {"{\"id\": \"forge.qz.reraduvu\"}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appStreamComponentId(c.xml), c.id) << c.xml;
    }
}

TEST(AppMetadata, TreeIdentifierProblems) {
    char pattern[] = "/tmp/qz-app-metadata-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::filesystem::path tree = pattern;
    // Creates the folder on the first call, so the check before any write() finds it missing. The
    // later steps build on one another: each adds or replaces one file, and their order matters.
    auto write = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories(tree / kMetainfoFolder);
        std::ofstream(tree / kMetainfoFolder / name) << text;
    };
    const std::string wrong = "wrong";
    EXPECT_EQ(identifierProblem(tree, "forge.qz.reraduvu", wrong),
              "share/metainfo: No such file or directory");
    // The right id in a file of another name type does not count: notes.txt is passed over, and
    // the folder is treated as having no metadata.
    write("notes.txt", "<component><id>forge.qz.reraduvu</id></component>");
    EXPECT_EQ(identifierProblem(tree, "forge.qz.reraduvu", wrong),
              "share/metainfo: no AppStream metadata");
    write("org.example.other.metainfo.xml", "<component><id>org.example.other</id></component>");
    // When metadata is there but names another application, the caller's own text comes back
    // unchanged.
    EXPECT_EQ(identifierProblem(tree, "forge.qz.reraduvu", wrong), wrong);
    write("forge.qz.reraduvu.metainfo.xml", "not xml at all");
    // The unreadable file is named even though the other one could be read, so the answer is not
    // the caller's text.
    EXPECT_EQ(identifierProblem(tree, "forge.qz.reraduvu", wrong),
              "share/metainfo/forge.qz.reraduvu.metainfo.xml: not AppStream metadata");
    write("forge.qz.reraduvu.metainfo.xml", "<component><id>forge.qz.reraduvu</id></component>");
    // One file with the right id is enough; the other application's metadata is still in the
    // folder.
    EXPECT_EQ(identifierProblem(tree, "forge.qz.reraduvu", wrong), "");
    std::filesystem::remove_all(tree);
}

TEST(UpdateOptions, EnvironmentReplacesServerAndKeyWhenSet) {
    UpdateOptions options{"https://a.example/", "key-a", "1.0.0", {}};
    ::setenv("QZ_RERADUVU_UPDATE_URL", "", 1);
    ::unsetenv("QZ_RERADUVU_UPDATE_KEY");
    // A variable that is set but empty counts like one that is not set, so the built-in address
    // and key both stay.
    applyEnvironmentOverrides(options);
    EXPECT_EQ(options.serverBaseUrl, "https://a.example/");
    EXPECT_EQ(options.publicKey, "key-a");
    ::setenv("QZ_RERADUVU_UPDATE_URL", "https://127.0.0.1:8443/", 1);
    ::setenv("QZ_RERADUVU_UPDATE_KEY", "key-b", 1);
    // Each variable replaces its own field. The environment belongs to the whole process, so both
    // are unset again below, or tests that run later would inherit them.
    applyEnvironmentOverrides(options);
    EXPECT_EQ(options.serverBaseUrl, "https://127.0.0.1:8443/");
    EXPECT_EQ(options.publicKey, "key-b");
    ::unsetenv("QZ_RERADUVU_UPDATE_URL");
    ::unsetenv("QZ_RERADUVU_UPDATE_KEY");
}

} // namespace
} // namespace qz::update
