/*
 * Checks how a packed text table is unpacked, split into rows and handed to a storage, and how
 * damaged or oversized input is refused. The tests pack a text with two key bytes, read it through
 * GTXTStorage::ReadTXT or the file and resource loaders of TXTFactory, and look at what a
 * RecordingStorage received. For each data line the reader clones a template row and lets a
 * handler fill it from the header names and the fields; the storage is completed once, at the end.
 * A failure on the way throws and leaves the storage without a completion.
 */
#include "LocTestSupport.hpp"

#include "engine/ResourceError.hpp"
#include "localisation/GTXTPacker.hpp"
#include "localisation/GTXTStorage.hpp"
#include "localisation/TXTFactory.hpp"
#include "tests/TestWorld.hpp"
#include "utils/GCompressUtil.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using glintway::GTXT;
using glintway::GTXTPacker;
using glintway::GTXTStorage;
using glintway::TXTFactory;
using loctest::pack;
using loctest::RecordingStorage;

namespace {

// Reads `text` through the id/value handler the game uses.
RecordingStorage readLoc(const std::string& text, std::uint8_t keyA = 0x9c, std::uint8_t keyB = 0x31) {
    loctest::TempDir dir;
    // The default keys put A above 0x80 and B below it, so the ordinary row tests also pass
    // through the branch that inverts the three leading bytes.
    const auto file = dir.write("t", pack(text, keyA, keyB));
    RecordingStorage storage;
    TXTFactory::Load(file.string(), storage, TXTFactory::TXTloc{});
    return storage;
}

struct RowsCase {
    const char* name;
    // The whole unpacked table, header line included, while rows holds only what follows the
    // header.
    std::string text;
    std::vector<std::pair<std::string, std::string>> rows;
    friend void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }
};

class ReaderRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ReaderRows, YieldsTheRowsInFileOrder) {
    const RowsCase& c = GetParam();
    const RecordingStorage storage = readLoc(c.text);
    // Completion comes once even when there are no data lines, as in HeaderOnly and EmptyText.
    EXPECT_EQ(storage.completeCalls, 1);
    // ASSERT and not EXPECT, because the loop indexes the storage by the expected count and a
    // short result must stop here.
    ASSERT_EQ(storage.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(storage.loc(i).id, c.rows[i].first) << "row " << i;
        EXPECT_EQ(storage.loc(i).val, c.rows[i].second) << "row " << i;
    }
}

// One final LF ends the last line and adds no row. Only LF splits lines, so the CR of a CRLF file
// stays in the value. Only a tab splits fields, so a line holding a single tab is an empty id with
// an empty value, and quotes or a written backslash and t stay plain text.
INSTANTIATE_TEST_SUITE_P(
    Tables, ReaderRows,
    ::testing::Values(RowsCase{"HeaderOnly", "id\tval", {}}, RowsCase{"HeaderOnlyWithLf", "id\tval\n", {}},
                      RowsCase{"EmptyText", "", {}},
                      RowsCase{"LastLineWithoutLf", "id\tval\na\t1\nb\t2", {{"a", "1"}, {"b", "2"}}},
                      RowsCase{"FinalLfSkipped", "id\tval\na\t1\nb\t2\n", {{"a", "1"}, {"b", "2"}}},
                      RowsCase{"CrLfKeepsTheCr", "id\tval\r\na\t1\r\nb\t2\r\n", {{"a", "1\r"}, {"b", "2\r"}}},
                      RowsCase{"ExtraFieldsIgnored", "id\tval\na\tb\tc\n", {{"a", "b"}}},
                      RowsCase{"EmptyFields", "id\tval\n\t\nx\t\n", {{"", ""}, {"x", ""}}},
                      RowsCase{"NoQuotingOrEscaping", "id\tval\n\"q\"\t\\t {0}\n", {{"\"q\"", "\\t {0}"}}},
                      RowsCase{"Utf8AsItStands", "id\tval\nt\t閃光之路 é\n", {{"t", "閃光之路 é"}}},
                      RowsCase{"DuplicatesAllHandedOver", "id\tval\na\t1\na\t2\n", {{"a", "1"}, {"a", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The header is never a row and reaches the handler as it stands: a byte-order
// mark stays in the first field name, a CR in the last.
TEST(Reader, HandsTheHeaderToEveryRowUncleaned) {
    std::vector<std::vector<std::string>> names;
    std::vector<std::vector<std::string>> data;
    const glintway::ReadRowExecuter record = [&](GTXT&, const std::vector<std::string>& fieldsName,
                                                 const std::vector<std::string>& fields) {
        // The handler receives references, so both lists take copies to be checked after the read.
        names.push_back(fieldsName);
        data.push_back(fields);
    };
    RecordingStorage storage;
    // This handler asks for no minimum number of fields, so the line a and the empty line pass
    // here, while the id/value handler would throw on them. The three rows have one, one and four
    // fields under a header of three names.
    GTXTStorage::ReadTXT(pack("\xEF\xBB\xBFid\tval\tnote\r\na\n\nb\tc\td\te\n"), storage, GTXT{}, record);

    ASSERT_EQ(storage.completeCalls, 1);
    EXPECT_EQ(storage.rows.size(), 3u);
    const std::vector<std::string> header{"\xEF\xBB\xBFid", "val", "note\r"};
    ASSERT_EQ(names.size(), 3u);
    for (const auto& n : names) {
        EXPECT_EQ(n, header);
    }
    // Field counts are not compared with the header; an inner empty line is one empty field.
    EXPECT_EQ(data[0], (std::vector<std::string>{"a"}));
    EXPECT_EQ(data[1], (std::vector<std::string>{""}));
    EXPECT_EQ(data[2], (std::vector<std::string>{"b", "c", "d", "e"}));
}

struct BadRowCase {
    const char* name;
    std::string text;
    friend void PrintTo(const BadRowCase& c, std::ostream* os) { *os << c.name; }
};

// The id/value handler needs two fields; the whole read fails and the storage gets nothing.
class IdValueBadRow : public ::testing::TestWithParam<BadRowCase> {};

TEST_P(IdValueBadRow, ThrowsAndCompletesNothing) {
    loctest::TempDir dir;
    const auto file = dir.write("t", pack(GetParam().text));
    RecordingStorage storage;
    EXPECT_THROW(TXTFactory::Load(file.string(), storage, TXTFactory::TXTloc{}), std::runtime_error);
    EXPECT_EQ(storage.completeCalls, 0);
    // OneField has a sound row a ahead of the bad line, and even that one must not reach the
    // storage.
    EXPECT_TRUE(storage.rows.empty());
}

// An empty line splits into one empty field, one short of the two needed. TwoFinalLfs differs from
// FinalLfSkipped in that only one trailing LF is dropped, so the other leaves an empty line
// behind.
INSTANTIATE_TEST_SUITE_P(Tables, IdValueBadRow,
                         ::testing::Values(BadRowCase{"EmptyInnerLine", "id\tval\na\t1\n\nb\t2\n"},
                                           BadRowCase{"TwoFinalLfs", "id\tval\na\t1\n\n"},
                                           BadRowCase{"OneField", "id\tval\na\t1\nlonely\n"},
                                           BadRowCase{"EmptyLineAfterHeader", "id\tval\n\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    std::uint8_t a;
    std::uint8_t b;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class ReaderKeys : public ::testing::TestWithParam<KeyCase> {};

// Packing and reading must undo each other on both sides of 0x80, since from there on a key also
// inverts three neighbouring bytes.
TEST_P(ReaderKeys, RestoresTheMemberForEitherKeyRange) {
    const KeyCase& k = GetParam();
    const RecordingStorage storage = readLoc("id\tval\ntitle\tGlintway\nshare_desc\t{1}: {0}\n", k.a, k.b);
    ASSERT_EQ(storage.rows.size(), 2u);
    EXPECT_EQ(storage.loc(0).val, "Glintway");
    EXPECT_EQ(storage.loc(1).val, "{1}: {0}");
}

// 0x7f is the highest key that only XORs its byte, and 0x80 the lowest that inverts as well.
INSTANTIATE_TEST_SUITE_P(Keys, ReaderKeys,
                         ::testing::Values(KeyCase{"BothZero", 0x00, 0x00}, KeyCase{"BothLow", 0x12, 0x7f},
                                           KeyCase{"HighA", 0x80, 0x01}, KeyCase{"HighB", 0x05, 0xff},
                                           KeyCase{"BothHigh", 0x9c, 0xe3}, KeyCase{"AllOnes", 0xff, 0xff}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file layout, checked byte by byte against a plain gzip member, so the
// packer and the reader cannot agree on a wrong scramble.
TEST(Packer, ChangesExactlyTheDocumentedBytes) {
    const std::string text = "id\tval\nbest\tBest\n";
    // Pack must compress the text to the same bytes as this call does, otherwise the comparison
    // below would mean nothing.
    const std::vector<std::uint8_t> member =
        glintway::GCompressUtil::Compress(std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::size_t m = member.size();
    // A gzip member has at least ten bytes of header and eight of trailer, and the fixed offsets
    // below rely on both being there.
    ASSERT_GE(m, 18u);

    struct Expect {
        std::uint8_t a, b;
    };
    for (const Expect k : {Expect{0x00, 0x00}, Expect{0x21, 0x7f}, Expect{0x80, 0xc3}, Expect{0xfe, 0x10}}) {
        SCOPED_TRACE(testing::Message() << "keys " << int(k.a) << ", " << int(k.b));
        const std::vector<std::uint8_t> file = GTXTPacker::Pack(text, k.a, k.b);
        // The two keys are stored in front of the member in clear, which accounts for the whole
        // growth of the file.
        ASSERT_EQ(file.size(), m + 2);
        EXPECT_EQ(file[0], k.a);
        EXPECT_EQ(file[1], k.b);
        std::vector<std::uint8_t> want = member;
        want[3] ^= k.a; // the gzip flag byte
        // From 0x80 up, key A also inverts the three bytes before the flag byte: the gzip magic
        // and the method. The usual 1f 8b 08 is then stored as e0 74 f7.
        if (k.a >= 0x80) {
            for (std::size_t i = 0; i < 3; ++i) {
                want[i] = static_cast<std::uint8_t>(~want[i]);
            }
        }
        want[m - 1] ^= k.b; // the top byte of the length field
        // The length field is the last four bytes, lowest first, so the loop covers its lower
        // three. This text has 17 bytes, giving 11 00 00 00; with key B 0xc3 the file holds ee ff
        // ff c3.
        if (k.b >= 0x80) {
            for (std::size_t i = m - 4; i < m - 1; ++i) {
                want[i] = static_cast<std::uint8_t>(~want[i]);
            }
        }
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 2, file.end()), want);
    }
}

TEST(Reader, ZeroKeysReadAPlainGzipMember) {
    const std::string text = "id\tval\nok\tOK\n";
    // Built by hand so that the packer takes no part. XOR with 0 changes nothing and 0 is below
    // 0x80, so the member must be read exactly as it stands.
    std::vector<std::uint8_t> file{0, 0};
    const auto member =
        glintway::GCompressUtil::Compress(std::vector<std::uint8_t>(text.begin(), text.end()));
    file.insert(file.end(), member.begin(), member.end());
    RecordingStorage storage;
    TXTFactory::TXTloc tmpl;
    GTXTStorage::ReadTXT(file, storage, tmpl, [](GTXT& row, const auto&, const auto& data) {
        auto& loc = dynamic_cast<TXTFactory::TXTloc&>(row);
        // at() makes a line with too few fields throw instead of reading past the end of the
        // vector.
        loc.id = data.at(0);
        loc.val = data.at(1);
    });
    ASSERT_EQ(storage.rows.size(), 1u);
    EXPECT_EQ(storage.loc(0).val, "OK");
}

// Every damaged file fails before the storage sees anything.
TEST(Reader, DamagedFilesThrowAndCompleteNothing) {
    const std::vector<std::uint8_t> good = pack("id\tval\ntitle\tGlintway\nbest\tBest\n");
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    // Below six bytes a file cannot hold both keys and the four head bytes that key A touches;
    // zero bytes is the empty file.
    for (std::size_t n = 0; n < 6; ++n) {
        cases.emplace_back("first " + std::to_string(n) + " bytes",
                           std::vector<std::uint8_t>(good.begin(), good.begin() + n));
    }
    // Long enough for the keys and the head, but zero keys leave zeros where the gzip magic must
    // be.
    cases.emplace_back("six zero bytes", std::vector<std::uint8_t>(6, 0));
    cases.emplace_back("last byte cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1));
    cases.emplace_back("cut in half",
                       std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
    auto corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x5a; // inside the deflate data or its CRC
    cases.emplace_back("flipped byte", corrupt);
    auto wrongA = good;
    // Flipping the top bit reverses the decision to invert the three leading bytes, whichever key
    // pack has used.
    wrongA[0] ^= 0x80; // unscrambles the head wrongly: the gzip magic is lost
    cases.emplace_back("wrong key A", wrongA);
    auto wrongB = good;
    // The low bit leaves the key on its side of 0x80, so only the top byte of the length goes
    // wrong: the trailer now claims 16777216 bytes more than the text has.
    wrongB[1] ^= 0x01; // unscrambles the length field wrongly
    cases.emplace_back("wrong key B", wrongB);
    // Read as a table, the letters i and d would be taken for the keys, and what follows has no
    // gzip magic.
    std::vector<std::uint8_t> plainText{'i', 'd', '\t', 'v', 'a', 'l', '\n', 'a', '\t', 'b'};
    cases.emplace_back("not packed", plainText);

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        RecordingStorage storage;
        int handled = 0;
        EXPECT_THROW(
            GTXTStorage::ReadTXT(bytes, storage, GTXT{}, [&](GTXT&, const auto&, const auto&) { ++handled; }),
            std::runtime_error);
        EXPECT_EQ(storage.completeCalls, 0);
        // No handler call either: the member is unpacked and checked in full before the first row
        // is made, so damage near the end shows up in time.
        EXPECT_EQ(handled, 0);
    }
}

TEST(Reader, ATableThatUnpacksBeyondItsBoundIsRefusedUnread) {
    // A table at the bound is read; one byte more is refused while it
    // unpacks (a hostile table could claim gigabytes), and nothing completes.
    std::string text = "id\tval\n";
    const std::string row = "k\tvalue that repeats\n";
    while (text.size() + row.size() <= GTXTStorage::kMaxTextBytes) {
        text += row;
    }
    // Pads to the exact bound. With 1048576 bytes, the 7-byte header and 49931 rows of 21 bytes
    // make 1048558, which leaves room for 17 x and an LF. That last line has a single field, which
    // the counting handler accepts.
    text += std::string(GTXTStorage::kMaxTextBytes - text.size() - 1, 'x') + "\n";
    ASSERT_EQ(text.size(), GTXTStorage::kMaxTextBytes);
    RecordingStorage fits;
    int rows = 0;
    GTXTStorage::ReadTXT(pack(text), fits, GTXT{}, [&](GTXT&, const auto&, const auto&) { ++rows; });
    EXPECT_EQ(fits.completeCalls, 1);
    EXPECT_GT(rows, 1000);

    // One byte past the bound tests the limit itself; the second size is 256 MiB.
    for (const std::size_t size : {GTXTStorage::kMaxTextBytes + 1, std::size_t{256} << 20}) {
        SCOPED_TRACE(size);
        // The 7 bytes taken off are the header line, so the unpacked text is exactly size bytes
        // long.
        const std::vector<std::uint8_t> bomb = pack(std::string("id\tval\n") + std::string(size - 7, 'z'));
        // For the smaller size the file must stay under 2097 bytes, so a limit on the packed size
        // alone would let it through.
        EXPECT_LT(bomb.size(), size / 500) << "compresses well";
        RecordingStorage storage;
        int handled = 0;
        try {
            GTXTStorage::ReadTXT(bomb, storage, GTXT{}, [&](GTXT&, const auto&, const auto&) { ++handled; });
            // ADD_FAILURE does not return, unlike FAIL, so the second size is still tried.
            ADD_FAILURE() << "read";
        } catch (const std::length_error& e) {
            // std::length_error derives from std::logic_error, so a handler for
            // std::runtime_error, the type the damaged files raise, does not catch this one.
            EXPECT_NE(std::string(e.what()).find("larger than the 1048576 bytes allowed"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(storage.completeCalls, 0);
        EXPECT_EQ(handled, 0);
    }
}

TEST(Reader, ATableFileBeyondItsBoundIsRefusedBeforeItIsRead) {
    loctest::TempDir dir;
    // The file begins with a sound table, so only its size can be the reason for the refusal.
    // kMaxTableBytes limits the packed file, kMaxTextBytes the text that comes out of it.
    const auto file = dir.write("loc_big", pack("id\tval\na\tb\n"));
    std::filesystem::resize_file(file, GTXTStorage::kMaxTableBytes + 1); // sparse: nothing to read
    RecordingStorage storage;
    try {
        TXTFactory::Load(file.string(), storage, TXTFactory::TXTloc{});
        ADD_FAILURE() << "read";
    } catch (const engine::ResourceError& e) {
        EXPECT_NE(std::string(e.what()).find("text table too large"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(storage.completeCalls, 0);
}

// A row type with state of its own: every row must start as a copy of the
// template, and the template must come back untouched.
class CountedRow : public GTXT {
public:
    int count = 0;
    std::string seen;
    // The copy constructor carries count and seen along. Without this override a clone would lose
    // the derived type, and the handler's dynamic_cast to CountedRow would throw.
    [[nodiscard]] std::unique_ptr<GTXT> Clone() const override { return std::make_unique<CountedRow>(*this); }
};

TEST(Reader, RowsAreFreshCopiesOfTheTemplate) {
    CountedRow tmpl;
    tmpl.count = 7;
    tmpl.seen = "template";
    RecordingStorage storage;
    GTXTStorage::ReadTXT(pack("id\tval\na\t1\nb\t2\nc\t3\n"), storage, tmpl,
                         [](GTXT& row, const auto&, const auto& data) {
                             auto& r = dynamic_cast<CountedRow&>(row);
                             ++r.count;
                             r.seen += "+" + data.at(0);
                         });

    EXPECT_EQ(tmpl.count, 7);
    EXPECT_EQ(tmpl.seen, "template");
    ASSERT_EQ(storage.rows.size(), 3u);
    const char* ids[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* r = dynamic_cast<const CountedRow*>(storage.rows[i].get());
        ASSERT_NE(r, nullptr) << "row " << i << " lost its type";
        EXPECT_NE(static_cast<const GTXT*>(r), static_cast<const GTXT*>(&tmpl));
        // Each row starts from 7 and is counted once. A row shared by all three lines would end at
        // 10, with seen as template+a+b+c.
        EXPECT_EQ(r->count, 8);
        EXPECT_EQ(r->seen, std::string("template+") + ids[i]);
    }
}

TEST(Reader, FileFormReadsAndReportsAMissingFile) {
    RecordingStorage storage;
    EXPECT_THROW(TXTFactory::Load("/nonexistent/glintway/loc_en", storage, TXTFactory::TXTloc{}),
                 engine::ResourceError);
    loctest::TempDir dir;
    EXPECT_THROW(TXTFactory::Load(dir.path().string(), storage, TXTFactory::TXTloc{}), engine::ResourceError)
        << "a folder is not a table";
    EXPECT_EQ(storage.completeCalls, 0);
}

class ResourcesLoadTest : public engine::TestWorld {};

TEST_F(ResourcesLoadTest, ReadsAnEngineResourceAndReportsAMissingOne) {
    loctest::TempDir assets;
    assets.write("loc/loc_test", pack("id\tval\nyes\tYes\n"));
    engine::WorldOptions options = defaultOptions();
    options.paths.assetsPath = assets.path().string();
    options.paths.persistentDataPath = (assets.path() / "data").string();
    // The assets folder is part of the world's options, so the reset has to come before the first
    // ResourcesLoad.
    reset(options);

    RecordingStorage storage;
    // The name is relative to assetsPath and matches the file written above, with no extension
    // added.
    TXTFactory::ResourcesLoad("loc/loc_test", storage, TXTFactory::TXTloc{});
    ASSERT_EQ(storage.rows.size(), 1u);
    EXPECT_EQ(storage.loc(0).id, "yes");
    EXPECT_EQ(storage.loc(0).val, "Yes");

    // A new storage, because the first one has already counted a completion.
    RecordingStorage missing;
    EXPECT_THROW(TXTFactory::ResourcesLoad("loc/loc_xx", missing, TXTFactory::TXTloc{}),
                 engine::ResourceError);
    EXPECT_EQ(missing.completeCalls, 0);

    // A resource table beyond the table bound is not even read.
    const auto big = assets.write("loc/loc_big", pack("id\tval\nyes\tYes\n"));
    std::filesystem::resize_file(big, GTXTStorage::kMaxTableBytes + 1);
    RecordingStorage large;
    try {
        TXTFactory::ResourcesLoad("loc/loc_big", large, TXTFactory::TXTloc{});
        ADD_FAILURE() << "read";
    } catch (const engine::ResourceError& e) {
        // The message quotes the resource name the caller gave, where the file form names the
        // path.
        EXPECT_NE(std::string(e.what()).find("resource too large: \"loc/loc_big\""), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(large.completeCalls, 0);
}

} // namespace
