/*
 * Checks the layout expression system: float variables in fixed slots whose values are either
 * permanent or computed by small stack programs of variable pushes, constants and operations. A
 * program that leaves anything other than one value, or breaks off, changes nothing. Assigning a
 * value or a program re-evaluates every reader depth-first and queues the owners of changed
 * variables, deepest first. Changes within 1e-4 count as none. Further tests cover the growth of
 * variable pages, constant sharing, and the update, redraw and rearrange lists, including lists
 * taken out of the system and objects that are forgotten.
 */
#include "UI/CExpressionSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/CConsoleCapture.h"
#include "ViewAreaTestSupport.h"

namespace qen::test {
namespace {

using CExpression = CExpressionSystem::CExpression;
using Op = CExpressionSystem::EOperation;

/// A system with three input variables a, b, c and a result variable, each with its own owner.
class ExpressionSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // registerVariable returns the slot index and sets value[i] to the slot's value, which the
    // tests read after each evaluation.
    for (int i = 0; i < 4; ++i) index[i] = system.registerVariable(&owners[i], value[i]);
  }

  /// Sets the inputs and evaluates program into the result; returns the result's value.
  float evaluate(const CExpression& program, float a = 0, float b = 0, float c = 0) {
    // The inputs are permanent values set before the program is assigned, and the assignment
    // evaluates the program at once from them.
    system.assignPermanentValue(index[0], a);
    system.assignPermanentValue(index[1], b);
    system.assignPermanentValue(index[2], c);
    system.assignExpression(result(), program);
    return *value[3];
  }
  // Pushes a, b and c in that order, so the last pushed input is on top when an operation pops.
  CExpression inputs(int count) {
    CExpression program;
    for (int i = 0; i < count; ++i) program.pushVariable(index[i]);
    return program;
  }
  unsigned short result() const { return index[3]; }
  std::vector<void*> updateList() {
    // The list is null while nothing is queued. Items come back in queue order.
    std::vector<void*> items;
    if (auto* list = system.getUpdateList().get())
      for (int i = 0; i < list->getItemCount(); ++i) items.push_back((*list)[i]);
    return items;
  }
  // Dropping the list lets a test see only what its own change queues.
  void clearUpdateList() { system.getUpdateList() = nullptr; }

  CExpressionSystem system;
  int owners[4] = {};
  unsigned short index[4] = {};
  const float* value[4] = {};
};

struct OperationCase {
  const char* what;
  std::vector<unsigned short> operations;  // applied after pushing the inputs a, b, c
  int inputCount;
  float a, b, c;
  float expected;
};

TEST_F(ExpressionSystem, OperationsComputeTheirTableResults) {
  // Guarded divide gives a / b unless |b| is at most 0.0001, when it gives c, so 1 / 0.0002 =
  // 5000. Nearest rounds halves away from zero. Clamp takes the value, then low and high, and
  // gives high when low lies above it.
  const OperationCase cases[] = {
      {"divide", {Op::OpDivide}, 2, 6, 4, 0, 1.5f},
      {"guarded divide by 0.0001 gives c", {Op::OpGuardedDivide}, 3, 1, 0.0001f, 7, 7},
      {"guarded divide by -0.0001 gives c", {Op::OpGuardedDivide}, 3, 1, -0.0001f, 7, 7},
      {"guarded divide by 0.0002 divides", {Op::OpGuardedDivide}, 3, 1, 0.0002f, 7, 5000},
      {"half", {Op::OpHalf}, 1, 5, 0, 0, 2.5f},
      {"floor", {Op::OpFloor}, 1, -1.5f, 0, 0, -2},
      {"max", {Op::OpMax}, 2, 3, 4, 0, 4},
      {"min", {Op::OpMin}, 2, 3, 4, 0, 3},
      {"clamp above", {Op::OpClamp}, 3, 5, 0, 3, 3},
      {"clamp below", {Op::OpClamp}, 3, -1, 0, 3, 0},
      {"clamp with lo above hi gives hi", {Op::OpClamp}, 3, 1, 4, 3, 3},
      {"subtract", {Op::OpSubtract}, 2, 7, 2, 0, 5},
      {"multiply", {Op::OpMultiply}, 2, 7, 2, 0, 14},
      {"add", {Op::OpAdd}, 2, 7, 2, 0, 9},
      {"nearest 2.5", {Op::OpNearest}, 1, 2.5f, 0, 0, 3},
      {"nearest -2.5", {Op::OpNearest}, 1, -2.5f, 0, 0, -3},
      {"nearest 2.4", {Op::OpNearest}, 1, 2.4f, 0, 0, 2},
      {"unknown code is skipped", {99, Op::OpAdd}, 2, 1, 2, 0, 3},
  };
  for (const auto& test : cases) {
    CExpression program = inputs(test.inputCount);
    // The cast lets code 99, which names no operation, into the program. Evaluation skips it and
    // adds 1 + 2 = 3.
    for (unsigned short operation : test.operations) program.apply(Op(operation));
    EXPECT_FLOAT_EQ(evaluate(program, test.a, test.b, test.c), test.expected) << test.what;
  }
}

TEST_F(ExpressionSystem, MaxOfTakesTheLargestAboveMinus1e20) {
  CExpression three = inputs(3);
  // MaxOf pops a count and then that many values. The result never falls below -1e20, and a value
  // that is no number is skipped.
  three.pushConstant(system.registerConstant(3)).apply(Op::OpMaxOf);
  EXPECT_FLOAT_EQ(evaluate(three, 1, 5, 3), 5);
  EXPECT_FLOAT_EQ(evaluate(three, -1e30f, -1e25f, -1e21f), -1e20f) << "values all below -1e20";
  EXPECT_FLOAT_EQ(evaluate(three, std::numeric_limits<float>::quiet_NaN(), 2, 1), 2) << "not a number is skipped";

  CExpression none;
  none.pushConstant(system.registerConstant(0)).apply(Op::OpMaxOf);
  EXPECT_FLOAT_EQ(evaluate(none, 9), 0) << "count 0";
  CExpression rounded = inputs(2);
  // A count of 1.5 rounds to 2, so both inputs 4 and 8 are taken.
  rounded.pushConstant(system.registerConstant(1.5)).apply(Op::OpMaxOf);  // rounds to 2
  EXPECT_FLOAT_EQ(evaluate(rounded, 4, 8), 8);
}

TEST_F(ExpressionSystem, MalformedProgramLeavesTheVariableUnchanged) {
  system.assignPermanentValue(result(), 42);
  // Each case's program is assigned over the permanent 42. Since none can leave exactly one value,
  // the 42 must survive.
  const int zero = system.registerConstant(0), minusOne = system.registerConstant(-1);
  const int five = system.registerConstant(5);
  struct Case {
    const char* what;
    CExpression program;
  } cases[] = {
      {"two values left", inputs(2)},
      {"no value left", CExpression()},
      {"pop from an empty stack", CExpression().apply(Op::OpAdd)},
      {"clamp with two values", inputs(2).apply(Op::OpClamp)},
      {"count above the values below it", inputs(2).pushConstant(five).apply(Op::OpMaxOf)},
      {"negative count", inputs(1).pushConstant(minusOne).apply(Op::OpMaxOf)},
      {"count with nothing below", CExpression().apply(Op::OpMaxOf)},
      {"constant that does not exist", CExpression().pushConstant(1000)},
  };
  for (auto& test : cases) {
    system.assignExpression(result(), test.program);
    EXPECT_FLOAT_EQ(*value[3], 42) << test.what;
  }
  // An operand cut off by the program's end.
  CExpression cut;
  // The push emits a constant with its operand. The applied OpConstant that follows has no operand
  // word before the program ends.
  cut.pushConstant(zero).apply(Op::OpConstant);
  system.assignExpression(result(), cut);
  EXPECT_FLOAT_EQ(*value[3], 42) << "operand missing";
}

TEST_F(ExpressionSystem, ProgramThatWouldOverflowTheStackIsAbandoned) {
  system.assignPermanentValue(result(), 42);
  const int one = system.registerConstant(1);
  CExpression fits, overflows;
  // 255 values plus their count make 256 entries, a full stack. Pushing one value more gives 257,
  // and that program is abandoned before it runs.
  for (int i = 0; i < CExpressionSystem::StackSize - 1; ++i) fits.pushConstant(one);
  fits.pushConstant(system.registerConstant(CExpressionSystem::StackSize - 1)).apply(Op::OpMaxOf);
  system.assignExpression(result(), fits);
  EXPECT_FLOAT_EQ(*value[3], 1) << "255 values and their count fill the stack exactly";

  system.assignPermanentValue(result(), 42);
  for (int i = 0; i < CExpressionSystem::StackSize; ++i) overflows.pushConstant(one);
  overflows.pushConstant(system.registerConstant(CExpressionSystem::StackSize)).apply(Op::OpMaxOf);
  system.assignExpression(result(), overflows);
  EXPECT_FLOAT_EQ(*value[3], 42);
}

TEST_F(ExpressionSystem, ConstantsWithin1e4ShareOneEntry) {
  const int ten = system.registerConstant(10.0);
  // 10.00005 lies within 1e-4 of 10 and returns the same constant, while 10.001 does not. Not a
  // number, though unequal to itself, also shares one entry.
  EXPECT_EQ(system.registerConstant(10.00005), ten);
  EXPECT_NE(system.registerConstant(10.001), ten);
  const int nan = system.registerConstant(std::nan(""));
  EXPECT_EQ(system.registerConstant(std::nan("")), nan) << "one entry for not a number";
}

TEST_F(ExpressionSystem, ChangeReevaluatesReadersDepthFirstAndQueuesOwnersDownstreamFirst) {
  // b = a + 1, c = b * 2: the owners of c and b are queued before a's.
  system.assignExpression(index[1], inputs(1).pushConstant(system.registerConstant(1)).apply(Op::OpAdd));
  CExpression doubled;
  doubled.pushVariable(index[1]).pushConstant(system.registerConstant(2)).apply(Op::OpMultiply);
  system.assignExpression(index[2], doubled);
  clearUpdateList();
  system.assignPermanentValue(index[0], 4);
  EXPECT_FLOAT_EQ(*value[1], 5);
  EXPECT_FLOAT_EQ(*value[2], 10);
  EXPECT_EQ(updateList(), (std::vector<void*>{&owners[2], &owners[1], &owners[0]}));
}

TEST_F(ExpressionSystem, ChangeWithin1e4PropagatesAndQueuesNothing) {
  system.assignExpression(index[1], inputs(1).pushConstant(system.registerConstant(1)).apply(Op::OpAdd));
  system.assignPermanentValue(index[0], 4);
  clearUpdateList();
  // 4.00005 lies within 1e-4 of 4, so the stored value stays 4 and no owner is queued.
  system.assignPermanentValue(index[0], 4.00005);
  EXPECT_FLOAT_EQ(*value[0], 4);
  EXPECT_FLOAT_EQ(*value[1], 5);
  EXPECT_TRUE(updateList().empty());
}

TEST_F(ExpressionSystem, QueuingTwiceKeepsTheFirstPlace) {
  int x = 0, y = 0;
  // Queuing x again keeps it at its first place rather than moving it behind y.
  system.updateObject(&x);
  system.updateObject(&y);
  system.updateObject(&x);
  EXPECT_EQ(updateList(), (std::vector<void*>{&x, &y}));
}

TEST_F(ExpressionSystem, VariablesReadingEachOtherStopAtLevel201WithOneLine) {
  CConsoleCapture log;
  const int one = system.registerConstant(1);
  // a and b each add 1 to the other, so every evaluation changes the other value. The chain stops
  // at level 201 and logs a single line.
  system.assignExpression(index[1], inputs(1).pushConstant(one).apply(Op::OpAdd));  // b = a + 1
  CExpression aFromB;
  aFromB.pushVariable(index[1]).pushConstant(one).apply(Op::OpAdd);  // a = b + 1
  system.assignExpression(index[0], aFromB);
  EXPECT_EQ(logLines(log), std::vector<std::string>{"Too many recursions (level 201)"});

  // A cycle whose values agree settles at once.
  log.clear();
  // c and the result only copy each other, and both read 0, so no value changes and nothing is
  // logged.
  CExpression same;
  same.pushVariable(index[2]);
  system.assignExpression(index[3], same);
  CExpression back;
  back.pushVariable(index[3]);
  system.assignExpression(index[2], back);
  EXPECT_TRUE(logLines(log).empty());
}

TEST_F(ExpressionSystem, UnregisteringLeavesEveryReaderAtAPermanentZero) {
  // b = a + c, and the result = a * 2.
  system.assignPermanentValue(index[0], 3);
  system.assignPermanentValue(index[2], 4);
  system.assignExpression(index[1], inputs(1).pushVariable(index[2]).apply(Op::OpAdd));
  system.assignExpression(result(), inputs(1).pushConstant(system.registerConstant(2)).apply(Op::OpMultiply));
  ASSERT_FLOAT_EQ(*value[1], 7);
  clearUpdateList();

  // Every reader of a becomes a permanent 0 without code, and neither reader's owner is queued.
  // Because b no longer reads c, a later change of c leaves b at 0.
  system.unregisterVariable(index[0]);
  for (int reader : {1, 3}) {
    EXPECT_FLOAT_EQ(*value[reader], 0) << reader;
    EXPECT_EQ(system.getCodeLength(index[reader]), 0) << reader;
  }
  EXPECT_TRUE(updateList().empty()) << "no owner queued";
  EXPECT_EQ(system.getReferrerCount(index[2]), 0) << "c no longer lists b, which reads nothing now";
  system.assignPermanentValue(index[2], 9);
  EXPECT_FLOAT_EQ(*value[1], 0);
}

TEST_F(ExpressionSystem, ReferrerListsNameEachReaderOnce) {
  // b reads a twice but is listed once. Giving c a permanent value drops it from a's list, and the
  // remaining readers keep their order: b, then the result.
  system.assignExpression(index[1], inputs(1).pushVariable(index[0]).apply(Op::OpAdd));  // b = a + a
  EXPECT_EQ(system.getReferrerCount(index[0]), 1);
  for (int reader = 1; reader < 4; ++reader) system.assignExpression(index[reader], inputs(1));
  ASSERT_EQ(system.getReferrerCount(index[0]), 3);
  system.assignPermanentValue(index[2], 0);
  ASSERT_EQ(system.getReferrerCount(index[0]), 2);
  EXPECT_EQ(system.getReferrer(index[0], 0), index[1]);
  EXPECT_EQ(system.getReferrer(index[0], 1), index[3]);
}

TEST_F(ExpressionSystem, FreedSlotsAreReusedLastFreedFirst) {
  int owner = 0;
  const float* v = nullptr;
  // Freed slots come back last freed first. A reused slot reads 0 and has its new owner.
  system.unregisterVariable(index[1]);
  system.unregisterVariable(index[2]);
  EXPECT_EQ(system.registerVariable(&owner, v), index[2]);
  EXPECT_EQ(system.registerVariable(&owner, v), index[1]);
  EXPECT_FLOAT_EQ(*v, 0);
  EXPECT_EQ(system.getOwner(index[1]), &owner);
}

TEST(ExpressionSystemPages, The513thVariableOpensASecondPageAndNothingMoves) {
  CExpressionSystem system;
  std::vector<const float*> addresses;
  const float* v = nullptr;
  // A page holds PageSlots variables, and index 512 is the 513th. Earlier values stay at their
  // addresses when the second page opens.
  for (int i = 0; i < CExpressionSystem::PageSlots; ++i) {
    EXPECT_EQ(system.registerVariable(nullptr, v), i);
    addresses.push_back(v);
  }
  EXPECT_EQ(system.getPageCount(), 1);
  EXPECT_EQ(system.registerVariable(nullptr, v), CExpressionSystem::PageSlots);
  EXPECT_EQ(system.getPageCount(), 2);
  EXPECT_EQ(system.getSlotCount(), 2 * CExpressionSystem::PageSlots);
  for (int i = 0; i < CExpressionSystem::PageSlots; ++i) system.assignPermanentValue(i, i);
  for (int i = 0; i < 100; ++i) system.registerVariable(nullptr, v);
  for (int i = 0; i < CExpressionSystem::PageSlots; ++i) EXPECT_FLOAT_EQ(*addresses[i], float(i)) << i;
}

TEST(ExpressionSystemPages, RegistrationPastTheTableIsRefusedAndReadsZero) {
  CExpressionSystem system;
  CConsoleCapture log;
  const float* v = nullptr;
  // The last index names no variable, so 65,535 fit.
  for (int i = 0; i < 65535; ++i) ASSERT_NE(system.registerVariable(nullptr, v), CExpressionSystem::NoVariable);
  EXPECT_EQ(system.getPageCount(), CExpressionSystem::MaxPages);
  EXPECT_TRUE(logLines(log).empty());

  const float* refused = nullptr;
  // The refused registration logs once and still gives a pointer that reads 0.
  EXPECT_EQ(system.registerVariable(nullptr, refused), CExpressionSystem::NoVariable);
  EXPECT_EQ(system.getPageCount(), CExpressionSystem::MaxPages);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(logLines(log)[0].rfind("Too many layout variables", 0), 0u) << logLines(log)[0];
  EXPECT_FLOAT_EQ(*refused, 0);

  // Nothing writes through the refused index, and a program reading it reads 0.
  system.assignPermanentValue(CExpressionSystem::NoVariable, 5);
  CExpression reads;
  reads.pushVariable(CExpressionSystem::NoVariable).pushConstant(system.registerConstant(2)).apply(
      CExpressionSystem::OpAdd);
  system.assignExpression(CExpressionSystem::NoVariable, reads);
  // The program reads NoVariable as 0, so slot 65534 gets 0 + 2 = 2, while the assignment to
  // NoVariable itself writes nothing.
  system.assignExpression(65534, reads);
  EXPECT_FLOAT_EQ(*refused, 0);
  EXPECT_FLOAT_EQ(*v, 2);
  EXPECT_EQ(system.getReferrerCount(CExpressionSystem::NoVariable), 0);
  system.unregisterVariable(CExpressionSystem::NoVariable);

  // A freed slot can be taken again.
  system.unregisterVariable(17);
  EXPECT_EQ(system.registerVariable(nullptr, v), 17);
}

TEST_F(ExpressionSystem, ForgottenObjectLeavesListsTakenListsAndWatches) {
  int x = 0, y = 0;
  system.updateObject(&x);
  system.updateObject(&y);
  system.redrawObject(&x);
  // Takes the update list out of the system, which then holds none until something is queued
  // again.
  CExpressionSystem::CTakenList taken(system, system.getUpdateList());
  EXPECT_EQ(system.getUpdateList().get(), nullptr);
  system.updateObject(&x);  // queued anew while the list is out
  CExpressionSystem::CObjectWatch watch(system, &x);
  // Forgetting x nulls its entry in the taken list, which keeps its count of 2. It also drops x
  // from the new update list and the redraw list, and marks the watch dead.
  system.forgetObject(&x);
  ASSERT_EQ(taken.getItemCount(), 2);
  EXPECT_EQ(taken[0], nullptr);
  EXPECT_EQ(taken[1], &y);
  EXPECT_FALSE(watch.isAlive());
  EXPECT_TRUE(updateList().empty());
  EXPECT_EQ(system.getRedrawList()->getItemCount(), 0);
}

TEST(ExpressionSystemLifetime, TakenListAndWatchOutliveTheSystem) {
  int x = 0;
  auto* system = new CExpressionSystem;
  system->rearrangeObject(&x);
  // After the system is deleted, the taken list reports it gone, the watch is dead and the list's
  // items can still be read.
  CExpressionSystem::CTakenList taken(*system, system->getRearrangeList());
  CExpressionSystem::CObjectWatch watch(*system, &x);
  delete system;
  EXPECT_TRUE(taken.isSystemGone());
  EXPECT_FALSE(watch.isAlive());
  EXPECT_EQ(taken[0], &x) << "the list itself stays readable until it goes";
}

TEST(ExpressionProgram, AddExpressionAppendsAndGrows) {
  CExpression a, b;
  // Each pushed variable takes two words, so a holds 20 words.
  for (int i = 0; i < 10; ++i) a.pushVariable(static_cast<unsigned short>(i));
  b.apply(CExpressionSystem::OpAdd);
  b.addExpression(a);
  // Appending b to itself copies its 21 words as they were before the append, giving 42. Word 21
  // is again OpAdd, and words 20 and 41 are the last index, 9.
  b.addExpression(b);
  ASSERT_EQ(b.getCount(), 42);
  EXPECT_EQ(b.getWord(0), CExpressionSystem::OpAdd);
  EXPECT_EQ(b.getWord(20), 9);
  EXPECT_EQ(b.getWord(21), CExpressionSystem::OpAdd);
  EXPECT_EQ(b.getWord(41), 9);
  const CExpression copy = b;
  EXPECT_EQ(copy.getCount(), 42);
  EXPECT_EQ(copy.getWord(41), 9);
}

}  // namespace
}  // namespace qen::test
