// The handshake against a scripted register: every fault gives its exact code, within the
// time the protocol allows, and the next exchange works again.
#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "device/feliks_rmk.h"
#include "device/link.h"
#include "device/link_recovery.h"
#include "support/scripted_peer.h"

namespace feliks::device {
namespace {

using testing::PeerFaults;
using testing::Reply;
using testing::ScriptedPeer;

const ByteString kMessage("\x00\x00\x45", 3);

struct FaultCase {
  const char* name;
  PeerFaults faults;
  int expected;
  Millis maxTime;  // simulated time the exchange may take
  int enqs;        // ENQs the driver sends
};

PeerFaults With(std::function<void(PeerFaults&)> f) {
  PeerFaults p;
  f(p);
  return p;
}

// The times are the register protocol's own values, written out so that a changed constant in
// link.h fails here: 700 ms for the ACK to each ENQ and six ENQs, 500 ms for the ACK to a frame,
// 15000 ms for the ENQ of an answer, 2000 ms for its STX, 500 ms per further byte and 500 ms for
// the closing EOT.
const FaultCase kFaults[] = {
    {"clean exchange", {}, 0, Millis(0), 1},
    {"third ENQ acknowledged", With([](auto& f) {
       f.enqReplies = {Reply::kNak, Reply::kSilence, Reply::kAck};
     }),
     0, Millis(700) + kStrayQuiet, 3},  // one ENQ's 700 ms ACK wait
    {"six ENQs refused", With([](auto& f) {
       f.enqReplies = {Reply::kSilence, Reply::kNak,     Reply::kSilence,
                       Reply::kSilence, Reply::kSilence, Reply::kSilence};
     }),
     rc::kNoAnswer, Millis(5 * 700) + kStrayQuiet, 6},  // five silent ENQs of 700 ms
    {"wrong byte instead of ACK after the frame", With([](auto& f) { f.frameReply = Reply::kNak; }),
     rc::kProtocolError, Millis(0), 1},
    // 500 ms: the wait for the ACK to a frame.
    {"no ACK after the frame", With([](auto& f) { f.frameReply = Reply::kSilence; }), rc::kNoAnswer,
     Millis(500), 1},
    // 15000 ms: the default wait for the ENQ that starts an answer.
    {"answer never starts", With([](auto& f) { f.answerSilent = true; }), rc::kNoAnswer,
     Millis(15000), 1},
    {"answer starts with a byte other than ENQ", With([](auto& f) { f.answerStartByte = 0x06; }),
     rc::kProtocolError, Millis(0), 1},
    // 2000 ms: the wait for the STX of an answer frame.
    {"no STX after ACK", With([](auto& f) { f.frameStartSilent = true; }), rc::kNoAnswer,
     Millis(2000), 1},
    // 500 ms: the wait for each further byte of a frame.
    {"gap inside the frame", With([](auto& f) { f.truncateFrame = true; }), rc::kNoAnswer,
     Millis(500), 1},
    {"bad check byte", With([](auto& f) { f.badCheck = true; }), rc::kProtocolError, Millis(0), 1},
    {"wrong byte instead of EOT", With([](auto& f) { f.eotByte = 0x06; }), rc::kProtocolError,
     Millis(0), 1},
    // The answer arrived whole and checked: a missing EOT costs its wait (500 ms) and nothing else.
    {"missing EOT", With([](auto& f) { f.noEot = true; }), 0, Millis(500), 1},
};

TEST(Link, EachFaultGivesItsCodeInBoundedTimeAndTheLinkRecovers) {
  for (const auto& c : kFaults) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    peer.faults = c.faults;
    Link link(peer);
    ByteString body;
    const Millis start = peer.clock.Now();
    int r = link.TransmitData(kMessage);
    if (r == 0) r = link.ReceiveData(body, kAnswerTimeout);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(peer.clock.Now() - start, c.maxTime);
    EXPECT_EQ(peer.enqCount, c.enqs);
    EXPECT_EQ(r == 0 ? ToHex(body) : "", r == 0 ? "55 00" : "");

    // The next exchange on the same link works.
    peer.faults = {};
    peer.enqCount = 0;
    EXPECT_EQ(link.TransmitData(kMessage), 0);
    EXPECT_EQ(link.ReceiveData(body, kAnswerTimeout), 0);
    EXPECT_EQ(ToHex(body), "55 00");
  }
}

// A host that starts while the register still offers an answer to one that is gone (a killed
// process): what the register sends before its ACK is skipped, the ACK it then gives is taken
// as the reply to that very ENQ, and every later byte answers the byte it belongs to.
TEST(Link, AnswerOfferedToAGoneHostDoesNotPutTheLineOutOfStep) {
  const struct {
    const char* name;
    ByteString stray;
  } cases[] = {
      {"the register's ENQ crosses ours", ByteString("\x05", 1)},
      {"the register repeats its ENQ", ByteString("\x05\x05", 2)},
      {"the end of an answer frame", ByteString("\x00\x03\x56", 3)},
      {"a whole answer frame", ByteString("\x02\x55\x00\x03\x56", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    peer.faults.strayBeforeEnqReply = c.stray;
    Link link(peer);
    ByteString body;
    for (int exchange = 0; exchange < 2; ++exchange) {
      ASSERT_EQ(link.TransmitData(kMessage), 0);
      ASSERT_EQ(link.ReceiveData(body, kAnswerTimeout), 0);
      EXPECT_EQ(ToHex(body), "55 00");
    }
    EXPECT_EQ(peer.enqCount, 2);
    EXPECT_EQ(peer.messages.size(), 2u);
    EXPECT_EQ(peer.ackToAnswer, 2);
  }
}

TEST(Link, SenderAlwaysEndsWithEotAndFramesTheMessage) {
  ScriptedPeer peer;
  peer.faults.frameReply = Reply::kNak;
  Link link(peer);
  EXPECT_EQ(link.TransmitData(ByteString("\x00\x10\x03", 3)), rc::kProtocolError);
  EXPECT_EQ(ToHex(peer.written), "05 02 00 10 10 10 03 03 10 04");
}

TEST(Link, BadCheckByteIsStillAcknowledged) {
  ScriptedPeer peer;
  peer.faults.badCheck = true;
  Link link(peer);
  ByteString body;
  ASSERT_EQ(link.TransmitData(kMessage), 0);
  EXPECT_EQ(link.ReceiveData(body, kAnswerTimeout), rc::kProtocolError);
  EXPECT_EQ(peer.ackToAnswer, 1);
}

TEST(Link, AnswerWithEscapedBytesIsUnescaped) {
  ScriptedPeer peer;
  peer.answer = [](const ByteString&) { return ByteString("\x55\x00\x10\x03\x02", 5); };
  Link link(peer);
  ByteString body;
  ASSERT_EQ(link.TransmitData(kMessage), 0);
  ASSERT_EQ(link.ReceiveData(body, kAnswerTimeout), 0);
  EXPECT_EQ(ToHex(body), "55 00 10 03 02");
}

TEST(Link, AnswerClassification) {
  struct {
    ByteString answer;
    int expected;
  } cases[] = {
      {ByteString("\x55\x00", 2), 0},
      {ByteString("\x55\x66", 2), 3603},
      {ByteString("\x55\x8C", 2), 3641},
      {ByteString("\x55", 1), rc::kProtocolError},
      {ByteString("\x54\x00", 2), rc::kProtocolError},
      {ByteString(), rc::kProtocolError},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer;
    peer.answer = [&](const ByteString&) { return c.answer; };
    TFeliksRMK dev(peer);
    EXPECT_EQ(dev.OpenDrawer(), c.expected) << ToHex(c.answer);
  }
}

TEST(LinkRecovery, OnlyTheTwoLinkCodesAreLinkFailures) {
  const struct {
    int code;
    bool link;
  } cases[] = {{0, false},    {rc::kNoAnswer, true}, {rc::kProtocolError, true},
               {1011, false}, {70, false},           {3011, false},
               {3603, false}};
  for (const auto& c : cases) EXPECT_EQ(IsLinkFailure(c.code), c.link) << c.code;
}

TEST(LinkRecovery, TheFirstFailureWithinAnOperationStartsOneBudget) {
  const Millis t0{1000};
  LinkRecovery r;
  r.Note(rc::kNoAnswer, t0);  // outside any operation: the protocol's own waits
  EXPECT_EQ(r.Limit(), kNoLimit);

  r.BeginOperation();
  r.BeginOperation();  // nested
  r.Note(rc::kProtocolError, t0);
  EXPECT_EQ(r.Limit(), t0 + kRecoveryBudget);
  r.Note(rc::kNoAnswer, t0 + Millis(700));  // a later failure does not extend it
  EXPECT_EQ(r.Limit(), t0 + kRecoveryBudget);
  EXPECT_FALSE(r.Spent(t0 + kRecoveryBudget - Millis(1)));
  EXPECT_TRUE(r.Spent(t0 + kRecoveryBudget));
  r.EndOperation();  // the inner one: the budget stands
  EXPECT_EQ(r.Limit(), t0 + kRecoveryBudget);
  r.EndOperation();
  EXPECT_EQ(r.Limit(), kNoLimit);

  r.BeginOperation();
  r.Note(3603, t0);  // the register answered with an error: the link is sound
  EXPECT_EQ(r.Limit(), kNoLimit);
  r.Note(rc::kNoAnswer, t0);
  r.Note(0, t0 + Millis(10));  // an answer lifts the budget
  EXPECT_EQ(r.Limit(), kNoLimit);
  r.ExpectSilence(true);  // the register at work: its silence is no failure
  r.Note(rc::kNoAnswer, t0);
  EXPECT_EQ(r.Limit(), kNoLimit);
  r.ExpectSilence(false);
  r.EndOperation();
}

TEST(LinkRecovery, AnExchangeLimitHoldsUntilAnAnswer) {
  LinkRecovery r;
  r.LimitExchanges(Millis(5000));
  r.Note(rc::kNoAnswer, Millis(4000));
  EXPECT_EQ(r.Limit(), Millis(5000));
  EXPECT_TRUE(r.Spent(Millis(5000)));
  r.Note(0, Millis(4500));
  EXPECT_EQ(r.Limit(), kNoLimit);
}

}  // namespace
}  // namespace feliks::device
