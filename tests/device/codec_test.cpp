// Frame codec and value encodings, pinned with the register's worked examples.
#include <gtest/gtest.h>

#include <string>

#include "device/bcd.h"
#include "device/frame_codec.h"

namespace feliks::device {
namespace {

// Builds a ByteString from integer literals so frames can be written byte by byte.
ByteString B(std::initializer_list<int> bytes) {
  ByteString s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

struct FrameCase {
  const char* name;
  ByteString message;
  ByteString frame;
};

// The frame is STX, the body with each DLE and ETX byte preceded by DLE, then ETX and a check
// byte. The expected check bytes equal the XOR of the escaped body and ETX. For example
// 41^10^10^03 = 42, and for the empty message the check is 03.
const FrameCase kFrames[] = {
    {"plain state request", B({0x00, 0x00, 0x3F}), B({0x02, 0x00, 0x00, 0x3F, 0x03, 0x3C})},
    {"DLE escaped and covered by the check", B({0x41, 0x10}),
     B({0x02, 0x41, 0x10, 0x10, 0x03, 0x42})},
    {"ETX escaped", B({0x03}), B({0x02, 0x10, 0x03, 0x03, 0x10})},
    {"STX is not escaped", B({0x02, 0x55}), B({0x02, 0x02, 0x55, 0x03, 0x54})},
    {"cash in 10.00 (header vector)", B({0x00, 0x00, 0x49, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}),
     B({0x02, 0x00, 0x00, 0x49, 0x00, 0x00, 0x00, 0x00, 0x10, 0x10, 0x00, 0x03, 0x4A})},
    {"empty message", B({}), B({0x02, 0x03, 0x03})},
};

TEST(FrameCodec, BuildsAndDecodesTableOfFrames) {
  for (const auto& c : kFrames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(BuildFrame(c.message)), ToHex(c.frame));
    ByteString decoded;
    EXPECT_TRUE(DecodeFrame(c.frame, decoded));
    EXPECT_EQ(ToHex(decoded), ToHex(c.message));
  }
}

// The sum covers both copies of the doubled DLE, which cancel: 41^10^10 = 41, and with ETX this
// gives 42.
TEST(FrameCodec, CheckSumOverEscapedBody) {
  EXPECT_EQ(FrameCheckSum(B({0x41, 0x10, 0x10})), 0x42);
}

TEST(FrameCodec, DecoderAnswersNeedMoreUntilCheckByte) {
  const ByteString frame = BuildFrame(B({0x55, 0x00, 0x10, 0x03}));
  FrameDecoder d;
  // Every byte before the check byte, ETX included, must leave the decoder waiting.
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    EXPECT_EQ(d.Feed(static_cast<std::uint8_t>(frame[i])), FrameDecoder::Status::kNeedMore) << i;
  }
  EXPECT_EQ(d.Feed(static_cast<std::uint8_t>(frame.back())), FrameDecoder::Status::kComplete);
  EXPECT_EQ(ToHex(d.Message()), "55 00 10 03");
}

TEST(FrameCodec, DecoderRejects) {
  FrameDecoder d;
  // A frame must open with STX, so a lone 0x06 is refused at once.
  EXPECT_EQ(d.Feed(0x06), FrameDecoder::Status::kInvalid);
  EXPECT_EQ(d.error(), FrameDecoder::Error::kNotStx);

  ByteString bad = BuildFrame(B({0x55, 0x00}));
  // Flipping the lowest bit of the check byte makes an otherwise intact frame fail the check.
  bad.back() = static_cast<char>(bad.back() ^ 0x01);
  std::size_t used = 0;
  EXPECT_EQ(d.Feed(bad, used), FrameDecoder::Status::kInvalid);
  EXPECT_EQ(d.error(), FrameDecoder::Error::kBadCheck);
  // The bad frame is consumed whole, so the next Feed starts after it.
  EXPECT_EQ(used, bad.size());

  // After a terminal status the decoder starts over with the next byte.
  const ByteString good = BuildFrame(B({0x55, 0x01}));
  EXPECT_EQ(d.Feed(good, used), FrameDecoder::Status::kComplete);

  // STX followed by more than kMaxMessageBytes body bytes is refused before any ETX arrives.
  ByteString endless(1, '\x02');
  endless.append(kMaxMessageBytes + 1, 'A');
  EXPECT_EQ(d.Feed(endless, used), FrameDecoder::Status::kInvalid);
  EXPECT_EQ(d.error(), FrameDecoder::Error::kTooLong);
}

TEST(FrameCodec, StopsAtFrameEndAndLeavesTheRest) {
  ByteString stream = BuildFrame(B({0x01})) + "\x04";
  FrameDecoder d;
  std::size_t used = 0;
  EXPECT_EQ(d.Feed(stream, used), FrameDecoder::Status::kComplete);
  // The byte after the check byte is left unread for the caller.
  EXPECT_EQ(used, stream.size() - 1);
}

TEST(Bcd, StrToBcdAndBack) {
  struct {
    const char* text;
    std::size_t n;
    ByteString bytes;
  } cases[] = {
      {"7", 2, B({0x00, 0x07})},
      {"123456", 2, B({0x12, 0x34})},
      {"12", 2, B({0x00, 0x12})},
      {"12345678", 4, B({0x12, 0x34, 0x56, 0x78})},
      {"1234", 0, B({0x12, 0x34})},
      {"", 1, B({0x00})},
      {"30", 4, B({0x00, 0x00, 0x00, 0x30})},
  };
  // StrToBCD fills n bytes right-aligned with leading zeros. Longer text keeps its leading digits,
  // so "123456" in two bytes is 12 34. n = 0 takes the width from the text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToHex(StrToBCD(c.text, c.n)), ToHex(c.bytes));
  }
  EXPECT_EQ(BCDToStr(B({0x00, 0x12}), 2), "0012");
  // BCDToStr pads on the left to the requested byte count and prints nibbles above 9 as hex
  // letters.
  EXPECT_EQ(BCDToStr(B({0x12}), 2), "0012");
  EXPECT_EQ(BCDToStr(B({0xAB, 0x0C})), "AB0C");
}

TEST(Bcd, BcdToInt) {
  EXPECT_EQ(BCDToInt(B({0x01, 0x23, 0x45})), 12345);
  // Ten nines exceed 2147483647, the largest 32-bit int, and BCDToInt gives 0 for them as it does
  // for a bad nibble or empty input.
  EXPECT_EQ(BCDToInt(B({0x99, 0x99, 0x99, 0x99, 0x99})), 0);  // beyond 32 bits
  EXPECT_EQ(BCDToInt(B({0x21, 0x47, 0x48, 0x36, 0x47})), 2147483647);
  EXPECT_EQ(BCDToInt(B({0x1A})), 0);  // a nibble above 9
  EXPECT_EQ(BCDToInt(B({})), 0);
  EXPECT_EQ(ToHex(IntToBCD(123456, 2)), "12 34");
  EXPECT_EQ(ToHex(IntToBCD(7, 3)), "00 00 07");
}

TEST(Bcd, AmountsRoundHalfToEven) {
  struct {
    std::int64_t scaled;  // Currency x 10000
    std::int32_t hundredths;
  } cases[] = {
      {123400, 1234}, {50, 0}, {150, 2}, {250, 2}, {251, 3}, {249, 2}, {10000, 100}, {0, 0},
  };
  // Scaled currency is divided by 100 to hundredths with half to even: 50 is 0.5 and gives 0, 150
  // gives 2, 250 gives 2 and 251 gives 3.
  for (const auto& c : cases) {
    std::int32_t h = -1;
    EXPECT_TRUE(AmountToHundredths(Currency{c.scaled}, h)) << c.scaled;
    EXPECT_EQ(h, c.hundredths) << c.scaled;
  }
  std::int32_t h = 0;
  // A negative amount is refused, and 2^31 hundredths does not fit a 32-bit int.
  EXPECT_FALSE(AmountToHundredths(Currency{-100}, h));
  EXPECT_FALSE(AmountToHundredths(Currency{(std::int64_t{1} << 31) * 100}, h));

  std::int32_t t = 0;
  EXPECT_TRUE(QuantityToThousandths(1.5, t));
  EXPECT_EQ(t, 1500);
  EXPECT_TRUE(QuantityToThousandths(0.0025, t));  // 2.5 -> 2
  EXPECT_EQ(t, 2);
  EXPECT_FALSE(QuantityToThousandths(-1, t));
  // A negative quantity is refused, and 3e9 would be 3e12 thousandths, past the 32-bit range.
  EXPECT_FALSE(QuantityToThousandths(3e9, t));
}

TEST(Bcd, FixedWidthEncodingRefusesOverflow) {
  ByteString out;
  EXPECT_TRUE(EncodeAmount(Currency::FromUnits(100), 5, out));
  // 100 units is 10000 hundredths, which takes five bytes as 00 00 01 00 00.
  EXPECT_EQ(ToHex(out), "00 00 01 00 00");
  out.clear();
  EXPECT_TRUE(EncodeAmount(Currency{999900}, 2, out));           // 99.99 fits two bytes
  EXPECT_FALSE(EncodeAmount(Currency::FromUnits(100), 2, out));  // 10000 would be cut to 1000
  EXPECT_EQ(ToBcdByte(49), 0x49);
  EXPECT_EQ(FromBcdByte(0x31), 31);
  // FromBcdByte returns -1 when a nibble is above 9.
  EXPECT_EQ(FromBcdByte(0x3A), -1);
}

}  // namespace
}  // namespace feliks::device
