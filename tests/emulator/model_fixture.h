// A register model on a clock the test moves, and helpers to run messages on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>

#include "emulator/civil_time.h"
#include "emulator/register_model.h"

namespace feliks::emu::testing {

inline Bytes B(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

inline std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  for (std::uint8_t x : b) a.push_back(x);  // insert() trips a false GCC 12 -Wstringop-overflow
  return a;
}

// An amount in kopecks as the 5 BCD bytes of the wire.
inline Bytes Amount(std::int64_t kopecks) {
  return EncodeBcd(kopecks, 5);
}

// 2026-03-14 10:20:30 on the register's clock unless a test moves it.
inline SysTime FixedStart() {
  return *FromCivil({2026, 3, 14, 10, 20, 30});
}

class ModelTest : public ::testing::Test {
 public:
  explicit ModelTest(ModelKind kind = ModelKind::kFeliksRMK)
      : model(kind, [this] { return now; }) {}

  // Runs command `code` with `data` under the default connection password 0000.
  Bytes Run(int code, const Bytes& data = {}) {
    const Bytes message = Cat(B({0x00, 0x00, code}), data);
    auto answer = model.Execute(message);
    return answer ? *answer : Bytes{};
  }
  // Runs a command that must succeed (answer 55 00 ...).
  void Ok(int code, const Bytes& data = {}) {
    const Bytes answer = Run(code, data);
    ASSERT_GE(answer.size(), 2u) << std::hex << code;
    ASSERT_EQ(Hex(Bytes(answer.begin(), answer.begin() + 2)), "55 00")
        << "command " << std::hex << code << " answered " << Hex(answer);
  }
  void EnterMode(int mode, int operatorNumber = 30) {
    Ok(0x56, Cat(B({mode}), EncodeBcd(operatorNumber, 4)));
  }
  void Sale(std::int64_t priceKopecks, std::int64_t quantityThousandths, int department = 1) {
    Ok(0x48, Cat(Cat(B({0x00}), EncodeBcd(priceKopecks, 5)),
                 Cat(EncodeBcd(quantityThousandths, 5), EncodeBcd(department, 1))));
  }

  SysTime now = FixedStart();
  RegisterModel model;
};

}  // namespace feliks::emu::testing
