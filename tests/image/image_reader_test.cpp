#include "image/image_file.h"
#include "image/image_writer.h"
#include "image/intel_hex_reader.h"
#include "image/srecord_reader.h"
#include "tests/image/record_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace qvlink;

namespace {

struct Rejection {
    const char* name;
    std::string text;
    int line;
    const char* reason;
};

void PrintTo(const Rejection& r, std::ostream* os) {
    *os << r.name;
}

std::string caseName(const testing::TestParamInfo<Rejection>& param) {
    return param.param.name;
}

const std::string kHeader = sRecord(0, "0000414243");
const std::string kEnd24 = sRecord(8, "000000");

class SRecordRejection : public testing::TestWithParam<Rejection> {};

TEST_P(SRecordRejection, NamesTheLineAndTheFault) {
    const Rejection& c = GetParam();
    try {
        readSRecords(c.text, "dsp.s24", 64);
        FAIL() << "accepted";
    } catch (const ImageError& error) {
        EXPECT_EQ(error.line(), c.line) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).rfind("dsp.s24", 0), 0u) << error.what();
    }
}

std::string withChecksum(std::string record, const char* checksum) {
    record.replace(record.size() - 4, 2, checksum);
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SRecordRejection,
    testing::Values(
        Rejection{"checksum", kHeader + withChecksum(sRecord(2, "0001001122"), "00") + kEnd24, 2,
                  "checksum is 0x00, expected 0xC5"},
        Rejection{"count_longer_than_line", kHeader + "S2070001001122C9\r\n" + kEnd24, 2,
                  "byte count says 7 bytes but the record holds 6"},
        Rejection{"count_shorter_than_line", kHeader + "S2050001001122C9\r\n" + kEnd24, 2,
                  "byte count says 5"},
        Rejection{"not_hex", kHeader + "S20600010011G2C9\r\n" + kEnd24, 2,
                  "character 'G' at column 13 is not a hex digit"},
        Rejection{"odd_digits", kHeader + "S20600010011223\r\n" + kEnd24, 2, "odd number"},
        Rejection{"reserved_type", kHeader + sRecord(4, "0001001122") + kEnd24, 2,
                  "unknown record type 'S4'"},
        Rejection{"bad_type", kHeader + "SX0600010011223C\r\n" + kEnd24, 2,
                  "unknown record type 'SX'"},
        Rejection{"no_s", kHeader + "X20600010011223C\r\n" + kEnd24, 2, "must start with 'S'"},
        Rejection{"too_short", kHeader + "S2\r\n" + kEnd24, 2, "too short"},
        Rejection{"short_for_address", kHeader + sRecord(2, "0001") + kEnd24, 2,
                  "too short for its address"},
        Rejection{"overlap",
                  kHeader + sRecord(2, "00010011223344") + sRecord(2, "0001030A") + kEnd24, 3,
                  "overlaps the data of line 2"},
        Rejection{"overflow_16_bit", kHeader + sRecord(1, "FFFE112233") + sRecord(9, "0000"), 2,
                  "past the end of the 16-bit address space"},
        Rejection{"overflow_24_bit", kHeader + sRecord(2, "FFFFFF1122") + kEnd24, 2, "24-bit"},
        Rejection{"no_end", kHeader + sRecord(2, "0001001122"), 2, "without an end record"},
        Rejection{"empty_file", "", 0, "the file is empty"},
        Rejection{"no_data", kHeader + kEnd24, 2, "holds no data"},
        Rejection{"after_end", kHeader + sRecord(2, "0001001122") + kEnd24 + sRecord(2, "000100"),
                  4, "text after the end record"},
        Rejection{"count_record", kHeader + sRecord(2, "0001001122") + sRecord(5, "0002") + kEnd24,
                  3, "record count 2 does not match the 1 data records"},
        Rejection{"end_with_data", kHeader + sRecord(2, "0001001122") + sRecord(8, "00000011"), 3,
                  "an end record carries no data"},
        Rejection{"size_limit",
                  kHeader + sRecord(2, "000000" + std::string(128, 'A')) +
                      sRecord(2, "000100" + std::string(2, 'B')) + kEnd24,
                  3, "larger than 64 bytes"}),
    caseName);

class IntelHexRejection : public testing::TestWithParam<Rejection> {};

TEST_P(IntelHexRejection, NamesTheLineAndTheFault) {
    const Rejection& c = GetParam();
    try {
        readIntelHex(c.text, "vid.hex", 64);
        FAIL() << "accepted";
    } catch (const ImageError& error) {
        EXPECT_EQ(error.line(), c.line) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
}

const std::string kEof = hexRecord(1, "0000", "");

INSTANTIATE_TEST_SUITE_P(
    Table, IntelHexRejection,
    testing::Values(
        Rejection{"checksum", ":0200100011220B\r\n" + kEof, 1, "checksum is 0x0B, expected 0xBB"},
        Rejection{"length", ":03001000112233\r\n" + kEof, 1,
                  "byte count says 3 data bytes but the record holds 2"},
        Rejection{"not_hex", ":02001000112?BB\r\n" + kEof, 1,
                  "character '?' at column 13 is not a hex digit"},
        Rejection{"control_char",
                  std::string(":0200100011\x01"
                              "2BB\r\n") +
                      kEof,
                  1, "byte 0x01 at column 12"},
        Rejection{"no_colon", "0200100011220B\r\n" + kEof, 1, "must start with ':'"},
        Rejection{"too_short", ":0000\r\n" + kEof, 1, "too short"},
        Rejection{"unknown_type", hexRecord(6, "0000", "11") + kEof, 1, "unknown record type 0x06"},
        Rejection{"linear_size", hexRecord(4, "0000", "000100") + kEof, 1,
                  "type 0x04 record must carry 2 bytes, not 3"},
        Rejection{"start_size", hexRecord(5, "0000", "0001") + kEof, 1,
                  "type 0x05 record must carry 4 bytes"},
        Rejection{"eof_with_data", hexRecord(0, "0000", "11") + hexRecord(1, "0000", "11"), 2,
                  "type 0x01 record must carry 0 bytes"},
        Rejection{"crosses_64k", hexRecord(0, "FFFF", "1122") + kEof, 1,
                  "crosses the end of its 64 KiB block"},
        Rejection{"overlap_across_bases",
                  hexRecord(4, "0000", "0001") + hexRecord(0, "0000", "11223344") +
                      hexRecord(2, "0000", "1000") + hexRecord(0, "0002", "55") + kEof,
                  4, "overlaps the data of line 2"},
        Rejection{"no_eof", hexRecord(0, "0000", "11"), 1, "without an end-of-file record"},
        Rejection{"empty_file", "\r\n\r\n", 2, "without an end-of-file record"},
        Rejection{"no_data", hexRecord(5, "0000", "00001000") + kEof, 2, "holds no data"},
        Rejection{"after_eof", hexRecord(0, "0000", "11") + kEof + hexRecord(0, "0001", "22"), 3,
                  "text after the end-of-file record"}),
    caseName);

TEST(SRecordReader, OrdersAndMergesRecordsAndKeepsHeaderAndStart) {
    const std::string text = kHeader + "\r\n" + sRecord(2, "000105aabb") +
                             sRecord(2, "0001001122") + sRecord(2, "00010233") +
                             sRecord(2, "0001034455") + sRecord(2, "020000ff") +
                             sRecord(8, "000100");
    const Image image = readSRecords(text, "x.s24");
    ASSERT_EQ(image.segments.size(), 2u);
    EXPECT_EQ(image.segments[0].address, 0x100u);
    EXPECT_EQ(image.segments[0].data,
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0xAA, 0xBB}));
    EXPECT_EQ(image.segments[1].address, 0x20000u);
    EXPECT_EQ(image.header, "ABC");
    EXPECT_EQ(image.startAddress, 0x100u);
}

TEST(SRecordReader, AcceptsEveryAddressWidthAndCountRecords) {
    const std::string text = sRecord(1, "1000AA") + sRecord(3, "12345678BB") + sRecord(5, "0002") +
                             sRecord(7, "12345678");
    const Image image = readSRecords(text, "x.s24");
    ASSERT_EQ(image.segments.size(), 2u);
    EXPECT_EQ(image.segments[1].address, 0x12345678u);
    EXPECT_EQ(image.startAddress, 0x12345678u);
}

TEST(IntelHexReader, AppliesSegmentAndLinearBasesAndStartAddresses) {
    const std::string text = hexRecord(2, "0000", "1000") + hexRecord(0, "0010", "0102") +
                             hexRecord(4, "0000", "0002") + hexRecord(0, "FFFE", "0304") +
                             hexRecord(3, "0000", "F0000100") + kEof;
    const Image image = readIntelHex(text, "x.hex");
    ASSERT_EQ(image.segments.size(), 2u);
    EXPECT_EQ(image.segments[0].address, 0x10010u);
    EXPECT_EQ(image.segments[1].address, 0x2FFFEu);
    EXPECT_EQ(image.startAddress, 0xF0100u);
    const Image linear =
        readIntelHex(hexRecord(0, "0000", "01") + hexRecord(5, "0000", "80001234") + kEof, "x.hex");
    EXPECT_EQ(linear.startAddress, 0x80001234u);
}

Image sampleImage(std::uint32_t base) {
    Image image;
    std::vector<std::uint8_t> first(3000), second(70000);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = std::uint8_t(i * 7);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = std::uint8_t(i ^ (i >> 8));
    image.segments.push_back({base, first});
    image.segments.push_back({base + 0x1FFF0, second});
    image.startAddress = base + 4;
    image.header = "sample";
    return image;
}

void expectSameImage(const Image& a, const Image& b) {
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        EXPECT_EQ(a.segments[i].address, b.segments[i].address);
        EXPECT_EQ(a.segments[i].data, b.segments[i].data);
    }
    EXPECT_EQ(a.startAddress, b.startAddress);
}

TEST(ImageWriters, ReadBackWhatTheyWrite) {
    for (std::uint32_t base : {0x0u, 0x3000u, 0x123400u, 0x7FFF0000u}) {
        const Image image = sampleImage(base);
        expectSameImage(readSRecords(writeSRecords(image), "x.s24"), image);
        expectSameImage(readIntelHex(writeIntelHex(image), "x.hex"), image);
    }
}

TEST(ImageWriters, KeepStartAddressesAtTheEdgeOfAnAddressWidthAndLongRecords) {
    for (std::uint32_t start : {0xFFFFu, 0x10000u, 0xFFFFFFu, 0x1000000u}) {
        Image image = sampleImage(0x100);
        image.segments.resize(1);
        image.startAddress = start;
        expectSameImage(readSRecords(writeSRecords(image), "x.s24"), image);
    }
    const Image image = sampleImage(0x123400);
    for (std::size_t perRecord : {1u, 250u, 251u, 252u, 253u, 255u, 256u, 1000u}) {
        SCOPED_TRACE(perRecord);
        expectSameImage(readSRecords(writeSRecords(image, perRecord), "x.s24"), image);
        expectSameImage(readIntelHex(writeIntelHex(image, perRecord), "x.hex"), image);
    }
}

TEST(ImageWriters, RefuseAnSRecordHeaderLongerThanItsRecord) {
    Image image = sampleImage(0);
    image.header.assign(252, 'h');
    EXPECT_EQ(readSRecords(writeSRecords(image), "x.s24").header, image.header);
    image.header += 'h';
    EXPECT_THROW(writeSRecords(image), std::length_error);
}

class ImageFileTest : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << text;
        paths_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& path : paths_)
            std::remove(path.c_str());
    }
    std::vector<std::string> paths_;
};

TEST_F(ImageFileTest, PicksTheReaderByExtension) {
    const Image image = sampleImage(0x100);
    expectSameImage(readImageFile(write("a_AVRq71q72_MCU_1.S24", writeSRecords(image))), image);
    expectSameImage(readImageFile(write("a_AVRq71q72_VID_1.hex", writeIntelHex(image))), image);
}

TEST_F(ImageFileTest, RejectsUnknownMissingAndMislabelledFiles) {
    const std::string srec = writeSRecords(sampleImage(0));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {write("image.bin", srec), "image.bin: unknown image type"},
        {testing::TempDir() + "absent.s24", "absent.s24: the file cannot be opened"},
        {write("swapped.hex", srec), "swapped.hex, line 1: a record must start with ':'"},
    };
    for (const auto& c : cases) {
        try {
            readImageFile(c.path);
            ADD_FAILURE() << c.path << " accepted";
        } catch (const ImageError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.reason, 0), 0u) << error.what();
        }
    }
}

} // namespace
